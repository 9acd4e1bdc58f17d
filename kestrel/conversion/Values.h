#pragma once
// The value rules shared by both database engines: what counts as a decimal number, and how
// document dates are read (Russian regional format) and stored ("yyyy-MM-dd HH:mm:ss").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/datetime.h"

namespace kestrel::conversion {

// A decimal as the OLE DECIMAL type holds it: a 96-bit magnitude, a scale and a sign.
struct Decimal96 {
  std::uint32_t hi = 0;
  std::uint64_t lo = 0;
  std::uint8_t scale = 0;
  bool negative = false;
};

// A plain decimal: optional sign, digits, optional "." and digits; no blanks, no exponent, no
// grouping. Leading zeros of the integer part and trailing zeros of the fraction are dropped.
struct Decimal {
  bool negative = false;
  std::string integer_digits;   // "" for zero
  std::string fraction_digits;  // "" when the value is whole

  bool IsWhole() const { return fraction_digits.empty(); }
  std::optional<std::int64_t> ToInt64() const;  // whole values that fit
  double ToDouble() const;                       // correctly rounded
  // The unscaled magnitude (integer digits then fraction digits) and its scale.
  std::string Digits() const { return integer_digits + fraction_digits; }
  int Scale() const { return static_cast<int>(fraction_digits.size()); }
  Decimal96 ToDecimal96() const;
};

// At most 28 significant digits, the widest number either engine takes exactly.
inline constexpr std::size_t kMaxDecimalDigits = 28;

std::optional<Decimal> ParseDecimal(std::u16string_view text);

// The message of a number value that cannot be bound; it is never the integrity text.
std::u16string NotANumberMessage(std::u16string_view column, std::u16string_view value);

// "dd.MM.yyyy" (day and month of one or two digits, year of four or two), optionally followed by
// blanks and "H:mm" or "H:mm:ss"; blanks around the whole are ignored. Two-digit years 00-49
// are 2000-2049, 50-99 are 1950-1999.
std::optional<common::LocalDateTime> ParseRegionalDateTime(std::u16string_view text);

// The message of a document date that does not parse.
std::u16string NotADateMessage(std::u16string_view value);

std::u16string FormatStoredDateTime(const common::LocalDateTime& t);  // "yyyy-MM-dd HH:mm:ss"
std::optional<common::LocalDateTime> ParseStoredDateTime(std::u16string_view text);

// Days since 1899-12-30 with the time as a fraction, as the OLE date type counts them.
double ToOleDate(const common::LocalDateTime& t);

}  // namespace kestrel::conversion
