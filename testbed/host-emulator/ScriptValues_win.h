#pragma once
// Values as scripts write them and as the emulator prints them.
//   empty | null | i:12 | r:1.5 | b:true | s:text | s:"text with blanks"
#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace host_emulator {

// A script line cut into words; a word in double quotes keeps its blanks; inside, \" and \\ escape.
std::vector<std::string> SplitWords(const std::string& line);

// False when the word is no value.
bool ParseValue(const std::string& word, VARIANT* out);

// "I4 12", "R8 1.5", "BSTR \"text\"", "BOOL true", "EMPTY", "NULL", "VT 9".
std::string DescribeVariant(const VARIANT& v);

std::string Quote(const std::u16string& text);

}  // namespace host_emulator
