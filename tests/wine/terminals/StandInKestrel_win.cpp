// A stand-in for the exchange server in the component's tests: it records the job it was given
// (and, for each send, a copy of the in.tsd it found), leaves standin-out.tsd as out.tsd for a fetch, and takes
// the time that [standin] delay_ms of config.ini asks for. Everything lies beside it.
#include <windows.h>

#include <string>

#include "common/win32/module_path.h"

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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::wstring folder = Folder();
  const std::wstring config = folder + L"config.ini";
  const int job = static_cast<int>(GetPrivateProfileIntW(L"operation", L"value", -1, config.c_str()));
  const DWORD delay = GetPrivateProfileIntW(L"standin", L"delay_ms", 0, config.c_str());
  const std::wstring jobs = folder + L"standin-jobs.txt";
  Append(jobs, "job " + std::to_string(job) + "\r\n");
  if (job == 1) {
    // Each send keeps what it found: standin-in-1.tsd, standin-in-2.tsd, ...
    const UINT sends = GetPrivateProfileIntW(L"standin", L"sends", 0, config.c_str()) + 1;
    WritePrivateProfileStringW(L"standin", L"sends", std::to_wstring(sends).c_str(), config.c_str());
    CopyFileW((folder + L"in.tsd").c_str(), (folder + L"standin-in-" + std::to_wstring(sends) + L".tsd").c_str(), FALSE);
  }
  if (job == 0) CopyFileW((folder + L"standin-out.tsd").c_str(), (folder + L"out.tsd").c_str(), FALSE);
  Sleep(delay);
  Append(jobs, "end " + std::to_string(GetTickCount64()) + "\r\n");
  return 0;
}
