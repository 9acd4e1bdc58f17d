#pragma once
// The values that travel between the host and the object model, and their conversions.
// The conversions follow the OLE Automation variant rules (VariantChangeTypeEx with no flags)
// for the kinds the host hands over: empty, null, 32-bit integer, double, boolean and text.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "terminals/exchange/Error.h"
#include "terminals/exchange/NumberFormat.h"

namespace terminals {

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
  ConversionError(Reason reason, std::u16string text)
      : Error(ErrorKind::ValueRejected, std::move(text)), reason_(reason) {}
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

std::u16string KindName(const Value& v);

// How a host VARIANT becomes a Value, by its type code (VARTYPE). The shell reads the variant's
// contents and follows these rules; nothing else decides.
enum class Intake {
  Empty,            // no value
  Null,             // the null value
  Integer,          // a signed integer of 32 bits or fewer
  IntegerOrDouble,  // wider or unsigned: an integer when it fits in 32 bits, else a double
  Double,           // a floating-point number
  Boolean,
  Text,
  SystemDouble,     // currency and decimal: the system's conversion into a double
  SystemText,       // a date: the system's text of it, in the user's format
  Unconvertible,    // kept as Value::Other with the type's name
};

struct VariantRule {
  std::uint16_t vartype;
  Intake intake;
};

inline constexpr std::uint16_t kVtArray = 0x2000;
inline constexpr std::uint16_t kVtByRef = 0x4000;

// Every type with a rule of its own; any other plain type is Unconvertible.
const std::vector<VariantRule>& VariantRules();
// The rule for a type code: arrays are Unconvertible; a reference follows the type it refers to
// (the shell reads through it first).
Intake IntakeOf(std::uint16_t vartype);
// The name an unconvertible value carries into error texts: "Массив", "Объект", "Ошибка" or
// "Тип " and the code.
std::u16string UnconvertibleName(std::uint16_t vartype);

// The VARIANT type a Value goes back to the host as; Other goes back empty.
std::uint16_t OutgoingVartype(ValueKind kind);

}  // namespace terminals
