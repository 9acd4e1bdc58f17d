#include "KestrelRun.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.h"
#include "common/win32/window_names.h"

namespace kestrel::wine {

std::wstring WindowsPathOf(const char* unix_path) {
  std::wstring path = L"Z:";
  for (const char* p = unix_path; *p; ++p) path.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  return path;
}

KestrelRun::KestrelRun(const std::wstring& folder_name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  tag_ = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  folder_ = std::wstring(temp) + folder_name + L" " + std::wstring(tag_.begin(), tag_.end()) + L"\\";
  std::filesystem::create_directories(folder_);
  if (!CopyFileW(WindowsPathOf(KESTREL_EXE).c_str(), exe().c_str(), FALSE))
    throw std::runtime_error("cannot copy Kestrel.exe");
#ifdef RAPI_DLL
  CopyFileW(WindowsPathOf(RAPI_DLL).c_str(), File(L"rapi.dll").c_str(), FALSE);
#endif
}

KestrelRun::~KestrelRun() {
  if (pi_.hProcess) {
    if (Running()) {
      TerminateProcess(pi_.hProcess, 1);  // our own child, left over by a failed test
      WaitForSingleObject(pi_.hProcess, 5000);
    }
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

void KestrelRun::WriteFile(const std::wstring& name, const std::string& bytes) const {
  std::ofstream out(std::filesystem::path(File(name)), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write a test file");
}

std::optional<std::string> KestrelRun::ReadFile(const std::wstring& name) const {
  std::ifstream in(std::filesystem::path(File(name)), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool KestrelRun::FileExists(const std::wstring& name) const {
  const DWORD attributes = GetFileAttributesW(File(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void KestrelRun::Start() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring command = L"\"" + exe() + L"\"";
  if (!CreateProcessW(exe().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &si,
                      &pi_))
    throw std::runtime_error("cannot start Kestrel.exe");
}

bool KestrelRun::Running() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }

namespace {
struct TopWindows {
  DWORD pid;
  const wchar_t* window_class;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TopWindows*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  wchar_t cls[64];
  GetClassNameW(window, cls, 64);
  if (std::wstring(cls) != search->window_class) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindTopWindow(DWORD pid, const wchar_t* window_class) {
  TopWindows search{pid, window_class};
  EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
}  // namespace

void KestrelRun::Watch() {
  if (FindTopWindow(pi_.dwProcessId, L"TFMain")) showed_main_window_ = true;
}

bool KestrelRun::WaitForExit(DWORD ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  for (;;) {
    Watch();
    if (WaitForSingleObject(pi_.hProcess, 20) == WAIT_OBJECT_0) return true;
    if (GetTickCount64() > until) return false;
  }
}

HWND KestrelRun::WaitForWindow(const wchar_t* window_class, DWORD ms) {
  const ULONGLONG until = GetTickCount64() + ms;
  for (;;) {
    Watch();
    if (HWND window = FindTopWindow(pi_.dwProcessId, window_class)) return window;
    if (GetTickCount64() > until || !Running()) return nullptr;
    Sleep(20);
  }
}

std::vector<std::u16string> KestrelRun::LogMessages() const {
  std::vector<std::u16string> messages;
  const auto bytes = ReadFile(L"exelog.txt");
  if (!bytes) return messages;
  for (const auto& line : common::SplitLines(common::DecodeAnsi(*bytes)))
    messages.push_back(line.size() >= 16 ? line.substr(16) : line);
  return messages;
}

namespace {
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

ULONGLONG KestrelRun::ProcessorTime() {
  if (linux_process_.empty()) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        const std::wstring dir = L"Z:\\proc\\" + name + L"\\";
        const auto command_line = ReadWholeFile(dir + L"cmdline");
        if (command_line && command_line->find(tag_) != std::string::npos &&
            command_line->find("Kestrel.exe") != std::string::npos) {
          linux_process_ = dir;
          break;
        }
      } while (FindNextFileW(search, &entry));
      FindClose(search);
    }
  }
  if (!linux_process_.empty()) {
    // utime and stime, fields 14 and 15, after the command name in parentheses; 100 ticks a second
    const auto stat = ReadWholeFile(linux_process_ + L"stat");
    if (stat) {
      std::istringstream fields(stat->substr(stat->rfind(')') + 2));
      std::string field;
      ULONGLONG user = 0, system = 0;
      for (int i = 3; i <= 13 && fields >> field; ++i) {
      }
      if (fields >> user >> system) return (user + system) * 100000;
    }
  }
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(pi_.hProcess, &created, &exited, &kernel, &user)) return 0;
  auto value = [](FILETIME t) { return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return value(kernel) + value(user);
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                           &length))
    return L"<no answer>";
  return std::wstring(buffer, length);
}

ControlView ViewControl(HWND control) {
  ControlView view;
  if (!control) return view;
  view.hwnd = control;
  wchar_t cls[64];
  GetClassNameW(control, cls, 64);
  view.window_class = cls;
  view.text = WindowText(control);
  HWND parent = GetParent(control);
  GetWindowRect(control, &view.rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&view.rect), 2);
  view.parent_name = common::win32::ControlName(parent);
  view.visible = (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  view.style = GetWindowLongW(control, GWL_STYLE);
  return view;
}

std::wstring AnswerMessageBox(HWND box, int button_id) {
  std::wstring text;
  if (HWND label = GetDlgItem(box, 0xFFFF)) text = WindowText(label);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button_id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button_id)));
  return text;
}

bool SaveScreenshot(HWND window, const std::wstring& bmp_path) {
  RECT r;
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  const DWORD row = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD image_size = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + image_size;
  std::ofstream out(std::filesystem::path(bmp_path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
  out.write(static_cast<const char*>(bits), image_size);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return static_cast<bool>(out);
}

COLORREF ScreenPixel(HWND window, POINT client_point) {
  ClientToScreen(window, &client_point);
  HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, client_point.x, client_point.y);
  ReleaseDC(nullptr, screen);
  return color;
}

}  // namespace kestrel::wine
