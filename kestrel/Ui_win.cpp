#include "kestrel/Ui_win.h"

#include "common/win32/window_messagebox.h"
#include "common/win32/window_text.h"
#include "kestrel/ProgressWindow_win.h"

namespace kestrel {

using common::win32::BoxKind;
using common::win32::ShowMessageBox;
using common::win32::ToWide;

void WindowsUi::Message(const std::u16string& text) { ShowMessageBox(owner_, kProgramTitle, ToWide(text), BoxKind::Plain); }

void WindowsUi::Error(const std::u16string& text) { ShowMessageBox(owner_, kProgramTitle, ToWide(text), BoxKind::Error); }

bool WindowsUi::Question(const std::u16string& text) {
  return ShowMessageBox(owner_, kProgramTitle, ToWide(text), BoxKind::Question);
}

bool WindowsUi::ErrorQuestion(const std::u16string& text) {
  return ShowMessageBox(owner_, kProgramTitle, ToWide(text), BoxKind::ErrorQuestion);
}

std::unique_ptr<ProgressWindow> WindowsUi::CreateProgressWindow() { return std::make_unique<HelpWindow>(owner_); }

}  // namespace kestrel
