#pragma once
// Every control made by the window layer carries its name (clearChB, Button1, ...) as a window
// property holding a global atom, so that tests in another process can find controls by name.
#include <windows.h>

#include <string_view>

namespace common::win32 {

inline constexpr wchar_t kControlNameProperty[] = L"ControlName";

// Owns one reference to a global atom.
class GlobalAtom {
 public:
  explicit GlobalAtom(std::wstring_view text);
  ~GlobalAtom();
  GlobalAtom(const GlobalAtom&) = delete;
  GlobalAtom& operator=(const GlobalAtom&) = delete;
  ATOM get() const { return atom_; }

 private:
  ATOM atom_ = 0;
};

// The caller keeps the atom alive as long as the window exists. A reader in any process takes
// the atom from the property and its text from GlobalGetAtomName.
void SetControlName(HWND window, const GlobalAtom& name);

}  // namespace common::win32
