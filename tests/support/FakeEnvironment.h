#pragma once
// A test double of the exchange server's surroundings: records every dialog and progress call,
// answers questions from a script, and keeps the main window's controls as plain fields.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/Environment.h"
#include "tests/support/FakeLocks.h"
#include "kestrel/conversion/Database.h"
#include "tests/support/FaultyFiles.h"

namespace kestrel::testing {

struct Dialog {
  enum Kind { Message, Error, Question, ErrorQuestion } kind;
  std::u16string text;
};

struct ProgressRecord {
  std::vector<std::int64_t> bar1, bar2;  // every position set
  std::int64_t bar1_max = 100, bar2_max = 100;
  bool shown = false;
  bool destroyed = false;
};

class FakeProgressWindow : public ProgressWindow {
 public:
  explicit FakeProgressWindow(ProgressRecord& record) : r_(record) {}
  ~FakeProgressWindow() override { r_.destroyed = true; }
  void SetBar1Max(std::int64_t max) override { r_.bar1_max = max; }
  void SetBar1(std::int64_t p) override { r_.bar1.push_back(p); }
  void SetBar2Max(std::int64_t max) override { r_.bar2_max = max; }
  void SetBar2(std::int64_t p) override { r_.bar2.push_back(p); }
  void Show() override { r_.shown = true; }

 private:
  ProgressRecord& r_;
};

class FakeUi : public Ui {
 public:
  std::vector<Dialog> dialogs;
  std::deque<bool> answers;  // for Question and ErrorQuestion, in order; No when it runs out
  std::deque<ProgressRecord> progress;  // one per window created (deque: stable addresses)

  void Message(const std::u16string& t) override { dialogs.push_back({Dialog::Message, t}); }
  void Error(const std::u16string& t) override { dialogs.push_back({Dialog::Error, t}); }
  bool Question(const std::u16string& t) override { return Ask(Dialog::Question, t); }
  bool ErrorQuestion(const std::u16string& t) override { return Ask(Dialog::ErrorQuestion, t); }
  std::unique_ptr<ProgressWindow> CreateProgressWindow() override {
    progress.emplace_back();
    return std::make_unique<FakeProgressWindow>(progress.back());
  }

 private:
  bool Ask(Dialog::Kind kind, const std::u16string& t) {
    dialogs.push_back({kind, t});
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
};

// A clock that stands at `now` and moves its steady count on by `tick_step` at every reading.
class FakeClock : public Clock {
 public:
  common::LocalDateTime now{2026, 12, 3, 14, 5, 9};
  std::chrono::milliseconds tick_step{1000};

  common::LocalDateTime Now() const override { return now; }
  std::chrono::milliseconds Ticks() const override { return ticks_ += tick_step; }

 private:
  mutable std::chrono::milliseconds ticks_{0};
};

// Waits that take no time: every sleep is recorded, and a test acts in it as an outside party
// would meanwhile. Events never signal.
class FakeWaits : public LinkWaits {
 public:
  std::vector<std::uint32_t> sleeps_ms;
  std::function<void()> on_sleep;

  std::unique_ptr<LinkEvent> NewEvent() override { return std::make_unique<SilentEvent>(); }
  void Sleep(std::uint32_t milliseconds) override {
    sleeps_ms.push_back(milliseconds);
    if (on_sleep) on_sleep();
  }

 private:
  struct SilentEvent : LinkEvent {
    EventHandle Handle() const override { return 0; }
    void Reset() override {}
    bool Wait(std::uint32_t) override { return false; }
  };
};

// Loses every line, for tests that do not read the log.
class NoLog : public LogSink {
 public:
  void Append(std::string_view) override {}
};

// The environment of doubles, with the main window's controls as plain fields. The log goes
// nowhere until LogInto names a folder; the device link and the database are set per test, the
// waits are fake_waits until then; local files are the real ones until a test fails a call of them.
class FakeEnvironment : public Environment, public MainWindow {
 public:
  LaunchParameters params;
  CheckBoxes boxes;
  std::u16string edit2;
  std::vector<std::u16string> memo2;
  std::u16string password = kDefaultDatabasePassword;
  FakeClock fake_clock;
  FakeUi fake_ui;
  FaultyFiles fake_files;
  FakeWaits fake_waits;
  common::testing::FakeLocks fake_locks;
  int end_requests = 0;

  FakeEnvironment() : Environment(Ports{}), log_(std::make_unique<Log>(no_log_, fake_clock)) {
    Ports& p = ports();
    p.ui = &fake_ui;
    p.clock = &fake_clock;
    p.log = log_.get();
    p.files = &fake_files;
    p.link_waits = &fake_waits;
    p.window = this;
    p.locks = &fake_locks;
    p.open_database = [](const std::filesystem::path& file, const std::u16string& pw) {
      return conversion::OpenTerminalDatabase(file, pw);
    };
  }

  // What the window would hand to an operation now.
  JobInputs Inputs() const { return {params, boxes, edit2, password}; }

  // exelog.txt in the folder, opened afresh.
  void LogInto(const std::filesystem::path& folder) {
    file_log_ = std::make_unique<FileLogSink>(folder);
    log_ = std::make_unique<Log>(*file_log_, fake_clock);
    ports().log = log_.get();
  }
  void UseLink(RemoteApi& api, LinkWaits& waits) {
    ports().remote_api = &api;
    ports().link_waits = &waits;
  }
  void UseDatabase(conversion::DatabaseOpener opener) { ports().open_database = std::move(opener); }

  void AppendMemo2(const std::u16string& line) override { memo2.push_back(line); }
  void RequestEnd() override { ++end_requests; }

 private:
  NoLog no_log_;
  std::unique_ptr<FileLogSink> file_log_;
  std::unique_ptr<Log> log_;
};

}  // namespace kestrel::testing
