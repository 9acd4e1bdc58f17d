#pragma once
// Paths that the system hands out into a caller's buffer, read whole: the buffer grows until the
// answer fits, so that a long path is never used cut short. Nothing when the system fails.
#include <windows.h>

#include <optional>
#include <string>

namespace common::win32 {

// The full file name of a module (nullptr: the running program).
std::optional<std::wstring> ModuleFileName(HMODULE module);
// The long and the short (8.3) form of an existing path.
std::optional<std::wstring> LongPathOf(const std::wstring& path);
std::optional<std::wstring> ShortPathOf(const std::wstring& path);

// The module that holds this code: the executable or the DLL it is linked into.
HMODULE ThisModule();

}  // namespace common::win32
