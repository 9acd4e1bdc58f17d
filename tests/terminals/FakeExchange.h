#pragma once
// A test double of every port of the component: files in memory, a scripted exchange server
// that runs for a number of checks, a document list that answers from a script, the log as a
// list of messages, a fixed clock, boxes and host reports as lists. The settings file is the real
// one in the component's folder.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "terminals/exchange/DiskPorts.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/Error.h"
#include "tests/support/FakeLocks.h"

namespace terminals::testing {

class FakeExchange : public Files,
                     public Clock,
                     public LogFile,
                     public Processes,
                     public Dialogs,
                     public HostSink,
                     public CommControlFactory {
 public:
  std::vector<std::u16string> log;  // the messages, without their time stamps
  std::map<std::u16string, std::string> files;
  std::set<std::u16string> folders;  // Facts answers Folder for these
  // Kestrel.exe is found wherever it is asked for, for the tests that are not about where it lies;
  // off, it is a file only where `files` holds it.
  bool server_everywhere = true;
  std::map<std::u16string, FileProblem> unreadable;  // Read answers this problem
  bool fail_writes = false;
  bool fail_log = false;  // log.txt refuses every line
  std::vector<std::u16string> removed;
  std::map<std::u16string, std::int64_t> replaced;  // how often WriteReplacing wrote each file
  std::vector<std::u16string> opened;
  // How many waits after the start still see the server running.
  int server_checks = 0;
  std::vector<std::chrono::milliseconds> pauses;
  // What the server does when it is started (for instance, leave an out.tsd).
  std::function<void()> on_open;
  // A server started through Start: whether it starts (the system's reason when not), and the code
  // it ends with.
  bool fail_start = false;
  std::u16string start_problem = u"Не найден указанный файл";
  std::uint32_t exit_code = 0;
  std::vector<std::u16string> started;
  std::vector<std::u16string> parameters;  // of each Start
  std::uint32_t next_process_id = 4100;
  common::testing::FakeLocks locks;
  // The operator: gets the entries, answers the choice. Unset: the list is closed unchosen.
  std::function<std::optional<std::size_t>(const std::vector<std::u16string>&)> operator_choice;
  std::vector<std::vector<std::u16string>> shown;
  std::vector<std::u16string> boxes;        // "error: text" or "plain: text"
  std::vector<std::u16string> host_errors;  // what the host's error log received
  bool refuse_settings_dialog = false;
  DiskSettings settings;
  DiskFiles disk_files;
  DiskLogFile disk_log;
  SystemClock system_clock;

  Environment::Ports Ports() { return {this, &settings, this, this, this, this, this, this, nullptr, &locks}; }
  // Files, the log and the clock are the real ones; the rest are these doubles.
  Environment::Ports OnDisk() {
    return {&disk_files, &settings, &system_clock, &disk_log, this, this, this, this, nullptr, &locks};
  }

  // Files
  std::size_t largest_read = 0;  // the most bytes one Read or ReadRange gave
  FileRead Read(const std::u16string& path) override {
    if (const auto p = unreadable.find(path); p != unreadable.end()) return {p->second, {}};
    const auto f = files.find(path);
    if (f == files.end()) return {FileProblem::Missing, {}};
    largest_read = std::max(largest_read, f->second.size());
    return {FileProblem::None, f->second};
  }
  FileRead ReadStart(const std::u16string& path, std::size_t max_bytes) override {
    FileRead r = Read(path);
    if (r.bytes.size() > max_bytes) r.bytes.resize(max_bytes);
    return r;
  }
  FileRead ReadRange(const std::u16string& path, std::uint64_t offset, std::size_t max_bytes) override {
    if (const auto p = unreadable.find(path); p != unreadable.end()) return {p->second, {}};
    const auto f = files.find(path);
    if (f == files.end()) return {FileProblem::Missing, {}};
    FileRead r{FileProblem::None, offset < f->second.size()
                                      ? f->second.substr(static_cast<std::size_t>(offset), max_bytes)
                                      : std::string()};
    largest_read = std::max(largest_read, r.bytes.size());
    return r;
  }
  FileFacts Facts(const std::u16string& path) override {
    if (folders.contains(path)) return {FileFacts::Folder, 0};
    if (server_everywhere && path.ends_with(kExchangeServer)) return {FileFacts::File, 0};
    const auto f = files.find(path);
    if (f == files.end()) return {};
    // The time of writing stands in as the content's hash and the count of replacing writes.
    const auto writes = replaced.find(path);
    const std::int64_t modified = static_cast<std::int64_t>(std::hash<std::string>{}(f->second)) +
                                  (writes == replaced.end() ? 0 : writes->second);
    return {FileFacts::File, static_cast<std::int64_t>(f->second.size()), modified};
  }
  bool WriteReplacing(const std::u16string& path, std::string_view bytes) override {
    if (fail_writes) return false;
    files[path] = std::string(bytes);
    ++replaced[path];
    return true;
  }
  bool Remove(const std::u16string& path) override {
    removed.push_back(path);
    return files.erase(path) > 0;
  }

  // Clock
  common::LocalDateTime Now() override { return {2024, 3, 5, 14, 7, 9}; }
  std::int64_t NowMs() override { return 0; }

  // LogFile: keeps the message after the time stamp.
  bool Append(const std::u16string&, std::string_view bytes) override {
    if (fail_log) return false;
    std::u16string line = common::DecodeAnsi(bytes);
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, u"\r\n") == 0) line.resize(line.size() - 2);
    const auto dash = line.find(u" - ");
    log.push_back(dash == std::u16string::npos ? line : line.substr(dash + 3));
    return true;
  }

  // Processes
  void Open(const std::u16string& program) override { opened.push_back(program); }
  Started Start(const std::u16string& program, const std::u16string& params) override {
    if (fail_start) return {false, 0, start_problem};
    started.push_back(program);
    parameters.push_back(params);
    running_ = server_checks;
    if (on_open) on_open();
    return {true, next_process_id++, {}};
  }
  Exit WaitForExit(std::chrono::milliseconds interval) override {
    pauses.push_back(interval);
    if (running_ > 0) {
      --running_;
      return {false, 0};
    }
    return {true, exit_code};
  }

  // Dialogs
  void ShowBox(Box kind, const std::u16string& text) override {
    boxes.push_back((kind == Box::Error ? u"error: " : u"plain: ") + text);
  }
  void ShowProgressWindow() override {}
  void HideProgressWindow() override {}
  void SetProgress(std::int32_t) override {}
  void WaitForMessages(std::int64_t) override {}
  std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) override {
    shown.push_back(entries);
    return operator_choice ? operator_choice(entries) : std::nullopt;
  }
  void ShowSettingsDialog() override {
    if (refuse_settings_dialog) throw Error(u"Окно настроек не открылось");
  }

  // HostSink
  void ReportError(const std::u16string&, const std::u16string& description) override {
    host_errors.push_back(description);
  }
  void ExternalEvent(const std::u16string&, const std::u16string&, const std::u16string&) override {}

  // CommControlFactory: no terminal control here.
  std::unique_ptr<CommControl> CreateControl(CommEvents*) override {
    throw Error(ErrorKind::ControlMissing, u"Не найден компонент связи с терминалом");
  }

  // Lines of the log from the first one equal to `from` on.
  std::vector<std::u16string> LogFrom(const std::u16string& from) const {
    std::vector<std::u16string> out;
    bool on = false;
    for (const auto& l : log) {
      on = on || l == from;
      if (on) out.push_back(l);
    }
    return out;
  }
  int CountLog(const std::u16string& line) const {
    int n = 0;
    for (const auto& l : log) n += l == line;
    return n;
  }

 private:
  int running_ = 0;
};

}  // namespace terminals::testing
