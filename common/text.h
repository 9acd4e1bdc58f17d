#pragma once
// Text as the programs hold it (UTF-16) and as their files carry it (Windows-1251 without a mark,
// or a file with a byte-order mark in that mark's encoding).
#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr char kSubstituteChar = '?';

// Windows-1251, byte for byte as the system's conversion does it.
std::u16string DecodeAnsi(std::string_view bytes);
// Characters missing from the code page become kSubstituteChar.
std::string EncodeAnsi(std::u16string_view text);

std::u16string FromUtf8(std::string_view bytes);
std::string ToUtf8(std::u16string_view text);

// Decodes a file's bytes: a byte-order mark is tested in the order UTF-16 LE, UTF-16 BE, UTF-8;
// without one the bytes are Windows-1251.
std::u16string DecodeFileText(std::string_view bytes);

// Lines end at CR LF, a lone CR or a lone LF; a break after the last line adds no line.
std::vector<std::u16string> SplitLines(std::u16string_view text);

// Lines in Windows-1251, each ended by CR LF, no mark.
std::string EncodeLines(const std::vector<std::u16string>& lines);

// Blanks and control characters (code 32 and below) trimmed at both ends.
std::u16string_view TrimView(std::u16string_view text);
std::u16string Trim(std::u16string_view text);

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to);

// ASCII letters compared without case; other characters compared by their UTF-16 code, and
// Cyrillic letters А-Я/а-я and Ё/ё without case too, as the system's comparison does for names.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

std::u16string ToU16(std::string_view ascii_or_utf8);  // from UTF-8 source text
std::u16string ToU16(long long number);

}  // namespace common
