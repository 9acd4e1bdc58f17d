#include "testbed/batch-terminal-emulator/Scenario_win.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace batch_terminal_emulator {
namespace {

std::wstring FromUtf8(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const auto first = rest.find_first_not_of(' ');
  return first == std::string::npos ? std::wstring() : FromUtf8(rest.substr(first));
}

}  // namespace

Scenario LoadScenario() {
  Scenario s;
  wchar_t path[MAX_PATH * 2] = {};
  if (!GetEnvironmentVariableW(L"BATCH_TERMINAL_SCENARIO", path, MAX_PATH * 2)) return s;
  std::ifstream file{std::filesystem::path(path)};
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    if (word == "terminal-folder") {
      s.terminal_folder = Rest(in);
    } else if (word == "calls") {
      s.calls_file = Rest(in);
    } else if (word == "time-date") {
      in >> s.time_date;
    } else if (word == "fail") {
      std::string method;
      in >> method;
      s.failures.emplace_back(FromUtf8(method), Rest(in));
    } else if (word == "after" || word == "every") {
      DWORD at = 0, until = 0;
      std::string kind;
      in >> at;
      if (word == "every") {
        std::string until_word;
        in >> until_word >> until;
      }
      in >> kind;
      Step step;
      if (kind == "progress") {
        step.kind = Step::Progress;
        in >> step.value;
      } else if (kind == "status") {
        step.kind = Step::Status;
        in >> step.value;
        step.text = Rest(in);
      } else if (kind == "deliver-half") {
        step.kind = Step::DeliverHalf;
      } else if (kind == "crash") {
        step.kind = Step::Crash;
      } else if (kind == "hang") {
        step.kind = Step::Hang;
      } else {
        step.kind = Step::Deliver;
      }
      if (word == "after") {
        step.at_ms = at;
        s.steps.push_back(step);
      } else {
        for (DWORD t = at; at > 0 && t <= until; t += at) {
          step.at_ms = t;
          s.steps.push_back(step);
        }
      }
    }
  }
  std::stable_sort(s.steps.begin(), s.steps.end(), [](const Step& a, const Step& b) { return a.at_ms < b.at_ms; });
  return s;
}

}  // namespace batch_terminal_emulator
