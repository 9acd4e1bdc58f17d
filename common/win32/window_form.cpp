#include "common/win32/window_form.h"

#include <commctrl.h>

#include <stdexcept>
#include <string>

namespace common::win32 {
namespace {

constexpr UINT_PTR kContainerSubclassId = 1;

// The text of a window that could not be made (UTF-8), with the system's error number; the
// common reason is a session without a display.
std::string WindowFailure(const char* what) {
  return std::string("Не удалось создать ") + what + " (ошибка системы " + std::to_string(GetLastError()) + ")";
}

void InitCommonControlsOnce() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX),
                              ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

void RegisterFormClass(const std::wstring& name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = ThisModule();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));     // IDI_APPLICATION
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("RegisterClassEx failed");
}

struct ControlClass {
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
};

ControlClass ClassFor(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return {L"Button", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox: return {L"Button", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::RadioButton: return {L"Button", BS_AUTORADIOBUTTON | WS_TABSTOP, 0};
    case ControlKind::GroupBox: return {L"Button", BS_GROUPBOX, 0};
    case ControlKind::Label: return {L"Static", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::Edit: return {L"Edit", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::Memo:
      return {L"Edit", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::ProgressBar: return {PROGRESS_CLASSW, 0, 0};
    case ControlKind::Grid: return {WC_LISTVIEWW, LVS_REPORT | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::ListBox:
      return {L"ListBox", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
  }
  return {L"Static", 0, 0};
}

SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  SIZE size{0, 0};
  HDC dc = GetDC(window);
  const HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size;
}

}  // namespace

FormFont::FormFont() {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

FormFont::~FormFont() {
  if (font_) DeleteObject(font_);
}

Form::Form(const FormSpec& spec) {
  InitCommonControlsOnce();
  RegisterFormClass(spec.class_name, FormProc);

  DWORD style = 0, ex_style = 0;
  if (spec.frame == FormFrame::FixedDialog) {
    style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    ex_style = WS_EX_DLGMODALFRAME;
  } else {
    style = WS_POPUP;
  }
  if (spec.topmost) ex_style |= WS_EX_TOPMOST;
  if (spec.on_taskbar) ex_style |= WS_EX_APPWINDOW;
  ex_style |= WS_EX_CONTROLPARENT;

  RECT frame{0, 0, spec.client_width, spec.client_height};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  hwnd_ = CreateWindowExW(ex_style, spec.class_name.c_str(), spec.caption.c_str(), style, 0, 0, width, height,
                          spec.owner, nullptr, ThisModule(), this);
  if (!hwnd_) throw std::runtime_error(WindowFailure("окно программы"));
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

  // The frame may come out other than calculated (a window manager's own decorations): size the
  // window again so that the client area is exact, then centre it.
  RECT client, outer;
  GetClientRect(hwnd_, &client);
  GetWindowRect(hwnd_, &outer);
  const int outer_width = (outer.right - outer.left) + spec.client_width - client.right;
  const int outer_height = (outer.bottom - outer.top) + spec.client_height - client.bottom;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - outer_width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - outer_height) / 2;
  SetWindowPos(hwnd_, nullptr, left, top, outer_width, outer_height, SWP_NOZORDER | SWP_NOACTIVATE);
}

Form::~Form() {
  on_destroy_ = nullptr;  // the derived part is gone already
  if (hwnd_) DestroyWindow(hwnd_);
  for (auto& [name, entry] : controls_) {
    if (entry.background) DeleteObject(entry.background);
    if (entry.font) DeleteObject(entry.font);
  }
}

HWND Form::Add(const ControlSpec& spec) {
  if (controls_.count(spec.name)) throw std::logic_error("control name used twice");
  HWND parent = spec.container.empty() ? hwnd_ : Require(spec.container);
  const ControlClass cls = ClassFor(spec.kind);
  int width = spec.rect.width, height = spec.rect.height;
  if (spec.kind == ControlKind::Label && width == 0 && height == 0) {
    const SIZE size = TextSize(hwnd_, font_.get(), spec.caption);
    width = size.cx;
    height = size.cy;
  }
  const int id = next_id_++;
  const DWORD style = cls.style | WS_CHILD | WS_CLIPSIBLINGS | (spec.visible ? WS_VISIBLE : 0);
  HWND control = CreateWindowExW(cls.ex_style, cls.window_class, spec.caption.c_str(), style, spec.rect.left,
                                 spec.rect.top, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisModule(), nullptr);
  if (!control) throw std::runtime_error(WindowFailure("элемент окна"));
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  // A later control lies over the earlier ones it overlaps, as forms are designed.
  SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (spec.kind == ControlKind::Memo) SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
  if (spec.kind == ControlKind::GroupBox)
    SetWindowSubclass(control, ContainerProc, kContainerSubclassId, reinterpret_cast<DWORD_PTR>(this));

  ControlEntry entry;
  entry.hwnd = control;
  entry.name = std::make_unique<GlobalAtom>(spec.name);
  SetControlName(control, *entry.name);
  controls_.emplace(spec.name, std::move(entry));
  return control;
}

HWND Form::Control(std::wstring_view name) const {
  const auto* entry = Find(name);
  return entry ? entry->hwnd : nullptr;
}

const Form::ControlEntry* Form::Find(std::wstring_view name) const {
  const auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

HWND Form::Require(std::wstring_view name) const {
  HWND control = Control(name);
  if (!control) throw std::logic_error("no control of that name");
  return control;
}

void Form::SetBackground(std::wstring_view name, COLORREF color) {
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::logic_error("no control of that name");
  if (it->second.background) DeleteObject(it->second.background);
  it->second.background = CreateSolidBrush(color);
  InvalidateRect(it->second.hwnd, nullptr, TRUE);
}

void Form::SetToolTip(std::wstring_view name, std::wstring_view text) {
  HWND control = Require(name);
  if (!tooltip_) {
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ThisModule(), nullptr);
  }
  std::wstring copy(text);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = copy.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form::OnClick(std::wstring_view name, std::function<void()> handler) {
  const int id = GetDlgCtrlID(Require(name));
  click_handlers_[id] = std::move(handler);
}

std::wstring Form::Text(std::wstring_view name) const {
  HWND control = Require(name);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Form::SetText(std::wstring_view name, std::wstring_view text) {
  SetWindowTextW(Require(name), std::wstring(text).c_str());
}

bool Form::Checked(std::wstring_view name) const {
  return SendMessageW(Require(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Form::SetChecked(std::wstring_view name, bool checked) {
  SendMessageW(Require(name), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Form::AppendLine(std::wstring_view memo_name, std::wstring_view line) {
  HWND memo = Require(memo_name);
  const int end = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, end, end);
  const std::wstring added = std::wstring(line) + L"\r\n";
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
}

void Form::SetFont(std::wstring_view name, std::wstring_view face, int pixel_height, BYTE charset) {
  auto it = controls_.find(name);
  if (it == controls_.end()) throw std::logic_error("no control of that name");
  const std::wstring face_name(face);
  HFONT font = CreateFontW(-pixel_height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_DONTCARE, face_name.c_str());
  if (!font) return;  // the control keeps the form's font
  SendMessageW(it->second.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (it->second.font) DeleteObject(it->second.font);
  it->second.font = font;
}

void Form::SetListItems(std::wstring_view name, const std::vector<std::wstring>& items) {
  HWND list = Require(name);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const auto& item : items) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

int Form::ListSelection(std::wstring_view name) const {
  const LRESULT index = SendMessageW(Require(name), LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

void Form::SetListSelection(std::wstring_view name, int index) {
  SendMessageW(Require(name), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Form::ListItemHeight(std::wstring_view name) const {
  return static_cast<int>(SendMessageW(Require(name), LB_GETITEMHEIGHT, 0, 0));
}

void Form::SetListItemHeight(std::wstring_view name, int pixels) {
  SendMessageW(Require(name), LB_SETITEMHEIGHT, 0, MAKELPARAM(pixels, 0));
}

int Form::ShowModal() {
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  const bool disable_owner = owner && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  modal_ = true;
  modal_result_ = IDCANCEL;
  Show();
  SetForegroundWindow(hwnd_);
  bool quit = false;
  WPARAM quit_code = 0;
  MSG message;
  while (modal_ && hwnd_) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quit_code = message.wParam;
      break;
    }
    if (got < 0) break;
    if (IsDialogMessageW(hwnd_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  modal_ = false;
  // The owner is enabled before this window hides, so that it becomes the active window again.
  if (disable_owner) EnableWindow(owner, TRUE);
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return modal_result_;
}

void Form::EndModal(int result) {
  modal_result_ = result;
  modal_ = false;
  if (hwnd_) PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the modal loop should it be waiting
}

void Form::Show() {
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
}

HBRUSH Form::BackgroundFor(HWND control) const {
  HWND container = GetParent(control);
  for (const auto& [name, entry] : controls_)
    if (entry.background && (entry.hwnd == control || entry.hwnd == container)) return entry.background;
  return nullptr;
}

LRESULT CALLBACK Form::FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<Form*>(create->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcW(hwnd, message, wparam, lparam);
  return form->Handle(message, wparam, lparam);
}

LRESULT Form::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = hwnd_;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        const auto it = click_handlers_.find(LOWORD(wparam));
        if (it != click_handlers_.end()) {
          // Handlers report their own failures; nothing may unwind through the system's dispatch.
          try {
            it->second();
          } catch (...) {
          }
          return 0;
        }
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (HBRUSH brush = BackgroundFor(reinterpret_cast<HWND>(lparam))) {
        LOGBRUSH info{};
        GetObjectW(brush, sizeof info, &info);
        SetBkColor(reinterpret_cast<HDC>(wparam), info.lbColor);
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_CLOSE:
      if (modal_) {  // the close box ends a modal showing; the window lives on with its owner
        EndModal(IDCANCEL);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (on_destroy_) on_destroy_();
      break;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      tooltip_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Form::ContainerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                     DWORD_PTR data) {
  auto* form = reinterpret_cast<Form*>(data);
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      // What the controls inside report goes to the form, as if they sat on it directly.
      if (form->hwnd_) return SendMessageW(form->hwnd_, message, wparam, lparam);
      break;
    case WM_ERASEBKGND:
      if (HBRUSH brush = form->BackgroundFor(hwnd)) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        return 1;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, ContainerProc, kContainerSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace common::win32
