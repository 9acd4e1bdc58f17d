#pragma once
// Runs the real Kestrel.exe in a temporary folder of its own and looks at it from outside: its
// windows, the controls in them, its log, its processor time.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::wine {

// A build path (Unix, as CMake gives it) as Wine sees it.
std::wstring WindowsPathOf(const char* unix_path);

class KestrelRun {
 public:
  // A fresh folder under the temporary folder; `folder_name` may hold any letters.
  explicit KestrelRun(const std::wstring& folder_name);
  ~KestrelRun();  // ends the process if it still runs, removes the folder
  KestrelRun(const KestrelRun&) = delete;
  KestrelRun& operator=(const KestrelRun&) = delete;

  const std::wstring& folder() const { return folder_; }  // with a trailing backslash
  std::wstring exe() const { return folder_ + L"Kestrel.exe"; }
  std::wstring File(const std::wstring& name) const { return folder_ + name; }
  void WriteFile(const std::wstring& name, const std::string& bytes) const;
  std::optional<std::string> ReadFile(const std::wstring& name) const;
  bool FileExists(const std::wstring& name) const;

  void Start();
  bool Running() const;
  // Waits for the end, watching its windows meanwhile; false when it still runs after `ms`.
  bool WaitForExit(DWORD ms);
  bool ShowedMainWindow() const { return showed_main_window_; }
  DWORD pid() const { return pi_.dwProcessId; }
  HANDLE process() const { return pi_.hProcess; }

  // A visible top-level window of this process with that class, waited for up to `ms`.
  HWND WaitForWindow(const wchar_t* window_class, DWORD ms);
  // The log's messages without their time stamps, decoded from the ANSI code page.
  std::vector<std::u16string> LogMessages() const;
  // User and kernel time used so far, in 100 ns units. Under Wine the system's own figures for
  // another process stay near zero, so they are read from the Linux process behind it.
  ULONGLONG ProcessorTime();

 private:
  void Watch();

  std::wstring folder_;
  std::string tag_;  // unique part of the folder name, ASCII
  std::wstring linux_process_;  // Z:\\proc\\<pid>\\ under Wine, once found
  PROCESS_INFORMATION pi_{};
  bool showed_main_window_ = false;
};

// What a test reads of a control from outside its process.
struct ControlView {
  HWND hwnd = nullptr;
  std::wstring window_class;
  std::wstring text;
  RECT rect{};  // in the client coordinates of its parent
  std::wstring parent_name;
  bool visible = false;
  LONG style = 0;
};

ControlView ViewControl(HWND control);
std::wstring WindowText(HWND window);

// Presses a button of a message box and returns the box's text.
std::wstring AnswerMessageBox(HWND box, int button_id);

// Saves what the screen shows of the window as a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::wstring& bmp_path);
COLORREF ScreenPixel(HWND window, POINT client_point);

}  // namespace kestrel::wine
