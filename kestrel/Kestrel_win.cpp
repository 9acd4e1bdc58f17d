// Program entry of Kestrel.exe.
#include <windows.h>

#include <filesystem>
#include <string>

#include "common/win32/codepage.h"
#include "common/win32/module_path.h"
#include "common/win32/window_messagebox.h"
#include "common/win32/window_text.h"
#include "kestrel/Failure.h"
#include "kestrel/Log.h"
#include "kestrel/MainForm_win.h"

namespace {

std::filesystem::path ExecutablePath() {
  return std::filesystem::path(common::win32::ModuleFileName(nullptr).value_or(std::wstring()));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const auto executable = ExecutablePath();
  kestrel::SetLogFolder(executable.parent_path());
  kestrel::SetLogEncoder(common::win32::EncodeAnsiCodePage);
  kestrel::WriteLog(u"Приложение инициализируется");
  kestrel::WriteLog(u"Приложение инициализировано");
  try {
    kestrel::TFMain main_window(executable);
    return main_window.Run();
  } catch (...) {
    common::win32::ShowMessageBox(nullptr, kestrel::kProgramTitle,
                                  common::win32::ToWide(kestrel::CurrentExceptionText()),
                                  common::win32::BoxKind::Error);
    return 1;
  }
}
