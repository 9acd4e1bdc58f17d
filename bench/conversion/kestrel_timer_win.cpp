// Starts one program in its own folder, waits for it to end and prints how long it ran, measured
// on the Windows side so that the start of Wine itself is not counted.
//   kestrel_timer <program>     prints "ms=<milliseconds> exit=<code>"
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrel_timer <program>\n");
    return 2;
  }
  std::wstring program = argv[1];
  const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    std::fprintf(stderr, "kestrel_timer: the program did not start (%lu)\n", GetLastError());
    return 1;
  }
  if (WaitForSingleObject(process.hProcess, 600000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "kestrel_timer: the program did not end within ten minutes\n");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  QueryPerformanceCounter(&end);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("ms=%.1f exit=%lu\n", (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart, code);
  return 0;
}
