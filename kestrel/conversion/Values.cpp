#include "kestrel/conversion/Values.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "common/text.h"

namespace kestrel::conversion {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

bool IsValid(const common::LocalDateTime& t) {
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Reads min..max digits at pos; returns -1 when there are too few or too many.
int ReadNumber(std::u16string_view s, std::size_t& pos, std::size_t min_digits, std::size_t max_digits) {
  std::size_t n = 0;
  int value = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) {
    if (++n > max_digits) return -1;
    value = value * 10 + (s[pos + n - 1] - u'0');
  }
  if (n < min_digits) return -1;
  pos += n;
  return value;
}

bool Expect(std::u16string_view s, std::size_t& pos, char16_t c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Days from 0001-01-01 to the given date (proleptic Gregorian).
long long DayNumber(int y, int m, int d) {
  const int a = (14 - m) / 12;
  const long long yy = y + 4800 - a;
  const int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;  // Julian day
}

}  // namespace

std::optional<std::int64_t> Decimal::ToInt64() const {
  if (!IsWhole()) return std::nullopt;
  std::int64_t value = 0;
  const std::string text = (negative ? "-" : "") + (integer_digits.empty() ? std::string("0") : integer_digits);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

double Decimal::ToDouble() const {
  std::string text = negative ? "-" : "";
  text += integer_digits.empty() ? "0" : integer_digits;
  if (!fraction_digits.empty()) text += "." + fraction_digits;
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

Decimal96 Decimal::ToDecimal96() const {
  // Three 32-bit limbs, least significant first; at most 28 digits always fit in 96 bits.
  std::uint32_t limb[3] = {0, 0, 0};
  for (char digit : Digits()) {
    std::uint64_t carry = static_cast<std::uint64_t>(digit - '0');
    for (auto& l : limb) {
      const std::uint64_t v = static_cast<std::uint64_t>(l) * 10 + carry;
      l = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
  }
  Decimal96 d;
  d.lo = (static_cast<std::uint64_t>(limb[1]) << 32) | limb[0];
  d.hi = limb[2];
  d.scale = static_cast<std::uint8_t>(Scale());
  d.negative = negative;
  return d;
}

std::optional<Decimal> ParseDecimal(std::u16string_view text) {
  Decimal d;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) d.negative = text[pos++] == u'-';
  std::size_t digits = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits)
    if (!(d.integer_digits.empty() && text[pos] == u'0')) d.integer_digits.push_back(static_cast<char>(text[pos]));
  if (pos < text.size() && text[pos] == u'.') {
    for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits)
      d.fraction_digits.push_back(static_cast<char>(text[pos]));
  }
  if (pos != text.size() || digits == 0) return std::nullopt;
  while (!d.fraction_digits.empty() && d.fraction_digits.back() == '0') d.fraction_digits.pop_back();
  if (d.integer_digits.size() + d.fraction_digits.size() > kMaxDecimalDigits) return std::nullopt;
  if (d.integer_digits.empty() && d.fraction_digits.empty()) d.negative = false;  // no "-0"
  return d;
}

std::u16string NotANumberMessage(std::u16string_view column, std::u16string_view value) {
  std::u16string text(u"Значение \"");
  text.append(value).append(u"\" столбца ").append(column).append(u" не является десятичным числом");
  return text;
}

std::optional<common::LocalDateTime> ParseRegionalDateTime(std::u16string_view text) {
  const std::u16string_view s = common::TrimView(text);
  std::size_t pos = 0;
  common::LocalDateTime t;
  t.day = ReadNumber(s, pos, 1, 2);
  if (t.day < 0 || !Expect(s, pos, u'.')) return std::nullopt;
  t.month = ReadNumber(s, pos, 1, 2);
  if (t.month < 0 || !Expect(s, pos, u'.')) return std::nullopt;
  const std::size_t year_start = pos;
  t.year = ReadNumber(s, pos, 2, 4);
  if (t.year < 0 || pos - year_start == 3) return std::nullopt;
  if (pos - year_start == 2) t.year += t.year < 50 ? 2000 : 1900;
  if (pos < s.size()) {
    std::size_t blanks = pos;
    while (pos < s.size() && s[pos] == u' ') ++pos;
    if (pos == blanks) return std::nullopt;
    t.hour = ReadNumber(s, pos, 1, 2);
    if (t.hour < 0 || !Expect(s, pos, u':')) return std::nullopt;
    t.minute = ReadNumber(s, pos, 2, 2);
    if (t.minute < 0) return std::nullopt;
    if (pos < s.size()) {
      if (!Expect(s, pos, u':')) return std::nullopt;
      t.second = ReadNumber(s, pos, 2, 2);
      if (t.second < 0) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
  }
  if (!IsValid(t)) return std::nullopt;
  return t;
}

std::u16string NotADateMessage(std::u16string_view value) {
  std::u16string text(u"\"");
  text.append(value).append(u"\" не является правильной датой и временем");
  return text;
}

std::u16string FormatStoredDateTime(const common::LocalDateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return common::ToU16(buf);
}

std::optional<common::LocalDateTime> ParseStoredDateTime(std::u16string_view s) {
  std::size_t pos = 0;
  common::LocalDateTime t;
  t.year = ReadNumber(s, pos, 4, 4);
  if (t.year < 0 || !Expect(s, pos, u'-')) return std::nullopt;
  t.month = ReadNumber(s, pos, 2, 2);
  if (t.month < 0 || !Expect(s, pos, u'-')) return std::nullopt;
  t.day = ReadNumber(s, pos, 2, 2);
  if (t.day < 0 || !Expect(s, pos, u' ')) return std::nullopt;
  t.hour = ReadNumber(s, pos, 2, 2);
  if (t.hour < 0 || !Expect(s, pos, u':')) return std::nullopt;
  t.minute = ReadNumber(s, pos, 2, 2);
  if (t.minute < 0 || !Expect(s, pos, u':')) return std::nullopt;
  t.second = ReadNumber(s, pos, 2, 2);
  if (t.second < 0 || pos != s.size() || !IsValid(t)) return std::nullopt;
  return t;
}

double ToOleDate(const common::LocalDateTime& t) {
  const long long days = DayNumber(t.year, t.month, t.day) - DayNumber(1899, 12, 30);
  const double fraction = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
  // Before 1899-12-30 the OLE date keeps the time fraction positive: -1.25 is 1899-12-29 06:00.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace kestrel::conversion
