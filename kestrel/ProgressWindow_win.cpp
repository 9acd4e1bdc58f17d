#include "kestrel/ProgressWindow_win.h"

#include <commctrl.h>

namespace kestrel {

using common::win32::ControlKind;

HelpWindow::HelpWindow(HWND owner)
    : form_({.class_name = L"TFHelp",
             .caption = L"Прогрес работы ТСД",
             .client_width = 647,
             .client_height = 125,
             .frame = common::win32::FormFrame::Borderless,
             .topmost = true,
             .owner = owner}) {
  form_.Add({ControlKind::GroupBox, L"GroupBox1", L"Конвертация данных", {0, 0, 647, 61}});
  form_.Add({ControlKind::GroupBox, L"GroupBox2", L"Передача данных", {0, 61, 647, 63}});
  // The bars lie over the groups on the window itself.
  form_.Add({ControlKind::ProgressBar, L"ProgressBar1", L"", {8, 16, 631, 35}});
  form_.Add({ControlKind::ProgressBar, L"ProgressBar2", L"", {8, 78, 630, 35}});
  SetMax(L"ProgressBar1", bar1_, 100);
  SetMax(L"ProgressBar2", bar2_, 100);
}

void HelpWindow::SetMax(const wchar_t* bar, BarScale& scale, std::int64_t max) {
  scale.SetMax(max);
  SendMessageW(form_.Control(bar), PBM_SETRANGE32, 0, scale.Max());
  UpdateWindow(form_.Control(bar));
}

void HelpWindow::SetPosition(const wchar_t* bar, const BarScale& scale, std::int64_t position) {
  SendMessageW(form_.Control(bar), PBM_SETPOS, static_cast<WPARAM>(scale.Position(position)), 0);
  // The operations keep the window thread busy: paint now, not when the loop next runs.
  UpdateWindow(form_.Control(bar));
}

void HelpWindow::SetBar1Max(std::int64_t max) { SetMax(L"ProgressBar1", bar1_, max); }
void HelpWindow::SetBar1(std::int64_t position) { SetPosition(L"ProgressBar1", bar1_, position); }
void HelpWindow::SetBar2Max(std::int64_t max) { SetMax(L"ProgressBar2", bar2_, max); }
void HelpWindow::SetBar2(std::int64_t position) { SetPosition(L"ProgressBar2", bar2_, position); }

void HelpWindow::Show() {
  form_.Show();
  SetWindowPos(form_.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace kestrel
