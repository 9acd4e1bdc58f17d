#pragma once
// The real Kestrel.exe in a temporary folder of its own, looked at from outside: its windows, its
// log, its loaded libraries, its processor time. The folder holds no rapi.dll: the program takes
// the remote API from the system folder, and only when a job needs the device.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/wine/lib/wintest.h"

namespace kestrel::wine {

class KestrelRun {
 public:
  // `folder_name` may hold any letters.
  explicit KestrelRun(std::wstring_view folder_name);

  std::filesystem::path folder() const { return temp_.path(); }
  std::filesystem::path exe() const { return folder() / L"Kestrel.exe"; }
  std::filesystem::path File(std::wstring_view name) const { return folder() / name; }
  void Write(std::wstring_view name, std::string_view bytes) const { wintest::WriteBytes(File(name), bytes); }
  std::string Read(std::wstring_view name) const { return wintest::ReadBytes(File(name)); }
  bool FileExists(std::wstring_view name) const;

  void Start(const std::wstring& arguments = L"");
  bool Running() const { return process_ && process_->Running(); }
  DWORD pid() const { return process_ ? process_->Id() : 0; }
  DWORD ExitCode() const { return process_ ? process_->ExitCode() : 0; }
  // Waits for the end, watching for the main window meanwhile; false when it still runs.
  bool WaitForExit(std::chrono::milliseconds timeout);
  bool ShowedMainWindow() const { return showed_main_window_; }
  // A visible top-level window of the program with that class; nullptr after the timeout.
  HWND WaitForWindow(std::wstring_view window_class, std::chrono::milliseconds timeout);

  // The full paths of the libraries the running program has loaded, itself included.
  std::vector<std::filesystem::path> LoadedModules() const;

  // The log's messages without their time stamps, decoded from the ANSI code page.
  std::vector<std::u16string> LogMessages() const;

  // Processor time used so far. Under Wine the system's figures for another process stay near
  // zero, so they come from the Linux process behind it when there is one.
  std::chrono::milliseconds ProcessorTime();
  // Whether that figure comes from the Linux process (false on Windows itself).
  bool MeasuredFromLinux() const { return !linux_process_.empty(); }

 private:
  void Watch();

  wintest::TempFolder temp_;
  std::unique_ptr<wintest::Process> process_;
  std::filesystem::path linux_process_;  // Z:\proc\<pid>, once found
  bool showed_main_window_ = false;
};

}  // namespace kestrel::wine
