#pragma once
// A test double of the exchange members' surroundings: files in memory, a scripted exchange
// server that runs for a number of checks, a document list that answers from a script, and the
// log as a list of lines.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminals/exchange/ExchangeEnvironment.h"

namespace terminals::testing {

class FakeExchange : public ExchangeEnvironment {
 public:
  std::vector<std::u16string> log;
  std::map<std::u16string, std::string> files;
  std::map<std::u16string, FileProblem> unreadable;  // ReadFile answers this problem
  bool fail_writes = false;
  std::vector<std::u16string> removed;
  std::vector<std::u16string> opened;
  // How many process checks after the start still see the server; what else runs.
  int server_checks = 0;
  std::vector<std::u16string> other_processes = {u"C:\\windows\\system32\\services.exe", u"explorer.exe"};
  int checks = 0;
  std::vector<std::chrono::milliseconds> pauses;
  // What the server does when it is started (for instance, leave an out.tsd).
  std::function<void()> on_open;
  // The operator: gets the entries, answers the choice. Unset: the list is closed unchosen.
  std::function<std::optional<std::size_t>(const std::vector<std::u16string>&)> operator_choice;
  std::vector<std::vector<std::u16string>> shown;

  void Log(std::u16string_view message) override { log.emplace_back(message); }
  bool WriteFileReplacing(const std::u16string& path, std::string_view bytes) override {
    if (fail_writes) return false;
    files[path] = std::string(bytes);
    return true;
  }
  FileRead ReadFile(const std::u16string& path) override {
    if (const auto p = unreadable.find(path); p != unreadable.end()) return {p->second, {}};
    const auto f = files.find(path);
    if (f == files.end()) return {FileProblem::Missing, {}};
    return {FileProblem::None, f->second};
  }
  void RemoveFile(const std::u16string& path) override {
    removed.push_back(path);
    files.erase(path);
  }
  void OpenProgram(const std::u16string& program) override {
    opened.push_back(program);
    running_ = server_checks;
    if (on_open) on_open();
  }
  std::vector<std::u16string> RunningExecutables() override {
    ++checks;
    std::vector<std::u16string> list = other_processes;
    if (running_ > 0) {
      --running_;
      list.push_back(u"C:\\1C\\KESTREL.EXE");
    }
    return list;
  }
  void Pause(std::chrono::milliseconds interval) override { pauses.push_back(interval); }
  std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) override {
    shown.push_back(entries);
    return operator_choice ? operator_choice(entries) : std::nullopt;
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
