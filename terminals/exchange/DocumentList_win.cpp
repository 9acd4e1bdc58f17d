#include "terminals/exchange/DocumentList_win.h"


#include "common/win32/window_form.h"
#include "common/win32/window_text.h"
#include "terminals/exchange/Error.h"

namespace terminals {
namespace {

constexpr wchar_t kClassName[] = L"TFViewDocuments";
constexpr int kClientWidth = 645;
constexpr int kClientHeight = 454;
constexpr int kFontCellHeight = 20;
constexpr int kItemHeight = 18;
constexpr int kListBoxId = 1;
constexpr char16_t kCannotShow[] = u"Не удалось открыть окно выбора документа \"Документы\".";

// The windows of this thread that the modal window disables while it is shown.
BOOL CALLBACK DisableOthers(HWND window, LPARAM param) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(param);
  if (window != list->front() && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    list->push_back(window);
  }
  return TRUE;
}

}  // namespace

TFViewDocuments::TFViewDocuments(const std::vector<std::u16string>& entries)
    : module_(common::win32::ThisModule()) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TFViewDocuments::WindowProc;
  wc.hInstance = module_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));  // IDC_HAND
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw Error(kCannotShow);

  const int x = (GetSystemMetrics(SM_CXSCREEN) - kClientWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kClientHeight) / 2;
  // No border: the window is its client area.
  handle_ = CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Документы", WS_POPUP | WS_CLIPCHILDREN, x, y, kClientWidth,
                            kClientHeight, nullptr, nullptr, module_, this);
  if (!handle_) {
    UnregisterClassW(kClassName, module_);
    throw Error(kCannotShow);
  }
  FormCreate();

  font_ = CreateFontW(kFontCellHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Terminal");
  list_ = CreateWindowExW(0, L"LISTBOX", L"",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                              LBS_WANTKEYBOARDINPUT,
                          0, 0, kClientWidth, kClientHeight, handle_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListBoxId)), module_, nullptr);
  if (!list_) {
    DestroyWindow(handle_);  // the destructor does not run for a constructor that throws
    DeleteObject(font_);
    UnregisterClassW(kClassName, module_);
    throw Error(kCannotShow);
  }
  list_name_ = std::make_unique<common::win32::GlobalAtom>(L"ListBox1");
  common::win32::SetControlName(list_, *list_name_);
  // The font first: setting it recomputes the item height.
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(list_, LB_SETITEMHEIGHT, 0, kItemHeight);
  SendMessageW(list_, LB_RESETCONTENT, 0, 0);
  for (const std::u16string& entry : entries) {
    const std::wstring text = common::win32::ToWide(entry);
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

TFViewDocuments::~TFViewDocuments() {
  if (handle_) DestroyWindow(handle_);
  if (font_) DeleteObject(font_);
  UnregisterClassW(kClassName, module_);  // fails harmlessly while another list still exists
}

LRESULT CALLBACK TFViewDocuments::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<TFViewDocuments*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  if (self && self->handle_ == hwnd) return self->Handle(message, wparam, lparam);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT TFViewDocuments::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETCURSOR:
      // The hand over the whole window, the list included.
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == kListBoxId && HIWORD(wparam) == LBN_DBLCLK) ListBox1DblClick();
      return 0;
    case WM_VKEYTOITEM:
      if (LOWORD(wparam) == VK_RETURN) {
        Act(DocumentListAction::Enter);
        return -2;
      }
      if (LOWORD(wparam) == VK_ESCAPE) {
        Act(DocumentListAction::Escape);
        return -2;
      }
      return -1;
    case WM_CLOSE:
      Act(DocumentListAction::SystemClose);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && list_) SetFocus(list_);
      return 0;
  }
  return DefWindowProcW(handle_, message, wparam, lparam);
}

std::optional<std::size_t> TFViewDocuments::Selected() const {
  const LRESULT index = SendMessageW(list_, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR || index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

void TFViewDocuments::ListBox1DblClick() { Act(DocumentListAction::DoubleClick); }

void TFViewDocuments::Act(DocumentListAction action) {
  const DocumentListDecision decision = DecideDocumentList(action, Selected());
  if (!decision.close) return;
  chosen_ = decision.choice;
  closed_ = true;
}

std::optional<std::size_t> TFViewDocuments::ShowModal() {
  closed_ = false;
  chosen_.reset();
  std::vector<HWND> disabled{handle_};
  EnumThreadWindows(GetCurrentThreadId(), &DisableOthers, reinterpret_cast<LPARAM>(&disabled));
  ShowWindow(handle_, SW_SHOW);
  SetForegroundWindow(handle_);
  SetFocus(list_);
  MSG msg;
  while (!closed_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the quit belongs to the host's loop
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  for (std::size_t k = 1; k < disabled.size(); ++k) EnableWindow(disabled[k], TRUE);
  ShowWindow(handle_, SW_HIDE);
  return chosen_;
}

}  // namespace terminals
