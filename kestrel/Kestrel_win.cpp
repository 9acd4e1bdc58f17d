// Program entry of Kestrel.exe.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/exchange_result.h"
#include "common/win32/codepage.h"
#include "common/win32/module_path.h"
#include "common/win32/system_library.h"
#include "common/win32/window_messagebox.h"
#include "common/win32/window_text.h"
#include "kestrel/Failure.h"
#include "kestrel/Clock_win.h"
#include "kestrel/LaunchSettings.h"
#include "kestrel/Log.h"
#include "kestrel/MainForm_win.h"

namespace {

std::filesystem::path ExecutablePath() {
  return std::filesystem::path(common::win32::ModuleFileName(nullptr).value_or(std::wstring()));
}

// The words after the program's name, split as the system splits a command line.
std::vector<std::u16string> Arguments() {
  std::vector<std::u16string> words;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return words;
  for (int i = 1; i < count; ++i) words.push_back(common::win32::FromWide(argv[i]));
  LocalFree(argv);
  return words;
}

}  // namespace

// The program's entry (set at link time): libraries are searched for in the system folder only,
// before the runtime starts and loads anything; then the runtime's own entry runs WinMain.
extern "C" int WinMainCRTStartup();
extern "C" __attribute__((force_align_arg_pointer)) int KestrelEntry() {
  common::win32::SearchLibrariesInSystemFolderOnly();
  return WinMainCRTStartup();
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const auto executable = ExecutablePath();
  // The log and the clock serve the whole run; the log lies beside the executable.
  const kestrel::WindowsClock clock;
  kestrel::FileLogSink log_file(executable.parent_path());
  kestrel::Log log(log_file, clock, common::win32::EncodeAnsiCodePage);
  log.WriteLog(common::kRunStartMessage);
  log.WriteLog(u"Приложение инициализировано");
  try {
    kestrel::TFMain main_window(executable, log, clock, kestrel::ParseCommandLine(Arguments()));
    return main_window.Run();
  } catch (...) {
    // Logged first: without a display (a service session, a lost X server) the box cannot show.
    const std::u16string error = kestrel::CurrentExceptionText();
    log.WriteLog(u"Error  " + error);
    log.WriteLog(common::FailureLogMessage(error));
    common::win32::ShowMessageBox(nullptr, kestrel::kProgramTitle, common::win32::ToWide(error),
                                  common::win32::BoxKind::Error);
    return common::kExitFailed;
  }
}
