#pragma once
// The system's ANSI code page (CP_ACP), for the files the programs write on Windows; the portable
// code's own Windows-1251 codec stands in for it elsewhere. What the code page lacks becomes "?".
#include <string>
#include <string_view>

namespace common::win32 {

std::string EncodeAnsiCodePage(std::u16string_view text);
// The same for a given code page. Where the code page refuses a substitute character (UTF-8,
// UTF-7 and a few others), the system's own replacement is used instead of failing.
std::string EncodeCodePage(unsigned code_page, std::u16string_view text);
std::u16string DecodeAnsiCodePage(std::string_view bytes);

}  // namespace common::win32
