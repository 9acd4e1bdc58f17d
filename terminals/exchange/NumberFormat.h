#pragma once
// The user's number format and the reading of numbers written in it.
#include <string>
#include <string_view>

namespace terminals {

// What separates the decimals and groups the thousands.
struct NumberFormat {
  char16_t decimal = u',';
  char16_t thousands = u'\u00A0';
};

// A floating-point number as the user types it: blanks around it, a sign, digits with the
// decimal separator, an exponent; nothing else. False when the text is no such number.
bool TryParseLocaleFloat(std::u16string_view text, const NumberFormat& f, double& out);

// The shortest general text of a double with up to 15 significant digits ("2000", "1,5").
std::u16string FormatGeneralDouble(double v, const NumberFormat& f);

// Digits, a decimal point and an exponent gathered into ASCII, read by the C rules; a value
// beyond the range reads as infinity.
bool ReadAsciiNumber(const std::string& ascii, double& out);

}  // namespace terminals
