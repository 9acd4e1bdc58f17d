// The value conversions between text, numbers and dates on any input: the host's variant rules
// (text, integer, double, boolean) under two number formats, and the date and decimal rules of
// the conversion. Refusals are typed errors; what converts converts back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/text.h"
#include "kestrel/conversion/Values.h"
#include "terminals/Value.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using terminals::ConversionError;
using terminals::NumberFormat;
using terminals::Value;

constexpr NumberFormat kRussian{u',', u'\u00A0'};
constexpr NumberFormat kEnglish{u'.', u','};

template <class F>
void Refusable(F convert) {
  try {
    convert();
  } catch (const ConversionError& e) {
    FUZZ_CHECK(e.Why() == ConversionError::TypeMismatch || e.Why() == ConversionError::Overflow);
  }
}

void AllConversions(const Value& v, const NumberFormat& f) {
  Refusable([&] { terminals::ToText(v, f); });
  Refusable([&] { terminals::ToInteger(v, f); });
  Refusable([&] { terminals::ToDouble(v, f); });
  Refusable([&] { terminals::ToBoolean(v, f); });
}

// The largest magnitude whose 15-digit text stays within a double; above it the text rounds up
// to 1,79769313486232E+308, past the largest double, and reading it back overflows, as the
// variant rules do.
constexpr double kLargestRoundTrip = 1.79769313486231E+308;

// A number the host hands over comes back from its own text.
void NumberRoundTrip(double d, const NumberFormat& f) {
  if (!std::isfinite(d)) return;
  const std::u16string text = terminals::ToText(Value::Double(d), f);
  double back = 0;
  try {
    back = terminals::ToDouble(Value::Text(text), f);
  } catch (const ConversionError& e) {
    FUZZ_CHECK(e.Why() == ConversionError::Overflow && std::fabs(d) > kLargestRoundTrip);
    return;
  }
  FUZZ_CHECK(d == 0 ? back == 0 : std::fabs(back / d - 1) < 1e-14);
  if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::floor(d))
    FUZZ_CHECK(terminals::ToInteger(Value::Text(text), f) == static_cast<std::int32_t>(d));
}

void Dates(const std::u16string& text) {
  namespace conv = kestrel::conversion;
  if (const auto t = conv::ParseRegionalDateTime(text)) {
    const std::u16string stored = conv::FormatStoredDateTime(*t);
    const auto back = conv::ParseStoredDateTime(stored);
    FUZZ_CHECK(back && back->year == t->year && back->month == t->month && back->day == t->day &&
               back->hour == t->hour && back->minute == t->minute && back->second == t->second);
    FUZZ_CHECK(std::isfinite(conv::ToOleDate(*t)));
  }
  if (const auto d = conv::ParseDecimal(text)) {
    FUZZ_CHECK(d->integer_digits.empty() || d->integer_digits.front() != '0');
    FUZZ_CHECK(d->fraction_digits.empty() || d->fraction_digits.back() != '0');
    if (const auto whole = d->ToInt64()) FUZZ_CHECK(d->IsWhole());
    d->ToDouble();
    if (d->Digits().size() <= conv::kMaxDecimalDigits) d->ToDecimal96();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t kind = data[0] % 4;
  ++data;
  --size;
  const std::u16string text = common::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  switch (kind) {
    case 0:  // text, as the host's scripts type it
      for (const NumberFormat& f : {kRussian, kEnglish}) {
        AllConversions(Value::Text(text), f);
        double parsed = 0;
        if (terminals::TryParseLocaleFloat(text, f, parsed)) NumberRoundTrip(parsed, f);
        try {
          NumberRoundTrip(terminals::ParseVariantNumber(text, f), f);
        } catch (const ConversionError&) {
        }
      }
      Dates(text);
      break;
    case 1: {  // a double's bits
      double d = 0;
      if (size < sizeof d) return 0;
      std::memcpy(&d, data, sizeof d);
      for (const NumberFormat& f : {kRussian, kEnglish}) {
        AllConversions(Value::Double(d), f);
        NumberRoundTrip(d, f);
      }
      break;
    }
    case 2: {  // an integer's bits
      std::int32_t i = 0;
      if (size < sizeof i) return 0;
      std::memcpy(&i, data, sizeof i);
      for (const NumberFormat& f : {kRussian, kEnglish}) {
        FUZZ_CHECK(terminals::ToInteger(Value::Text(terminals::ToText(Value::Integer(i), f)), f) == i);
        AllConversions(Value::Integer(i), f);
      }
      break;
    }
    default:  // the other kinds
      for (const Value& v : {Value(), Value::Null(), Value::Boolean(size % 2 != 0), Value::Other(text)})
        AllConversions(v, kRussian);
      break;
  }
  return 0;
}
