#pragma once
// Modal message boxes with the system's own dialog.
#include <windows.h>

#include <string_view>

namespace common::win32 {

enum class BoxKind {
  Plain,          // OK, no icon
  Information,    // OK, information icon
  Error,          // OK, error icon
  Question,       // Yes and No, question icon
  ErrorQuestion,  // Yes and No, error icon
};

// True for OK or Yes; false for No or when the box is closed otherwise.
bool ShowMessageBox(HWND owner, std::wstring_view title, std::wstring_view text, BoxKind kind);

}  // namespace common::win32
