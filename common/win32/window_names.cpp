#include "common/win32/window_names.h"

#include <string>

namespace common::win32 {

GlobalAtom::GlobalAtom(std::wstring_view text) { atom_ = GlobalAddAtomW(std::wstring(text).c_str()); }

GlobalAtom::~GlobalAtom() {
  if (atom_) GlobalDeleteAtom(atom_);
}

void SetControlName(HWND window, const GlobalAtom& name) {
  SetPropW(window, kControlNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(name.get())));
}

}  // namespace common::win32
