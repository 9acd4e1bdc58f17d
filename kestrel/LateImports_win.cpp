// Keeps the late-import thunks of the common controls (kestrel/CMakeLists.txt) in the program.
// The linker drops the thunk of a late import that only its own pointer slot names (a call
// through a dllimport declaration), and the slot is then left 0: naming each function here, as
// a plain function, keeps its thunk.
#include <windows.h>

extern "C" {
BOOL WINAPI InitCommonControlsEx(const void* init);
BOOL WINAPI SetWindowSubclass(HWND window, void* procedure, UINT_PTR id, DWORD_PTR data);
BOOL WINAPI RemoveWindowSubclass(HWND window, void* procedure, UINT_PTR id);
LRESULT WINAPI DefSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
}

namespace {
[[gnu::used]] void* const kLateImports[] = {
    reinterpret_cast<void*>(&InitCommonControlsEx),
    reinterpret_cast<void*>(&SetWindowSubclass),
    reinterpret_cast<void*>(&RemoveWindowSubclass),
    reinterpret_cast<void*>(&DefSubclassProc),
};
}  // namespace
