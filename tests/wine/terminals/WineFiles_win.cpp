#include "tests/wine/terminals/WineFiles_win.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "common/text.h"
#include "common/win32/module_path.h"
#include "tests/wine/lib/wintest.h"

namespace terminals::wine_tests {

bool ThroughNativeApi() {
  const char* technology = std::getenv("ADDIN_TECHNOLOGY");
  return technology && std::string(technology) == "native";
}

std::wstring Utf8ToWide(const std::string& s) {
  const std::u16string u = common::FromUtf8(s);
  return std::wstring(u.begin(), u.end());
}

std::string WideToUtf8(const std::wstring& s) { return common::ToUtf8(std::u16string(s.begin(), s.end())); }

std::wstring FromBuildTree(const char* linux_path) {
  std::wstring path = L"Z:" + Utf8ToWide(linux_path);
  for (auto& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring FreshFolder(const std::wstring& name) {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  for (;;) {  // process ids come round again between runs: a folder that exists is not fresh
    std::wstring folder = std::wstring(temp) + name + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(++counter);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return folder;
  }
}

bool CopyInto(const std::wstring& source, const std::wstring& target) {
  return CopyFileW(source.c_str(), target.c_str(), FALSE) != 0;
}

int Run(const std::wstring& command_line, std::string* output) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return -1;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write;
  si.hStdError = write;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  std::wstring line = command_line;
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    return -1;
  }
  // Drained while the process runs: a helper that the child starts may inherit the pipe and keep
  // it open after the child is gone, so the end of the process, not of the pipe, ends the wait.
  std::string collected;
  const auto drain = [&] {
    DWORD available = 0;
    char buf[4096];
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD got = 0;
      if (!ReadFile(read, buf, std::min<DWORD>(available, sizeof buf), &got, nullptr) || got == 0) break;
      collected.append(buf, got);
    }
  };
  DWORD code = static_cast<DWORD>(-1);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wintest::Scaled(std::chrono::seconds(60)).count());
  for (;;) {
    drain();
    if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) {
      drain();
      GetExitCodeProcess(pi.hProcess, &code);
      break;
    }
    if (GetTickCount64() > deadline) {
      TerminateProcess(pi.hProcess, static_cast<UINT>(-1));
      break;
    }
  }
  CloseHandle(read);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (output) *output = collected;
  return static_cast<int>(code);
}

std::optional<std::wstring> ClassesRootValue(const std::wstring& key, const wchar_t* value_name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  wchar_t data[1024] = {};
  DWORD size = sizeof data - sizeof(wchar_t), type = 0;
  const LONG r = RegQueryValueExW(h, value_name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::wstring(data);
}

bool ClassesRootKeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

std::wstring ShortPath(const std::wstring& path) { return common::win32::ShortPathOf(path).value_or(path); }

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

int Regsvr32(const std::wstring& args) { return Run(L"regsvr32.exe /s " + args); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace terminals::wine_tests
