#pragma once
// Helpers for tests that drive real windows of another process under Wine: find windows, read
// their controls, post clicks, type, answer message boxes, start programs, take screenshots.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wintest {

using namespace std::chrono_literals;

// --- Windows and controls ---------------------------------------------------------------------

struct ControlInfo {
  HWND hwnd = nullptr;
  std::wstring name;     // the control's name property; empty when it has none
  std::wstring cls;      // window class
  std::wstring caption;  // window text
  RECT rect{};           // relative to the client area of its parent window
  bool visible = false;
};

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);  // WM_GETTEXT, so it works across processes
ControlInfo Describe(HWND window);
// Every descendant of `parent`, in z-order, depth first.
std::vector<ControlInfo> Controls(HWND parent);
std::optional<ControlInfo> ControlNamed(HWND parent, std::wstring_view name);
SIZE ClientSize(HWND window);

// Waits for a visible top-level window of the process (0: any process) whose title and class
// match (an empty filter matches all). nullptr after the timeout.
HWND WaitForWindow(DWORD process_id, std::wstring_view title, std::wstring_view cls,
                   std::chrono::milliseconds timeout = 10s);
std::vector<HWND> TopWindows(DWORD process_id);  // visible top-level windows of the process

// --- Input ------------------------------------------------------------------------------------

// A click that may open a modal box must be posted, never sent.
void PostClick(HWND button);
void SetChecked(HWND box, bool checked);
void TypeText(HWND edit, std::wstring_view text);

// --- Message boxes ----------------------------------------------------------------------------

struct MessageBoxInfo {
  HWND hwnd = nullptr;
  std::wstring title;
  std::wstring text;
  std::vector<std::wstring> buttons;  // captions of its buttons
};

// Waits for a dialog box (#32770) of the process; nullopt after the timeout.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD process_id, std::chrono::milliseconds timeout = 10s);
// Presses the button with that id (IDOK, IDYES, IDNO, ...); false when there is none.
bool Answer(const MessageBoxInfo& box, int button_id);

// --- Processes --------------------------------------------------------------------------------

class Process {
 public:
  // Starts the program with the folder as its current directory; check Started().
  Process(const std::filesystem::path& exe, const std::filesystem::path& directory, std::wstring args = L"");
  ~Process();  // ends the program when it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  DWORD Id() const { return info_.dwProcessId; }
  HANDLE Handle() const { return info_.hProcess; }
  // True when it ended within the timeout.
  bool WaitForExit(std::chrono::milliseconds timeout);
  bool Running() const;
  DWORD ExitCode() const;
  // Processor time (user and kernel) used so far, as the system reports it. Wine reports next to
  // nothing for another process; there read the Linux process's /proc/<pid>/stat instead.
  std::chrono::milliseconds CpuTime() const;

 private:
  PROCESS_INFORMATION info_{};
};

// A time limit of a test stretched by WINTEST_TIME_SCALE (a whole number, 1 when unset), for
// machines that run the programs much slower, such as an emulated one. Every wait below is stretched.
std::chrono::milliseconds Scaled(std::chrono::milliseconds timeout);

// Polls the condition until it holds or the timeout passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// --- Files ------------------------------------------------------------------------------------

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(std::wstring_view name_hint = L"test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadBytes(const std::filesystem::path& file);  // empty when missing
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// The folder of the running test program; programs under test are found relative to it.
std::filesystem::path ExecutableFolder();

// The system folder as this program sees it: a 32-bit program on 64-bit Windows is sent to the
// 32-bit one, the folder its own kind of programs load system libraries from.
std::filesystem::path SystemFolder();
// Puts a copy of the file into the system folder under that name, as an installer would, unless
// the same file is there already. Replaced in one step, so that a program of another test that
// starts meanwhile finds a whole file; false when it cannot be put there.
bool InstallInSystemFolder(const std::filesystem::path& file, std::wstring_view name);
// Whether this program can load the library of that name from the system folder. A case that
// plays a PC without a library runs under tests/wine/run-without-library, which makes Wine's
// loader refuse it in the test and in every program the test starts.
bool LoadsFromSystemFolder(std::wstring_view name);

// Saves a picture of the window into the folder named by WINTEST_SCREENSHOTS (the build folder's
// screenshots/ when unset) as name.bmp; returns the file, empty on failure.
std::filesystem::path Screenshot(HWND window, std::wstring_view name);

}  // namespace wintest
