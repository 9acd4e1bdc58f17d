#pragma once
// The values that travel between the host and the object model, and their conversions.
// The conversions follow the OLE Automation variant rules (VariantChangeTypeEx with no flags)
// for the kinds the host hands over: empty, null, 32-bit integer, double, boolean and text.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "terminals/Error.h"

namespace terminals {

// The user's number format: what separates the decimals and groups the thousands.
struct NumberFormat {
  char16_t decimal = u',';
  char16_t thousands = u'\u00A0';
};

enum class ValueKind { Empty, Null, Integer, Double, Boolean, Text, Other };

class Value {
 public:
  Value() = default;  // empty
  static Value Null() { return Value(NullTag{}); }
  static Value Integer(std::int32_t v) { return Value(v); }
  static Value Double(double v) { return Value(v); }
  static Value Boolean(bool v) { return Value(v); }
  static Value Text(std::u16string v) { return Value(std::move(v)); }
  // A host value of a kind the object model does not convert (an object, an array ...).
  static Value Other(std::u16string type_name) { return Value(OtherTag{std::move(type_name)}); }

  ValueKind Kind() const { return static_cast<ValueKind>(data_.index()); }
  std::int32_t AsInteger() const { return std::get<std::int32_t>(data_); }
  double AsDouble() const { return std::get<double>(data_); }
  bool AsBoolean() const { return std::get<bool>(data_); }
  const std::u16string& AsText() const { return std::get<std::u16string>(data_); }
  // The text itself, handed over without a copy.
  std::u16string TakeText() && { return std::move(std::get<std::u16string>(data_)); }
  const std::u16string& OtherTypeName() const { return std::get<OtherTag>(data_).type_name; }

  bool operator==(const Value&) const = default;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct OtherTag {
    std::u16string type_name;
    bool operator==(const OtherTag&) const = default;
  };
  using Data = std::variant<std::monostate, NullTag, std::int32_t, double, bool, std::u16string, OtherTag>;
  template <class T>
  explicit Value(T v) : data_(std::move(v)) {}
  Data data_;
};

// A conversion that the variant rules refuse: a type mismatch or a number out of range.
class ConversionError : public Error {
 public:
  enum Reason { TypeMismatch, Overflow };
  ConversionError(Reason reason, std::u16string text) : Error(std::move(text)), reason_(reason) {}
  Reason Why() const { return reason_; }

 private:
  Reason reason_;
};

std::u16string ToText(const Value& v, const NumberFormat& f);
std::int32_t ToInteger(const Value& v, const NumberFormat& f);
double ToDouble(const Value& v, const NumberFormat& f);
bool ToBoolean(const Value& v, const NumberFormat& f);

// A number written as text by the variant rules: blanks around it, a sign before or after,
// digits grouped by the thousands separator, the decimal separator, an exponent, &H / &O.
// Throws ConversionError.
double ParseVariantNumber(std::u16string_view text, const NumberFormat& f);

// A floating-point number as the user types it: blanks around it, a sign, digits with the
// decimal separator, an exponent; nothing else. Empty when the text is no such number.
bool TryParseLocaleFloat(std::u16string_view text, const NumberFormat& f, double& out);

// The shortest general text of a double with up to 15 significant digits ("2000", "1,5").
std::u16string FormatGeneralDouble(double v, const NumberFormat& f);

std::u16string KindName(const Value& v);

}  // namespace terminals
