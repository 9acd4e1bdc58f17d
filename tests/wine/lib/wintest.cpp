#include "tests/wine/lib/wintest.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/win32/module_path.h"

namespace wintest {
namespace {

// The window layer names each control through this property (a global atom).
constexpr wchar_t kNameProperty[] = L"ControlName";

std::wstring NameOf(HWND window) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, kNameProperty)));
  if (atom == 0) return {};
  wchar_t buffer[256] = {};
  const UINT n = GlobalGetAtomNameW(atom, buffer, 256);
  return std::wstring(buffer, n);
}

struct EnumState {
  DWORD pid;
  std::vector<HWND>* out;
};

BOOL CALLBACK CollectTop(HWND hwnd, LPARAM lp) {
  auto* state = reinterpret_cast<EnumState*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if ((state->pid == 0 || pid == state->pid) && IsWindowVisible(hwnd)) state->out->push_back(hwnd);
  return TRUE;
}

void CollectChildren(HWND parent, std::vector<ControlInfo>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    out.push_back(Describe(child));
    CollectChildren(child, out);
  }
}

}  // namespace

std::wstring ClassOf(HWND window) {
  wchar_t buffer[256] = {};
  const int n = GetClassNameW(window, buffer, 256);
  return std::wstring(buffer, n > 0 ? n : 0);
}

std::wstring TextOf(HWND window) {
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

ControlInfo Describe(HWND window) {
  ControlInfo info;
  info.hwnd = window;
  info.name = NameOf(window);
  info.cls = ClassOf(window);
  info.caption = TextOf(window);
  info.visible = (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
  GetWindowRect(window, &info.rect);
  if (HWND parent = GetParent(window); parent && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&info.rect), 2);
  }
  return info;
}

std::vector<ControlInfo> Controls(HWND parent) {
  std::vector<ControlInfo> out;
  CollectChildren(parent, out);
  return out;
}

std::optional<ControlInfo> ControlNamed(HWND parent, std::wstring_view name) {
  for (auto& c : Controls(parent))
    if (c.name == name) return c;
  return std::nullopt;
}

SIZE ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

std::vector<HWND> TopWindows(DWORD process_id) {
  std::vector<HWND> out;
  EnumState state{process_id, &out};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&state));
  return out;
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds timeout) {
  // Read at each wait: cheap beside the wait itself, and no state to set up first.
  const char* text = std::getenv("WINTEST_TIME_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  return scale > 1 ? timeout * scale : timeout;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

HWND WaitForWindow(DWORD process_id, std::wstring_view title, std::wstring_view cls,
                   std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(process_id)) {
          if ((title.empty() || TextOf(w) == title) && (cls.empty() || ClassOf(w) == cls)) {
            found = w;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void SetChecked(HWND box, bool checked) {
  const bool now = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (now != checked) PostClick(box);
  WaitUntil([&] { return (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) == checked; }, 2s);
}

void TypeText(HWND edit, std::wstring_view text) {
  const std::wstring copy(text);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
}

std::optional<MessageBoxInfo> WaitForMessageBox(DWORD process_id, std::chrono::milliseconds timeout) {
  HWND dialog = WaitForWindow(process_id, L"", L"#32770", timeout);
  if (!dialog) return std::nullopt;
  MessageBoxInfo info;
  info.hwnd = dialog;
  info.title = TextOf(dialog);
  // The message text is the static control with id 0xFFFF; its buttons are the Button children.
  if (HWND text = GetDlgItem(dialog, 0xFFFF)) info.text = TextOf(text);
  for (const auto& c : Controls(dialog))
    if (_wcsicmp(c.cls.c_str(), L"Button") == 0) info.buttons.push_back(c.caption);
  return info;
}

bool Answer(const MessageBoxInfo& box, int button_id) {
  HWND button = GetDlgItem(box.hwnd, button_id);
  if (!button) return false;
  // WM_COMMAND as the button itself would send it; posted, since the box ends its modal loop.
  return PostMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(button_id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != 0;
}

Process::Process(const std::filesystem::path& exe, const std::filesystem::path& directory, std::wstring args) {
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  if (!args.empty()) command += L" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.wstring().c_str(), &startup, &info_)) {
    info_ = {};
  }
}

Process::~Process() {
  if (!info_.hProcess) return;
  if (Running()) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool Process::WaitForExit(std::chrono::milliseconds timeout) {
  return info_.hProcess &&
         WaitForSingleObject(info_.hProcess, static_cast<DWORD>(Scaled(timeout).count())) == WAIT_OBJECT_0;
}

bool Process::Running() const { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

DWORD Process::ExitCode() const {
  DWORD code = 0;
  if (info_.hProcess) GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

std::chrono::milliseconds Process::CpuTime() const {
  FILETIME created, exited, kernel, user;
  if (!info_.hProcess || !GetProcessTimes(info_.hProcess, &created, &exited, &kernel, &user)) return {};
  auto ticks = [](const FILETIME& f) { return (static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return std::chrono::milliseconds((ticks(kernel) + ticks(user)) / 10000);
}

TempFolder::TempFolder(std::wstring_view name_hint) {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  static unsigned counter = 0;
  std::error_code ec;
  do {
    path_ = std::filesystem::path(base) /
            (std::wstring(name_hint) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
  } while (std::filesystem::exists(path_, ec));
  std::filesystem::create_directories(path_, ec);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path ExecutableFolder() {
  return std::filesystem::path(common::win32::ModuleFileName(nullptr).value_or(std::wstring())).parent_path();
}

std::filesystem::path SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::filesystem::path(folder) : std::filesystem::path();
}

bool InstallInSystemFolder(const std::filesystem::path& file, std::wstring_view name) {
  const auto target = SystemFolder() / name;
  const std::string bytes = ReadBytes(file);
  if (bytes.empty()) return false;
  const auto part = SystemFolder() / (std::wstring(name) + L"." + std::to_wstring(GetCurrentProcessId()));
  // Tests running at once may install the same file: the one that finds it there is done, the
  // others wait while another one's file is in place and in use.
  return WaitUntil(
      [&] {
        if (ReadBytes(target) == bytes) return true;
        WriteBytes(part, bytes);
        if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) DeleteFileW(part.c_str());
        return ReadBytes(target) == bytes;
      },
      std::chrono::seconds(10));
}

bool LoadsFromSystemFolder(std::wstring_view name) {
  const HMODULE module = LoadLibraryW((SystemFolder() / name).c_str());
  if (module) FreeLibrary(module);
  return module != nullptr;
}

std::filesystem::path Screenshot(HWND window, std::wstring_view name) {
  wchar_t env[MAX_PATH] = {};
  std::filesystem::path folder = GetEnvironmentVariableW(L"WINTEST_SCREENSHOTS", env, MAX_PATH)
                                     ? std::filesystem::path(env)
                                     : std::filesystem::path(WINTEST_DEFAULT_SCREENSHOTS);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto file = folder / (std::wstring(name) + L".bmp");

  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const DWORD row = ((w * 3 + 3) / 4) * 4;
  std::string pixels(static_cast<std::size_t>(row) * h, '\0');
  GetDIBits(memory, bitmap, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;
  fileHeader.bfOffBits = sizeof fileHeader + sizeof header;
  fileHeader.bfSize = fileHeader.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&fileHeader), sizeof fileHeader);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return out ? file : std::filesystem::path();
}

}  // namespace wintest
