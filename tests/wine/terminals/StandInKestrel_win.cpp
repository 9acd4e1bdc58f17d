// A stand-in for the exchange server in the component's tests: it records the job it was given
// (from the job file named after /job, else config.ini's [operation] value; and, for each send, a
// copy of the in.tsd it found), writes standin-out.tsd anew as out.tsd for a fetch, takes the
// time that [standin] delay_ms of config.ini asks for, and with [standin] fail=<reason> closes its
// run in exelog.txt with that reason and ends with the failure code, as the server does.
// Everything lies beside it.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "common/exchange_result.h"
#include "common/text.h"
#include "common/win32/codepage.h"
#include "common/win32/module_path.h"
#include "common/win32/window_text.h"

namespace {

std::wstring Folder() {
  const std::wstring path = common::win32::ModuleFileName(nullptr).value_or(L"");
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

void Append(const std::wstring& file, const std::string& text) {
  HANDLE h = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

std::wstring JobFile() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring job;
  for (int i = 1; argv && i + 1 < count; ++i)
    if (std::wstring(argv[i]) == L"/job") job = argv[i + 1];
  if (argv) LocalFree(argv);
  return job;
}

// Writes the file anew (a copy would keep the source's time of writing).
void WriteAnew(const std::wstring& from, const std::wstring& to) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return;
  std::string bytes(static_cast<std::size_t>(GetFileSize(in, nullptr)), '\0');
  DWORD read = 0;
  ReadFile(in, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(in);
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(out, bytes.data(), read, &written, nullptr);
  CloseHandle(out);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::wstring folder = Folder();
  const std::wstring config = folder + L"config.ini";
  const std::wstring job_file = JobFile();
  const int job = static_cast<int>(
      GetPrivateProfileIntW(L"operation", L"value", -1, job_file.empty() ? config.c_str() : job_file.c_str()));
  const DWORD delay = GetPrivateProfileIntW(L"standin", L"delay_ms", 0, config.c_str());
  wchar_t fail[512] = {};
  GetPrivateProfileStringW(L"standin", L"fail", L"", fail, 512, config.c_str());
  const std::wstring jobs = folder + L"standin-jobs.txt";
  Append(jobs, "job " + std::to_string(job) + "\r\n");
  if (job == 1) {
    // Each send keeps what it found: standin-in-1.tsd, standin-in-2.tsd, ...
    // Counted by the copies already there: config.ini stays as the test wrote it.
    UINT sends = 1;
    while (GetFileAttributesW((folder + L"standin-in-" + std::to_wstring(sends) + L".tsd").c_str()) !=
           INVALID_FILE_ATTRIBUTES)
      ++sends;
    CopyFileW((folder + L"in.tsd").c_str(), (folder + L"standin-in-" + std::to_wstring(sends) + L".tsd").c_str(), FALSE);
  }
  Sleep(delay);
  if (job == 0 && !fail[0]) WriteAnew(folder + L"standin-out.tsd", folder + L"out.tsd");
  if (fail[0]) {
    const std::u16string lines = u"01.04 10:00:00: " + std::u16string(common::kRunStartMessage) + u"\r\n01.04 10:00:01: " +
                                 common::FailureLogMessage(common::win32::FromWide(fail)) + u"\r\n";
    Append(folder + L"exelog.txt", common::win32::EncodeAnsiCodePage(lines));
  }
  Append(jobs, "end " + std::to_string(GetTickCount64()) + "\r\n");
  return fail[0] ? common::kExitFailed : common::kExitSucceeded;
}
