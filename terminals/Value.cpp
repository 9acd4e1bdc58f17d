#include "terminals/Value.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "common/text.h"

namespace terminals {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string Quoted(const std::u16string& s) { return u"\"" + s + u"\""; }

std::u16string Describe(const Value& v, const NumberFormat& f) {
  switch (v.Kind()) {
    case ValueKind::Empty: return u"Empty";
    case ValueKind::Null: return u"Null";
    case ValueKind::Integer: return common::ToU16(v.AsInteger());
    case ValueKind::Double: return FormatGeneralDouble(v.AsDouble(), f);
    case ValueKind::Boolean: return v.AsBoolean() ? u"True" : u"False";
    case ValueKind::Text: return Quoted(v.AsText());
    case ValueKind::Other: return v.OtherTypeName();
  }
  return {};
}

[[noreturn]] void Mismatch(const Value& v, const NumberFormat& f, std::u16string_view target) {
  throw ConversionError(ConversionError::TypeMismatch, u"Несоответствие типов: значение " + Describe(v, f) +
                                                           u" (" + KindName(v) + u") нельзя преобразовать в " +
                                                           std::u16string(target));
}

[[noreturn]] void Overflow(const Value& v, const NumberFormat& f, std::u16string_view target) {
  throw ConversionError(ConversionError::Overflow, u"Переполнение: значение " + Describe(v, f) +
                                                       u" не помещается в " + std::u16string(target));
}

constexpr std::u16string_view kToText = u"строку";
constexpr std::u16string_view kToInteger = u"целое число";
constexpr std::u16string_view kToDouble = u"число";
constexpr std::u16string_view kToBoolean = u"логическое значение";

// Round half to even, as the variant rules do; throws on values outside 32 bits.
std::int32_t RoundToInt32(double d, const Value& v, const NumberFormat& f) {
  if (std::isnan(d) || d < -2147483648.5 || d >= 2147483647.5) Overflow(v, f, kToInteger);
  double r = std::floor(d);
  const double diff = d - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return static_cast<std::int32_t>(r);
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::u16string KindName(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Empty: return u"Пусто";
    case ValueKind::Null: return u"Null";
    case ValueKind::Integer: return u"Целое";
    case ValueKind::Double: return u"Число";
    case ValueKind::Boolean: return u"Булево";
    case ValueKind::Text: return u"Строка";
    case ValueKind::Other: return v.OtherTypeName();
  }
  return {};
}

double ParseVariantNumber(std::u16string_view s, const NumberFormat& f) {
  const auto fail = [&]() -> double { Mismatch(Value::Text(std::u16string(s)), f, kToDouble); };
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  // Each of "+", "-" and "(" at most once before the digits, in any order, blanks between;
  // a minus or parentheses make the number negative.
  bool negative = false, plus_seen = false, minus_seen = false, parens = false;
  for (; i < n; ++i) {
    if (IsBlank(s[i])) continue;
    if (s[i] == u'+' && !plus_seen) {
      plus_seen = true;
    } else if (s[i] == u'-' && !minus_seen) {
      minus_seen = negative = true;
    } else if (s[i] == u'(' && !parens) {
      parens = negative = true;
    } else {
      break;
    }
  }
  const bool sign_seen = plus_seen || minus_seen;
  std::string ascii;
  int digits = 0;
  while (i < n) {
    if (IsDigit(s[i])) {
      ascii.push_back(static_cast<char>(s[i]));
      ++digits;
    } else if (digits > 0 && (s[i] == f.thousands || (f.thousands == u'\u00A0' && s[i] == u' ')) &&
               i + 1 < n && IsDigit(s[i + 1])) {
      // a group separator between digits
    } else {
      break;
    }
    ++i;
  }
  if (i < n && s[i] == f.decimal) {
    ascii.push_back('.');
    ++i;
    while (i < n && IsDigit(s[i])) {
      ascii.push_back(static_cast<char>(s[i]));
      ++digits;
      ++i;
    }
  }
  if (digits == 0) return fail();
  if (i < n && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < n && (s[j] == u'+' || s[j] == u'-')) exponent.push_back(static_cast<char>(s[j++]));
    const std::size_t first_digit = j;
    while (j < n && IsDigit(s[j])) exponent.push_back(static_cast<char>(s[j++]));
    if (j == first_digit) return fail();
    ascii += exponent;
    i = j;
  }
  if (parens) {
    if (i >= n || s[i] != u')') return fail();
    ++i;
  } else if (!sign_seen && i < n && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  while (i < n && IsBlank(s[i])) ++i;
  if (i != n) return fail();
  double d = 0;
  if (!ReadAsciiNumber(ascii, d)) return fail();
  if (std::isinf(d)) Overflow(Value::Text(std::u16string(s)), f, kToDouble);
  return negative ? -d : d;
}

std::u16string ToText(const Value& v, const NumberFormat& f) {
  switch (v.Kind()) {
    case ValueKind::Empty: return {};
    case ValueKind::Integer: return common::ToU16(v.AsInteger());
    case ValueKind::Double: return FormatGeneralDouble(v.AsDouble(), f);
    case ValueKind::Boolean: return v.AsBoolean() ? u"-1" : u"0";
    case ValueKind::Text: return v.AsText();
    case ValueKind::Null:
    case ValueKind::Other: break;
  }
  Mismatch(v, f, kToText);
}

std::int32_t ToInteger(const Value& v, const NumberFormat& f) {
  switch (v.Kind()) {
    case ValueKind::Empty: return 0;
    case ValueKind::Integer: return v.AsInteger();
    case ValueKind::Double: return RoundToInt32(v.AsDouble(), v, f);
    case ValueKind::Boolean: return v.AsBoolean() ? -1 : 0;
    case ValueKind::Text: {
      double d = 0;
      try {
        d = ParseVariantNumber(v.AsText(), f);
      } catch (const ConversionError& e) {
        if (e.Why() == ConversionError::Overflow) Overflow(v, f, kToInteger);
        Mismatch(v, f, kToInteger);
      }
      return RoundToInt32(d, v, f);
    }
    case ValueKind::Null:
    case ValueKind::Other: break;
  }
  Mismatch(v, f, kToInteger);
}

double ToDouble(const Value& v, const NumberFormat& f) {
  switch (v.Kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Integer: return v.AsInteger();
    case ValueKind::Double: return v.AsDouble();
    case ValueKind::Boolean: return v.AsBoolean() ? -1.0 : 0.0;
    case ValueKind::Text: return ParseVariantNumber(v.AsText(), f);
    case ValueKind::Null:
    case ValueKind::Other: break;
  }
  Mismatch(v, f, kToDouble);
}

bool ToBoolean(const Value& v, const NumberFormat& f) {
  switch (v.Kind()) {
    case ValueKind::Empty: return false;
    case ValueKind::Integer: return v.AsInteger() != 0;
    case ValueKind::Double: return v.AsDouble() != 0.0;
    case ValueKind::Boolean: return v.AsBoolean();
    case ValueKind::Text: {
      const std::u16string& s = v.AsText();
      if (EqualsAsciiNoCase(s, u"True")) return true;
      if (EqualsAsciiNoCase(s, u"False")) return false;
      if (s == u"#TRUE#") return true;
      if (s == u"#FALSE#") return false;
      try {
        return ParseVariantNumber(s, f) != 0.0;
      } catch (const ConversionError& e) {
        if (e.Why() == ConversionError::Overflow) Overflow(v, f, kToBoolean);
        Mismatch(v, f, kToBoolean);
      }
    }
    case ValueKind::Null:
    case ValueKind::Other: break;
  }
  Mismatch(v, f, kToBoolean);
}

namespace {

// Type codes of the OLE Automation VARIANT.
enum : std::uint16_t {
  kEmpty = 0, kNull = 1, kI2 = 2, kI4 = 3, kR4 = 4, kR8 = 5, kCy = 6, kDate = 7, kBstr = 8, kDispatch = 9,
  kError = 10, kBool = 11, kUnknown = 13, kDecimal = 14, kI1 = 16, kUi1 = 17, kUi2 = 18, kUi4 = 19, kI8 = 20,
  kUi8 = 21, kInt = 22, kUint = 23,
};

}  // namespace

const std::vector<VariantRule>& VariantRules() {
  static const std::vector<VariantRule> rules = {
      {kEmpty, Intake::Empty},
      {kNull, Intake::Null},
      {kI1, Intake::Integer},
      {kI2, Intake::Integer},
      {kI4, Intake::Integer},
      {kInt, Intake::Integer},
      {kUi1, Intake::Integer},
      {kUi2, Intake::Integer},
      {kUi4, Intake::IntegerOrDouble},
      {kUint, Intake::IntegerOrDouble},
      {kI8, Intake::IntegerOrDouble},
      {kUi8, Intake::IntegerOrDouble},
      {kR4, Intake::Double},
      {kR8, Intake::Double},
      {kBool, Intake::Boolean},
      {kBstr, Intake::Text},
      {kCy, Intake::SystemDouble},
      {kDecimal, Intake::SystemDouble},
      {kDate, Intake::SystemText},
      {kDispatch, Intake::Unconvertible},
      {kUnknown, Intake::Unconvertible},
      {kError, Intake::Unconvertible},
  };
  return rules;
}

Intake IntakeOf(std::uint16_t vartype) {
  if (vartype & kVtArray) return Intake::Unconvertible;
  vartype &= static_cast<std::uint16_t>(~kVtByRef);
  for (const VariantRule& rule : VariantRules())
    if (rule.vartype == vartype) return rule.intake;
  return Intake::Unconvertible;
}

std::u16string UnconvertibleName(std::uint16_t vartype) {
  if (vartype & kVtArray) return u"Массив";
  switch (vartype & static_cast<std::uint16_t>(~kVtByRef)) {
    case kDispatch:
    case kUnknown: return u"Объект";
    case kError: return u"Ошибка";
    default: return u"Тип " + common::ToU16(static_cast<long long>(vartype));
  }
}

std::uint16_t OutgoingVartype(ValueKind kind) {
  switch (kind) {
    case ValueKind::Empty:
    case ValueKind::Other: return kEmpty;
    case ValueKind::Null: return kNull;
    case ValueKind::Integer: return kI4;
    case ValueKind::Double: return kR8;
    case ValueKind::Boolean: return kBool;
    case ValueKind::Text: return kBstr;
  }
  return kEmpty;
}

}  // namespace terminals
