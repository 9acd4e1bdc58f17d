#pragma once
// Reading one text value of the registry, with the key's handle owned for the time of the read.
#include <windows.h>

#include <optional>
#include <string>

namespace common::win32 {

// The REG_SZ value `value` of `root`\`subkey`, opened for reading only in the view `view`
// (KEY_WOW64_32KEY, KEY_WOW64_64KEY, or 0 for the process's own), cut at its first NUL. Nothing
// when the key or the value is missing, holds another type or cannot be read.
std::optional<std::wstring> ReadRegistryText(HKEY root, const wchar_t* subkey, const wchar_t* value, REGSAM view);

}  // namespace common::win32
