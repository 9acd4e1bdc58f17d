#pragma once
// UTF-16 text between the portable code (std::u16string) and the wide Windows API (wchar_t).
#include <string>
#include <string_view>

namespace common::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

inline std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string FromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace common::win32
