#include "terminals/exchange/ProgressWindow_win.h"

#include <commctrl.h>

#include "common/win32/module_path.h"

namespace terminals {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr int kClientWidth = 281;
constexpr int kClientHeight = 33;
constexpr UINT_PTR kTimer1 = 1;
constexpr COLORREF kTransparent = RGB(255, 0, 255);  // painted and then made see-through

}  // namespace

TForm1::TForm1(HINSTANCE module) : module_(module) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TForm1::WindowProc;
  wc.hInstance = module_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  background_ = CreateSolidBrush(kTransparent);
  wc.hbrBackground = background_;
  wc.lpszClassName = kClassName;
  // A class left behind by an earlier load of the library at the same address is replaced.
  if (!RegisterClassExW(&wc) && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
    UnregisterClassW(kClassName, module_);
    RegisterClassExW(&wc);
  }

  RECT r{0, 0, kClientWidth, kClientHeight};
  const DWORD style = WS_POPUP;
  const DWORD ex_style = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  AdjustWindowRectEx(&r, style, FALSE, ex_style);
  handle_ = CreateWindowExW(ex_style, kClassName, L"Form1", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                            nullptr, module_, this);
  if (!handle_) return;
  if (GetWindowLongPtrW(handle_, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(this)) {
    // Made from a class that an earlier load left behind: its procedure is not ours.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::WindowProc));
  }
  SetLayeredWindowAttributes(handle_, kTransparent, 255, LWA_COLORKEY);
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"AdvProgressBar1", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0,
                         kClientWidth, kClientHeight, handle_, nullptr, module_, nullptr);
  SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  // The text buffer of the table upload: hidden, no word wrap.
  memo_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 0, 0, 10, 10,
                          handle_, nullptr, module_, nullptr);
}

TForm1::~TForm1() {
  // A window of another thread cannot be destroyed from here; it must at least stop calling
  // into a library that is about to go.
  if (handle_ && !DestroyWindow(handle_))
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  UnregisterClassW(kClassName, module_);
  if (background_) DeleteObject(background_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  } else if (msg == WM_TIMER && wp == kTimer1) {
    if (auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->Timer1Timer();
    return 0;
  } else if (msg == WM_DESTROY) {
    KillTimer(hwnd, kTimer1);
  } else if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void TForm1::Timer1Timer() {
  // Keeps the waiting window in front of the host while a receive runs.
  if (IsWindowVisible(handle_)) SetWindowPos(handle_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm1::Show() {
  if (!handle_) return;
  RECT w{};
  GetWindowRect(handle_, &w);
  RECT area{};
  HWND owner = GetActiveWindow();
  if (owner && owner != handle_) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  const int width = w.right - w.left, height = w.bottom - w.top;
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(handle_, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetTimer(handle_, kTimer1, 1000, nullptr);
}

void TForm1::Hide() {
  if (!handle_) return;
  KillTimer(handle_, kTimer1);
  ShowWindow(handle_, SW_HIDE);
}

void TForm1::SetProgress(int percentage) {
  if (bar_) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(percentage), 0);
}

TForm1* ProgressWindowSlot::Get() {
  if (!form_) {
    auto form = std::make_unique<TForm1>(common::win32::ThisModule());
    if (!form->Handle()) return nullptr;
    form_ = std::move(form);
    thread_ = GetCurrentThreadId();
  }
  return form_.get();
}

bool ProgressWindowSlot::Destroy() {
  if (!form_) return true;
  if (thread_ != GetCurrentThreadId()) return false;  // only its own thread can destroy it
  form_.reset();
  return true;
}

void ProgressWindowSlot::Detach() {
  if (!form_) return;
  // Neither destroys nor waits: the procedure and the class fall back to the system's, and the
  // close is posted to the window's thread. The object itself is left, as its window is.
  HWND handle = form_->Handle();
  SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  SetClassLongPtrW(handle, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  PostMessageW(handle, WM_CLOSE, 0, 0);
  static_cast<void>(form_.release());
}

}  // namespace terminals
