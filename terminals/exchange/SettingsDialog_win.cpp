#include "terminals/exchange/SettingsDialog_win.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "common/win32/window_form.h"
#include "common/win32/window_messagebox.h"
#include "common/win32/window_names.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/SettingsDialog.h"
#include "terminals/exchange/SettingsDialogHandlers.h"

namespace terminals {
namespace {

using common::win32::ControlKind;
using common::win32::ControlSpec;
using common::win32::Form;
using common::win32::FormSpec;

constexpr int kClientWidth = 298;
constexpr int kClientHeight = 524;
constexpr int kGridColumnWidth = 130;
constexpr int kGridRowHeight = 24;
constexpr UINT_PTR kFormSubclass = 1;
constexpr UINT_PTR kKeySubclass = 2;

std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// Tahoma 8, bold and underlined, for the section headings.
class HeadingFont {
 public:
  HeadingFont() {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font_ = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, TRUE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  }
  ~HeadingFont() {
    if (font_) DeleteObject(font_);
  }
  HeadingFont(const HeadingFont&) = delete;
  HeadingFont& operator=(const HeadingFont&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

// Lets through only the keys a rule accepts; the rule is the subclass's reference data.
LRESULT CALLBACK KeyFilterProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  if (message == WM_CHAR) {
    const auto accepts = reinterpret_cast<bool (*)(char16_t)>(data);
    if (!accepts(static_cast<char16_t>(wparam))) return 0;
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, KeyFilterProc, kKeySubclass);
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

class TForm2 {
 public:
  TForm2(const Environment& env, HWND owner)
      : env_(env),
        owner_(owner),
        form_(FormSpec{L"TForm2", L"Настройки терминала сбора данных", kClientWidth, kClientHeight,
                       common::win32::FormFrame::FixedDialog, false, false, owner}) {
    MakeToolWindow();
    CreateControls();
    SetWindowSubclass(form_.hwnd(), FormProc, kFormSubclass, reinterpret_cast<DWORD_PTR>(this));
    form_.OnClick(L"Button1", [this] { Button1Click(); });
    form_.OnClick(L"Button2", [this] { Button2Click(); });
    form_.OnClick(L"Button3", [this] { Button3Click(); });
    form_.OnClick(L"Button4", [this] { Button4Click(); });
  }
  ~TForm2() {
    if (form_.hwnd()) RemoveWindowSubclass(form_.hwnd(), FormProc, kFormSubclass);
  }
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  void ShowModal() {
    CentreOverOwner();
    FormShow();
    SetFocus(form_.Control(L"Edit3"));
    form_.ShowModal();
  }

 private:
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TForm2*>(data);
    if (message == WM_COMMAND && lparam) {
      const HWND from = reinterpret_cast<HWND>(lparam);
      const WORD code = HIWORD(wparam);
      try {
        if (from == self->form_.Control(L"Edit1")) {
          if (code == EN_CHANGE) self->Edit1Change();
          if (code == EN_SETFOCUS) self->edit1_tag_ = NumberOnEntering(self->Text(L"Edit1"));
          if (code == EN_KILLFOCUS) self->LeaveEdit(L"Edit1", self->edit1_tag_);
        } else if (from == self->form_.Control(L"Edit2")) {
          if (code == EN_SETFOCUS) self->edit2_tag_ = NumberOnEntering(self->Text(L"Edit2"));
          if (code == EN_KILLFOCUS) self->LeaveEdit(L"Edit2", self->edit2_tag_);
        }
      } catch (...) {
        // Nothing may unwind through the system's dispatch.
      }
    } else if (message == WM_NCDESTROY) {
      RemoveWindowSubclass(hwnd, FormProc, kFormSubclass);
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }

  void MakeToolWindow() {
    HWND hwnd = form_.hwnd();
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // The smaller caption of a tool window: size the frame again so that the client area stays exact.
    RECT client, outer;
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &outer);
    SetWindowPos(hwnd, nullptr, 0, 0, (outer.right - outer.left) + kClientWidth - client.right,
                 (outer.bottom - outer.top) + kClientHeight - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void CentreOverOwner() {
    RECT area{}, w{};
    if (owner_ && IsWindowVisible(owner_))
      GetWindowRect(owner_, &area);
    else
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(form_.hwnd(), &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    SetWindowPos(form_.hwnd(), nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void Label(const wchar_t* name, const wchar_t* caption, int left, int top, bool heading = false) {
    HWND label = form_.Add({ControlKind::Label, name, caption, {left, top, 0, 0}});
    if (heading) {
      SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(heading_.get()), FALSE);
      // Measured again in the heading font.
      HDC dc = GetDC(label);
      const HGDIOBJ old = SelectObject(dc, heading_.get());
      SIZE size{};
      GetTextExtentPoint32W(dc, caption, static_cast<int>(wcslen(caption)), &size);
      SelectObject(dc, old);
      ReleaseDC(label, dc);
      SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void Combo(const wchar_t* name, int top, const std::vector<std::u16string>& items) {
    const int id = next_combo_id_++;
    // An editable drop-down box: 21 pixels closed, its list below.
    HWND combo = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN |
                                 CBS_AUTOHSCROLL, 144, top, 145, 200, form_.hwnd(),
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), common::win32::ThisModule(),
                                 nullptr);
    SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 15);  // 21 pixels in all
    for (const auto& item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    names_.push_back(std::make_unique<common::win32::GlobalAtom>(name));
    common::win32::SetControlName(combo, *names_.back());
    combos_.emplace_back(name, combo);
  }

  HWND ComboNamed(std::wstring_view name) const {
    for (const auto& [known, hwnd] : combos_)
      if (known == name) return hwnd;
    return nullptr;
  }
  int Selected(const wchar_t* name) const {
    const LRESULT r = SendMessageW(ComboNamed(name), CB_GETCURSEL, 0, 0);
    return r == CB_ERR ? -1 : static_cast<int>(r);
  }
  void Select(const wchar_t* name, int position) {
    SendMessageW(ComboNamed(name), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  }

  void CreateControls() {
    Label(L"Label11", L"Имя драйвера:", 8, 11);
    form_.Add({ControlKind::Edit, L"Edit3", L"Terminals", {144, 8, 145, 21}});
    Label(L"Label8", L"Параметры порта", 8, 43, true);
    Label(L"Label1", L"Номер порта:", 8, 65);
    Combo(L"ComboBox1", 62, PortItems());
    Label(L"Label2", L"Скорость обмена:", 8, 90);
    Combo(L"ComboBox2", 87, BaudItems());
    Label(L"Label3", L"Четность:", 8, 115);
    Combo(L"ComboBox3", 112, ParityItems());
    Label(L"Label4", L"Биты данных:", 8, 140);
    Combo(L"ComboBox4", 137, DataBitsItems());
    Label(L"Label5", L"Стоп-биты:", 8, 165);
    Combo(L"ComboBox5", 162, StopBitsItems());
    Label(L"Label6", L"Таймаут:", 8, 190);
    Combo(L"ComboBox6", 187, TimeOutItems());
    form_.Add({ControlKind::CheckBox, L"CheckBox1", L"Устройство включено", {8, 217, 161, 17}});
    form_.Add({ControlKind::Button, L"Button1", L"Проверка связи", {192, 213, 97, 25}});
    Label(L"Label7", L"Параметры выгрузки", 8, 246, true);
    Label(L"Label9", L"Количество полей:", 8, 267);
    HWND edit1 = form_.Add({ControlKind::Edit, L"Edit1", L"3", {168, 264, 121, 21}});
    SendMessageW(edit1, EM_SETLIMITTEXT, kEdit1MaxLength, 0);
    SetWindowSubclass(edit1, KeyFilterProc, kKeySubclass, reinterpret_cast<DWORD_PTR>(&Edit1AcceptsKey));
    Label(L"Label10", L"Длина для штрих-кода:", 8, 292);
    HWND edit2 = form_.Add({ControlKind::Edit, L"Edit2", L"13", {168, 289, 121, 21}});
    SendMessageW(edit2, EM_SETLIMITTEXT, kEdit2MaxLength, 0);
    SetWindowLongPtrW(edit2, GWL_STYLE, GetWindowLongPtrW(edit2, GWL_STYLE) | ES_NUMBER);
    HWND grid = form_.Add({ControlKind::Label, L"StringGrid1", L"", {8, 316, 281, 103}});
    SetWindowLongPtrW(grid, GWL_STYLE, GetWindowLongPtrW(grid, GWL_STYLE) | WS_BORDER);
    SetWindowLongPtrW(grid, GWL_EXSTYLE, GetWindowLongPtrW(grid, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    SetWindowPos(grid, nullptr, 8, 316, 281, 103, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Label(L"Label12", L"Параметры загрузки", 8, 431, true);
    form_.Add({ControlKind::CheckBox, L"CheckBox2", L"Количество дробное", {8, 450, 127, 17}});
    form_.Add({ControlKind::Button, L"Button2", L"OK", {8, 491, 80, 25}});
    form_.Add({ControlKind::Button, L"Button3", L"Применить", {109, 491, 80, 25}});
    form_.Add({ControlKind::Button, L"Button4", L"Отмена", {209, 491, 80, 25}});
    SetGridRows(4);
    SetGridRows(3);
  }

  // --- the grid: column 0 fixed captions, column 1 editable field numbers ---

  static std::wstring CellName(int column, int row) {
    return L"StringGrid1.Cells[" + std::to_wstring(column) + L"," + std::to_wstring(row) + L"]";
  }
  void SetGridRows(int rows) {
    for (int r = created_rows_; r < rows; ++r) {
      const int top = r * kGridRowHeight;
      HWND caption = form_.Add({ControlKind::Label, CellName(0, r), L"",
                                {0, top, kGridColumnWidth, kGridRowHeight - 1}, L"StringGrid1"});
      SetWindowLongPtrW(caption, GWL_STYLE, GetWindowLongPtrW(caption, GWL_STYLE) | SS_SUNKEN | SS_CENTERIMAGE);
      HWND cell = form_.Add({ControlKind::Edit, CellName(1, r), L"",
                             {kGridColumnWidth + 1, top, kGridColumnWidth, kGridRowHeight - 1}, L"StringGrid1"});
      SetWindowSubclass(cell, KeyFilterProc, kKeySubclass, reinterpret_cast<DWORD_PTR>(&StringGrid1AcceptsKey));
    }
    const std::vector<GridRow> plan = PlanGridRows(created_rows_, rows);
    created_rows_ = static_cast<int>(plan.size());
    for (int r = 0; r < created_rows_; ++r) {
      const GridRow& row = plan[static_cast<std::size_t>(r)];
      for (int column : {0, 1}) {
        ShowWindow(form_.Control(CellName(column, r)), row.shown ? SW_SHOWNA : SW_HIDE);
        if (row.cleared) form_.SetText(CellName(column, r), L"");
      }
    }
    rows_ = rows;
  }

  std::u16string Text(const wchar_t* name) const { return U16(form_.Text(name)); }
  void SetText(const wchar_t* name, const std::u16string& text) { form_.SetText(name, Wide(text)); }

  void LeaveEdit(const wchar_t* name, std::int32_t remembered) {
    const std::u16string text = Text(name);
    const std::u16string kept = TextOnLeaving(text, remembered);
    if (kept != text) SetText(name, kept);
  }

  // --- handlers ---

  void FormShow() {
    const SettingsDialogValues v = ShowSettings(OpenDialogSettingsFile(env_.HostFolder()), env_.Numbers());
    SetText(L"Edit3", v.edit3);
    Select(L"ComboBox1", v.combo1);
    Select(L"ComboBox2", v.combo2);
    Select(L"ComboBox4", v.combo4);
    Select(L"ComboBox3", v.combo3);
    Select(L"ComboBox5", v.combo5);
    Select(L"ComboBox6", v.combo6);
    form_.SetChecked(L"CheckBox1", v.check1);
    SetGridRows(static_cast<int>(v.numbers.size()));
    SetText(L"Edit1", v.edit1);  // Edit1Change runs and may set the rows again: the values follow
    SetGridRows(static_cast<int>(v.numbers.size()));
    for (std::size_t r = 0; r < v.numbers.size(); ++r) {
      form_.SetText(CellName(1, static_cast<int>(r)), Wide(v.numbers[r]));
      form_.SetText(CellName(0, static_cast<int>(r)), Wide(v.captions[r]));
    }
    SetText(L"Edit2", v.edit2);
    form_.SetChecked(L"CheckBox2", v.check2);
  }

  void Edit1Change() {
    const FieldCountChange change = OnFieldCountText(Text(L"Edit1"));
    if (change.rows) SetGridRows(*change.rows);
    if (change.fourth_caption) form_.SetText(CellName(0, 3), Wide(*change.fourth_caption));
  }

  SettingsDialogValues Values() const {
    SettingsDialogValues v;
    v.edit3 = Text(L"Edit3");
    v.combo1 = Selected(L"ComboBox1");
    v.combo2 = Selected(L"ComboBox2");
    v.combo3 = Selected(L"ComboBox3");
    v.combo4 = Selected(L"ComboBox4");
    v.combo5 = Selected(L"ComboBox5");
    v.combo6 = Selected(L"ComboBox6");
    v.check1 = form_.Checked(L"CheckBox1");
    v.edit1 = Text(L"Edit1");
    v.edit2 = Text(L"Edit2");
    for (int r = 0; r < rows_; ++r) {
      v.captions.push_back(U16(form_.Text(CellName(0, r))));
      v.numbers.push_back(U16(form_.Text(CellName(1, r))));
    }
    v.check2 = form_.Checked(L"CheckBox2");
    return v;
  }

  void Box(const DialogBox& box) {
    common::win32::ShowMessageBox(
        form_.hwnd(), L"Настройки терминала сбора данных", Wide(box.text),
        box.kind == DialogBoxKind::Error ? common::win32::BoxKind::Error : common::win32::BoxKind::Plain);
  }

  // True when the dialog may close after it.
  bool Button3Click() {
    const ApplyVerdict verdict = ApplyFromDialog(Values(), env_.HostFolder(), env_.Numbers());
    if (verdict.box) Box(*verdict.box);
    return verdict.may_close;
  }
  void Button2Click() {
    if (Button3Click()) form_.EndModal(IDOK);
  }
  void Button4Click() { form_.EndModal(IDCANCEL); }
  void Button1Click() { Box(ConnectionTestBox(env_.controls(), Selected(L"ComboBox1"), Selected(L"ComboBox2"))); }

  const Environment& env_;
  HWND owner_;
  Form form_;
  common::win32::FormFont font_;
  HeadingFont heading_;
  std::vector<std::unique_ptr<common::win32::GlobalAtom>> names_;
  std::vector<std::pair<std::wstring, HWND>> combos_;
  int next_combo_id_ = 900;
  int created_rows_ = 0;
  int rows_ = 0;
  std::int32_t edit1_tag_ = 0, edit2_tag_ = 0;
};

}  // namespace

void ShowTForm2(const Environment& env) {
  HWND owner = GetActiveWindow();
  TForm2 form(env, owner);
  form.ShowModal();
}

}  // namespace terminals
