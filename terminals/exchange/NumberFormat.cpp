#include "terminals/exchange/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/text.h"

namespace terminals {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool ReadAsciiNumber(const std::string& ascii, double& out) {
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), out);
  if (ec == std::errc::result_out_of_range) {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  return ec == std::errc() && end == ascii.data() + ascii.size();
}

bool TryParseLocaleFloat(std::u16string_view text, const NumberFormat& f, double& out) {
  const std::u16string_view s = common::TrimView(text);
  std::size_t i = 0;
  std::string ascii;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii.push_back(static_cast<char>(s[i++]));
  int digits = 0;
  while (i < s.size() && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), ++digits;
  if (i < s.size() && s[i] == f.decimal) {
    ascii.push_back('.');
    ++i;
    while (i < s.size() && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii.push_back(static_cast<char>(s[i++]));
    const std::size_t first = i;
    while (i < s.size() && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++]));
    if (i == first) return false;
  }
  if (i != s.size()) return false;
  if (ascii[0] == '+') ascii.erase(0, 1);
  double d = 0;
  if (!ReadAsciiNumber(ascii, d) || std::isinf(d)) return false;
  out = d;
  return true;
}

std::u16string FormatGeneralDouble(double v, const NumberFormat& f) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::u16string out;
  for (const char* p = buf; *p; ++p) out.push_back(*p == '.' ? f.decimal : static_cast<char16_t>(*p));
  if (out.size() >= 2 && out[0] == u'-' && out.find_first_not_of(std::u16string(u"0") + f.decimal, 1) == std::u16string::npos)
    out.erase(0, 1);  // no negative zero
  return out;
}

}  // namespace terminals
