#include "terminals/exchange/MessageWait_win.h"

#include <windows.h>

namespace terminals {
namespace {

struct PendingQuit {
  bool pending = false;
  WPARAM code = 0;
};
thread_local PendingQuit t_quit;

}  // namespace

void WaitAndProcessMessages(std::int64_t max_ms) {
  const DWORD timeout = max_ms <= 0 ? 0 : static_cast<DWORD>(max_ms);
  // MWMO_INPUTAVAILABLE: messages already in the queue wake the wait too.
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      t_quit = {true, msg.wParam};
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void RepostPendingQuit() {
  if (!t_quit.pending) return;
  t_quit.pending = false;
  PostQuitMessage(static_cast<int>(t_quit.code));
}

}  // namespace terminals
