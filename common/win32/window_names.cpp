#include "common/win32/window_names.h"

namespace common::win32 {

GlobalAtom::GlobalAtom(std::wstring_view text) { atom_ = GlobalAddAtomW(std::wstring(text).c_str()); }

GlobalAtom::~GlobalAtom() {
  if (atom_) GlobalDeleteAtom(atom_);
}

void SetControlName(HWND window, const GlobalAtom& name) {
  SetPropW(window, kControlNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(name.get())));
}

std::wstring ControlName(HWND window) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(window, kControlNameProperty)));
  if (!atom) return {};
  wchar_t buffer[256];
  const UINT length = GlobalGetAtomNameW(atom, buffer, 256);
  return std::wstring(buffer, length);
}

namespace {
struct Search {
  std::wstring_view name;
  HWND found = nullptr;
};

BOOL CALLBACK MatchName(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (ControlName(window) != search->name) return TRUE;
  search->found = window;
  return FALSE;
}
}  // namespace

HWND FindControlByName(HWND root, std::wstring_view name) {
  Search search{name};
  EnumChildWindows(root, MatchName, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace common::win32
