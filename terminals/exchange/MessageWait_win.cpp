#include "terminals/exchange/MessageWait_win.h"

#include <windows.h>

namespace terminals {

void MessageWait::WaitAndProcessMessages(std::int64_t max_ms) {
  const DWORD timeout = max_ms <= 0 ? 0 : static_cast<DWORD>(max_ms);
  // MWMO_INPUTAVAILABLE: messages already in the queue wake the wait too.
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_pending_ = true;
      quit_code_ = msg.wParam;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void MessageWait::RepostPendingQuit() {
  if (!quit_pending_) return;
  quit_pending_ = false;
  PostQuitMessage(static_cast<int>(quit_code_));
}

}  // namespace terminals
