#include "common/win32/window_messagebox.h"

#include <string>

namespace common::win32 {

bool ShowMessageBox(HWND owner, std::wstring_view title, std::wstring_view text, BoxKind kind) {
  UINT style = MB_OK;
  switch (kind) {
    case BoxKind::Plain: style = MB_OK; break;
    case BoxKind::Information: style = MB_OK | MB_ICONINFORMATION; break;
    case BoxKind::Error: style = MB_OK | MB_ICONERROR; break;
    case BoxKind::Question: style = MB_YESNO | MB_ICONQUESTION; break;
    case BoxKind::ErrorQuestion: style = MB_YESNO | MB_ICONERROR; break;
  }
  // An owner that is not on screen (a hidden main window during an automated job) would keep the
  // box off the task bar and behind other programs.
  if (owner && !IsWindowVisible(owner)) owner = nullptr;
  const int answer = MessageBoxW(owner, std::wstring(text).c_str(), std::wstring(title).c_str(),
                                 style | MB_SETFOREGROUND | (owner ? 0 : MB_TASKMODAL));
  return answer == IDOK || answer == IDYES;
}

}  // namespace common::win32
