// Stands in for a system tool in a test prefix: appends its own command line, in UTF-8, as one
// line of <its name>.log beside itself, and succeeds. The installer test puts it in place of
// icacls.exe, to read the rights the installer sets.
#include <windows.h>

#include <string>

#include "common/win32/module_path.h"

int wmain() {
  const std::wstring self = common::win32::ModuleFileName(nullptr).value_or(L"record.exe");
  const std::wstring log = self.substr(0, self.find_last_of(L'.')) + L".log";
  const wchar_t* command = GetCommandLineW();
  const int n = WideCharToMultiByte(CP_UTF8, 0, command, -1, nullptr, 0, nullptr, nullptr);
  std::string line(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, command, -1, line.data(), n, nullptr, nullptr);
  line += "\n";
  const HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == line.size() ? 0 : 1;
}
