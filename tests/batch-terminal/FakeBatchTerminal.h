#pragma once
// A scripted batch terminal for the link's tests: a fake clock, a control that records its calls
// and fires scripted events while the wait processes messages, and a record of the boxes shown.
// Files, the settings file and the log are the real ones in the component's folder.
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/text.h"
#include "terminals/exchange/CommControlFailures.h"
#include "terminals/exchange/ReportReceiver.h"
#include "tests/terminals/FakeExchange.h"

namespace terminals::testing {

// One scripted event, fired when the fake clock reaches `at_ms` after the protocol started.
struct ScriptedEvent {
  std::int64_t at_ms;
  enum Kind { Progress, Status, Deliver, Call, Lost } kind;  // Lost: the control's process ended
  std::int32_t value = 0;           // percentage or status
  std::u16string message;           // status text
  std::function<void()> call = {};  // Call: runs inside the wait (a re-entering host)
};

struct TerminalRecord {
  std::vector<std::string> calls;  // "Comport 3", "AddReceiveFileFromTerminal 33.txt", ...
  std::u16string pc_file, terminal_file;
  int controls_created = 0;
  int controls_alive = 0;
};

class FakeControl : public CommControl {
 public:
  FakeControl(TerminalRecord& record, CommEvents* events, std::int16_t time_date_answer)
      : record_(record), events_(events), time_date_answer_(time_date_answer) {
    ++record_.controls_created;
    ++record_.controls_alive;
  }
  ~FakeControl() override { --record_.controls_alive; }
  void SetComport(std::int16_t p) override { Call("Comport " + std::to_string(p)); }
  void SetBaudrate(std::int32_t b) override { Call("Baudrate " + std::to_string(b)); }
  void SetIrDADevice(std::int32_t d) override { Call("IrDADevice " + std::to_string(d)); }
  void ClearProtocolOptionsList() override { Call("ClearProtocolOptionsList"); }
  std::int16_t AddReceiveFileFromTerminal(const std::u16string& pc, std::int32_t down_type,
                                          const std::u16string& terminal, std::int16_t drive,
                                          std::uint8_t cont) override {
    record_.pc_file = pc;
    record_.terminal_file = terminal;
    Call("AddReceiveFileFromTerminal " + common::ToUtf8(terminal) + " " + std::to_string(down_type) + " " +
         std::to_string(drive) + " " + std::to_string(cont));
    return 0;
  }
  std::int16_t StartProtocol(std::int32_t comm, std::int16_t times) override {
    Call("StartProtocol " + std::to_string(comm) + " " + std::to_string(times));
    return 0;
  }
  std::int16_t AddGetTerminalTimeDate(std::int32_t fmt) override {
    Call("AddGetTerminalTimeDate " + std::to_string(fmt));
    return time_date_answer_;
  }
  void StopProtocol() override { Call("StopProtocol"); }
  CommEvents* Events() const { return events_; }

 private:
  void Call(std::string what) { record_.calls.push_back(std::move(what)); }
  TerminalRecord& record_;
  CommEvents* events_;
  std::int16_t time_date_answer_;
};

class FakeBatchPorts : public FakeExchange {
 public:
  std::int64_t now_ms = 1'000'000;
  std::vector<ScriptedEvent> script;
  std::map<std::u16string, std::string> terminal_files;  // what the terminal holds
  TerminalRecord record;
  std::vector<std::int32_t> progress;
  int progress_shown = 0, progress_hidden = 0;
  bool progress_visible = false;
  bool fail_creation = false;
  std::int16_t time_date_answer = 1;
  std::int64_t waited_ms = 0;  // total time spent waiting for messages
  std::int64_t longest_wait_ms = 0;
  std::int64_t started_at_ms = -1;
  int settings_shown = 0;
  std::function<void()> while_settings_shown;  // what the host does while the dialog is open

  Environment::Ports Ports() { return {&disk_files, &settings, this, &disk_log, this, this, this, this}; }

  std::unique_ptr<CommControl> CreateControl(CommEvents* events) override {
    if (fail_creation) throw Error(u"Не найден компонент связи с терминалом");
    auto control = std::make_unique<FakeControl>(record, events, time_date_answer);
    control_ = control.get();
    return control;
  }
  common::LocalDateTime Now() override { return common::CurrentLocalTime(); }
  std::int64_t NowMs() override { return now_ms; }
  void WaitForMessages(std::int64_t max_ms) override {
    if (started_at_ms < 0) started_at_ms = now_ms;
    EXPECT_GT(max_ms, 0);
    longest_wait_ms = std::max(longest_wait_ms, max_ms);
    // Wakes at the next scripted event when it comes before the time is up.
    std::int64_t wake = now_ms + max_ms;
    for (const auto& e : script)
      if (started_at_ms + e.at_ms > now_ms && started_at_ms + e.at_ms < wake) wake = started_at_ms + e.at_ms;
    waited_ms += wake - now_ms;
    now_ms = wake;
    for (auto it = script.begin(); it != script.end();) {
      if (started_at_ms + it->at_ms > now_ms) {
        ++it;
        continue;
      }
      const ScriptedEvent e = *it;
      it = script.erase(it);
      Fire(e);
      it = script.begin();
    }
  }
  void ShowProgressWindow() override {
    ++progress_shown;
    progress_visible = true;
  }
  void HideProgressWindow() override {
    ++progress_hidden;
    progress_visible = false;
  }
  void SetProgress(std::int32_t p) override { progress.push_back(p); }
  void ShowSettingsDialog() override {
    ++settings_shown;
    if (while_settings_shown) while_settings_shown();
  }

 private:
  void Fire(const ScriptedEvent& e) {
    ASSERT_TRUE(progress_visible) << "events are waited for with the progress window shown";
    CommEvents* events = control_ ? control_->Events() : nullptr;
    switch (e.kind) {
      case ScriptedEvent::Progress:
        if (events) events->OnProgress(static_cast<std::int16_t>(e.value));
        break;
      case ScriptedEvent::Status:
        if (events) events->OnStatusInformation(static_cast<std::int16_t>(e.value), e.message);
        break;
      case ScriptedEvent::Deliver: {
        const auto it = terminal_files.find(record.terminal_file);
        if (it != terminal_files.end()) std::ofstream(common::ToPath(record.pc_file), std::ios::binary) << it->second;
        break;
      }
      case ScriptedEvent::Call:
        e.call();
        break;
      case ScriptedEvent::Lost:
        if (events) events->OnLinkLost(LinkLost(LinkLoss::Ended));
        break;
    }
  }
  FakeControl* control_ = nullptr;
};

}  // namespace terminals::testing
