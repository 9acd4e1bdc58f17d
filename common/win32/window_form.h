#pragma once
// A small form layer over plain Win32 windows: a top-level window of its own class with controls
// made by name, kind, caption and rectangle, in Tahoma 8 points. Controls keep their names as a
// window property (window_names.h). A control placed inside another one (check boxes in a group
// box) takes coordinates relative to it, and its notifications still reach the form.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32/module_path.h"
#include "common/win32/window_names.h"

namespace common::win32 {

enum class ControlKind { Button, CheckBox, RadioButton, GroupBox, Label, Edit, Memo, ProgressBar, Grid, ListBox };

struct ControlRect {
  int left = 0, top = 0;
  int width = 0, height = 0;  // a label with both 0 takes the size of its caption
};

struct ControlSpec {
  ControlKind kind = ControlKind::Button;
  std::wstring name;
  std::wstring caption;
  ControlRect rect;
  std::wstring container;  // the name of the control it sits in; empty: the form itself
  bool visible = true;
};

enum class FormFrame {
  FixedDialog,  // caption and close box; no resizing, no minimise or maximise
  Borderless,
};

struct FormSpec {
  std::wstring class_name;  // the window class, named after the form: L"TFMain"
  std::wstring caption;
  int client_width = 0, client_height = 0;
  FormFrame frame = FormFrame::FixedDialog;
  bool topmost = false;
  bool on_taskbar = false;
  HWND owner = nullptr;
};

// The font of every form: Tahoma, 8 points at the screen's resolution.
class FormFont {
 public:
  FormFont();
  ~FormFont();
  FormFont(const FormFont&) = delete;
  FormFont& operator=(const FormFont&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

class Form {
 public:
  // Creates the window hidden and centred on the screen.
  explicit Form(const FormSpec& spec);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND hwnd() const { return hwnd_; }
  HWND Add(const ControlSpec& spec);
  HWND Control(std::wstring_view name) const;  // nullptr when there is none

  // Paints the control (a group box) and what sits inside it on this colour.
  void SetBackground(std::wstring_view name, COLORREF color);
  void SetToolTip(std::wstring_view name, std::wstring_view text);

  void OnClick(std::wstring_view name, std::function<void()> handler);
  // Runs when the window is being destroyed, by the operator's close box or otherwise.
  void OnDestroy(std::function<void()> handler) { on_destroy_ = std::move(handler); }

  std::wstring Text(std::wstring_view name) const;
  void SetText(std::wstring_view name, std::wstring_view text);
  bool Checked(std::wstring_view name) const;
  void SetChecked(std::wstring_view name, bool checked);
  void AppendLine(std::wstring_view memo_name, std::wstring_view line);

  // A font of its own for one control, owned by the form: the face, its character height in
  // pixels and its character set (OEM_CHARSET, DEFAULT_CHARSET, ...).
  void SetFont(std::wstring_view name, std::wstring_view face, int pixel_height, BYTE charset);

  // List boxes: the entries replaced at once, the selected entry (-1: none), the item height.
  void SetListItems(std::wstring_view name, const std::vector<std::wstring>& items);
  int ListSelection(std::wstring_view name) const;
  void SetListSelection(std::wstring_view name, int index);
  int ListItemHeight(std::wstring_view name) const;
  void SetListItemHeight(std::wstring_view name, int pixels);

  // Shows the window and paints it at once, without waiting for the message loop.
  void Show();

  // Shows the window modally over its owner, which is disabled meanwhile, and runs a message loop
  // until EndModal or the close box (result IDCANCEL); then hides the window. A quit request that
  // arrives meanwhile ends the showing and is passed on to the outer loop.
  int ShowModal();
  void EndModal(int result);
  bool Visible() const { return hwnd_ && IsWindowVisible(hwnd_); }

 private:
  struct ControlEntry {
    HWND hwnd = nullptr;
    std::unique_ptr<GlobalAtom> name;
    HBRUSH background = nullptr;  // owned; set by SetBackground
    HFONT font = nullptr;         // owned; set by SetFont
  };

  static LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                        DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  HBRUSH BackgroundFor(HWND control) const;
  const ControlEntry* Find(std::wstring_view name) const;
  HWND Require(std::wstring_view name) const;

  FormFont font_;
  HWND hwnd_ = nullptr;
  std::map<std::wstring, ControlEntry, std::less<>> controls_;
  std::map<int, std::function<void()>> click_handlers_;
  std::function<void()> on_destroy_;
  HWND tooltip_ = nullptr;
  int next_id_ = 100;
  bool modal_ = false;
  int modal_result_ = 0;
};

}  // namespace common::win32
