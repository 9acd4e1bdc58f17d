#pragma once
// The system's ANSI code page (CP_ACP), for the files the programs write on Windows; the portable
// code's own Windows-1251 codec stands in for it elsewhere. What the code page lacks becomes "?".
#include <string>
#include <string_view>

namespace common::win32 {

std::string EncodeAnsiCodePage(std::u16string_view text);
std::u16string DecodeAnsiCodePage(std::string_view bytes);

}  // namespace common::win32
