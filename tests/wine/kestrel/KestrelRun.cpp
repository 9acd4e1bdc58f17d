#include "KestrelRun.h"

#include <psapi.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "common/text.h"

namespace kestrel::wine {

using namespace std::chrono_literals;

KestrelRun::KestrelRun(std::wstring_view folder_name) : temp_(folder_name) {
  std::filesystem::copy_file(KESTREL_EXE, exe());
}

bool KestrelRun::FileExists(std::wstring_view name) const {
  const DWORD attributes = GetFileAttributesW(File(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void KestrelRun::Start(const std::wstring& arguments) {
  process_ = std::make_unique<wintest::Process>(exe(), folder(), arguments);
  if (!process_->Started()) throw std::runtime_error("Kestrel.exe did not start");
}

void KestrelRun::Watch() {
  if (!showed_main_window_ && wintest::WaitForWindow(pid(), L"", L"TFMain", 0ms)) showed_main_window_ = true;
}

bool KestrelRun::WaitForExit(std::chrono::milliseconds timeout) {
  return wintest::WaitUntil(
      [&] {
        Watch();
        return !Running();
      },
      timeout);
}

HWND KestrelRun::WaitForWindow(std::wstring_view window_class, std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  wintest::WaitUntil(
      [&] {
        Watch();
        found = wintest::WaitForWindow(pid(), L"", window_class, 0ms);
        return found || !Running();
      },
      timeout);
  return found;
}

std::vector<std::filesystem::path> KestrelRun::LoadedModules() const {
  std::vector<std::filesystem::path> paths;
  if (!process_) return paths;
  std::vector<HMODULE> modules(1024);
  DWORD bytes = 0;
  if (!EnumProcessModules(process_->Handle(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                          &bytes))
    return paths;
  modules.resize(std::min<std::size_t>(modules.size(), bytes / sizeof(HMODULE)));
  for (HMODULE module : modules) {
    std::wstring name(32767, L'\0');
    const DWORD length = GetModuleFileNameExW(process_->Handle(), module, name.data(), static_cast<DWORD>(name.size()));
    if (length > 0) paths.emplace_back(name.substr(0, length));
  }
  return paths;
}

std::vector<std::u16string> KestrelRun::LogMessages() const {
  std::vector<std::u16string> messages;
  constexpr std::size_t kStampLength = 16;  // "MM.DD HH:mm:ss: "
  for (const auto& line : common::SplitLines(common::DecodeAnsi(Read(L"exelog.txt"))))
    messages.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
  return messages;
}

std::chrono::milliseconds KestrelRun::ProcessorTime() {
  if (linux_process_.empty()) {
    // The Linux process whose command line names our executable (its folder is unique).
    const std::string wanted = common::ToUtf8(exe().u16string());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(L"Z:\\proc", ec)) {
      const auto name = entry.path().filename().wstring();
      if (name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
      if (wintest::ReadBytes(entry.path() / L"cmdline").find(wanted) != std::string::npos) {
        linux_process_ = entry.path();
        break;
      }
    }
  }
  if (!linux_process_.empty()) {
    // utime and stime are fields 14 and 15, counted after the name in parentheses; 100 ticks a second.
    const std::string stat = wintest::ReadBytes(linux_process_ / L"stat");
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
      std::istringstream fields(stat.substr(close + 2));
      std::string skipped;
      for (int field = 3; field <= 13; ++field) fields >> skipped;
      unsigned long long user = 0, system = 0;
      if (fields >> user >> system) return std::chrono::milliseconds((user + system) * 10);
    }
  }
  return process_ ? process_->CpuTime() : 0ms;
}

}  // namespace kestrel::wine
