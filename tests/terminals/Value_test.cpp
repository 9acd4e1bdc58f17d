#include "terminals/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/text.h"

namespace terminals {
namespace {

const NumberFormat kRussian{u',', u'\u00A0'};
const NumberFormat kEnglish{u'.', u','};

using R = ConversionError::Reason;

struct IntegerCase {
  Value in;
  std::optional<std::int32_t> out;  // nothing: the conversion fails
  R reason = R::TypeMismatch;
};

TEST(ValueConversion, ToIntegerFollowsTheVariantRules) {
  const IntegerCase cases[] = {
      {Value(), 0},
      {Value::Null(), std::nullopt},
      {Value::Integer(-7), -7},
      {Value::Boolean(true), -1},
      {Value::Boolean(false), 0},
      {Value::Double(2.5), 2},  // half to even
      {Value::Double(3.5), 4},
      {Value::Double(-2.5), -2},
      {Value::Double(2147483647.4), 2147483647},
      {Value::Double(2147483647.5), std::nullopt, R::Overflow},
      {Value::Double(-2147483648.5), -2147483647 - 1},
      {Value::Double(-2147483648.6), std::nullopt, R::Overflow},
      {Value::Text(u"12"), 12},
      {Value::Text(u"  12  "), 12},
      {Value::Text(u"\t-12"), -12},
      {Value::Text(u"+12"), 12},
      {Value::Text(u"- 12"), -12},
      {Value::Text(u"12-"), -12},
      {Value::Text(u"+-12"), -12},
      {Value::Text(u"--12"), std::nullopt},
      {Value::Text(u"(5)"), -5},
      {Value::Text(u"(5"), std::nullopt},
      {Value::Text(u"1,5"), 2},
      {Value::Text(u"2,5"), 2},
      {Value::Text(u",5"), 0},
      {Value::Text(u"1.5"), std::nullopt},
      {Value::Text(u"1\u00A0000"), 1000},
      {Value::Text(u"1e3"), 1000},
      {Value::Text(u"2147483648"), std::nullopt, R::Overflow},
      {Value::Text(u"-2147483648"), -2147483647 - 1},
      {Value::Text(u""), std::nullopt},
      {Value::Text(u"   "), std::nullopt},
      {Value::Text(u"abc"), std::nullopt},
      {Value::Text(u"12abc"), std::nullopt},
      {Value::Text(u"True"), std::nullopt},
      {Value::Other(u"Объект"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(common::ToUtf8(KindName(c.in)) + " " +
                 (c.in.Kind() == ValueKind::Text ? common::ToUtf8(c.in.AsText()) : std::string()));
    if (c.out) {
      EXPECT_EQ(ToInteger(c.in, kRussian), *c.out);
    } else {
      try {
        ToInteger(c.in, kRussian);
        ADD_FAILURE() << "converted";
      } catch (const ConversionError& e) {
        EXPECT_EQ(e.Why(), c.reason);
        EXPECT_FALSE(e.Text().empty());
      }
    }
  }
}

TEST(ValueConversion, DecimalSeparatorFollowsTheUserFormat) {
  EXPECT_DOUBLE_EQ(ToDouble(Value::Text(u"100,50"), kRussian), 100.5);
  EXPECT_THROW(ToDouble(Value::Text(u"100.50"), kRussian), ConversionError);
  EXPECT_DOUBLE_EQ(ToDouble(Value::Text(u"100.50"), kEnglish), 100.5);
  EXPECT_DOUBLE_EQ(ToDouble(Value::Text(u"1,000.5"), kEnglish), 1000.5);
  EXPECT_EQ(ToText(Value::Double(1.5), kRussian), u"1,5");
  EXPECT_EQ(ToText(Value::Double(1.5), kEnglish), u"1.5");
}

TEST(ValueConversion, ToTextFollowsTheVariantRules) {
  const std::pair<Value, std::u16string> cases[] = {
      {Value(), u""},
      {Value::Integer(-42), u"-42"},
      {Value::Double(2000), u"2000"},
      {Value::Double(0.1), u"0,1"},
      {Value::Double(-0.0), u"0"},
      {Value::Double(1.0 / 3), u"0,333333333333333"},
      {Value::Double(1e20), u"1E+20"},
      {Value::Double(1.5e-7), u"1,5E-07"},
      {Value::Boolean(true), u"-1"},
      {Value::Boolean(false), u"0"},
      {Value::Text(u"Товары"), u"Товары"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ToText(in, kRussian), out) << common::ToUtf8(out);
  EXPECT_THROW(ToText(Value::Null(), kRussian), ConversionError);
  EXPECT_THROW(ToText(Value::Other(u"Объект"), kRussian), ConversionError);
}

TEST(ValueConversion, ToBooleanFollowsTheVariantRules) {
  const std::pair<Value, bool> cases[] = {
      {Value(), false},           {Value::Integer(0), false},    {Value::Integer(5), true},
      {Value::Double(0.0), false}, {Value::Double(0.5), true},    {Value::Text(u"true"), true},
      {Value::Text(u"FALSE"), false}, {Value::Text(u"#TRUE#"), true}, {Value::Text(u"0"), false},
      {Value::Text(u"0,0"), false}, {Value::Text(u" 1 "), true},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ToBoolean(in, kRussian), out);
  for (const Value& bad : {Value::Null(), Value::Text(u""), Value::Text(u"Да"), Value::Text(u"#true#")})
    EXPECT_THROW(ToBoolean(bad, kRussian), ConversionError);
  try {
    ToBoolean(Value::Text(u"1e400"), kRussian);
    ADD_FAILURE();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.Why(), ConversionError::Overflow);
  }
}

TEST(ValueConversion, LocaleFloatAcceptsOnlyPlainNumbers) {
  double d = 0;
  EXPECT_TRUE(TryParseLocaleFloat(u" 100,50 ", kRussian, d));
  EXPECT_DOUBLE_EQ(d, 100.5);
  EXPECT_TRUE(TryParseLocaleFloat(u"-1,5E2", kRussian, d));
  EXPECT_DOUBLE_EQ(d, -150);
  for (const char16_t* bad : {u"", u"abc", u"1.5", u"1\u00A0000", u"1e", u"12-", u"1,5,5"})
    EXPECT_FALSE(TryParseLocaleFloat(bad, kRussian, d)) << common::ToUtf8(bad);
}

TEST(ValueConversion, GeneralDoubleIsShortest) {
  EXPECT_EQ(FormatGeneralDouble(2000, kRussian), u"2000");
  EXPECT_EQ(FormatGeneralDouble(1, kRussian), u"1");
  EXPECT_EQ(FormatGeneralDouble(1.5, kRussian), u"1,5");
}

// How host VARIANTs of each type enter the object model (type codes as OLE Automation numbers them).
TEST(VariantRules, IntakeByType) {
  const struct {
    std::uint16_t vartype;
    Intake intake;
  } cases[] = {
      {0, Intake::Empty},           {1, Intake::Null},
      {2, Intake::Integer},         {3, Intake::Integer},        // VT_I2, VT_I4
      {16, Intake::Integer},        {17, Intake::Integer},       // VT_I1, VT_UI1
      {18, Intake::Integer},        {22, Intake::Integer},       // VT_UI2, VT_INT
      {19, Intake::IntegerOrDouble}, {23, Intake::IntegerOrDouble},  // VT_UI4, VT_UINT
      {20, Intake::IntegerOrDouble}, {21, Intake::IntegerOrDouble},  // VT_I8, VT_UI8
      {4, Intake::Double},          {5, Intake::Double},         // VT_R4, VT_R8
      {6, Intake::SystemDouble},    {14, Intake::SystemDouble},  // VT_CY, VT_DECIMAL
      {7, Intake::SystemText},                                   // VT_DATE
      {11, Intake::Boolean},        {8, Intake::Text},
      {9, Intake::Unconvertible},   {13, Intake::Unconvertible}, {10, Intake::Unconvertible},
      {12, Intake::Unconvertible},  {36, Intake::Unconvertible},  // VT_VARIANT alone, VT_RECORD
      {0x4003, Intake::Integer},    {0x4008, Intake::Text},      // references follow their type
      {0x2003, Intake::Unconvertible}, {0x600C, Intake::Unconvertible},  // arrays, also by reference
  };
  for (const auto& c : cases) EXPECT_EQ(IntakeOf(c.vartype), c.intake) << c.vartype;
  for (const VariantRule& rule : VariantRules())
    EXPECT_EQ(std::count_if(VariantRules().begin(), VariantRules().end(),
                            [&](const VariantRule& r) { return r.vartype == rule.vartype; }),
              1)
        << rule.vartype;
}

TEST(VariantRules, NamesOfUnconvertibleValues) {
  EXPECT_EQ(UnconvertibleName(0x2003), u"Массив");
  EXPECT_EQ(UnconvertibleName(0x200C), u"Массив");
  EXPECT_EQ(UnconvertibleName(9), u"Объект");
  EXPECT_EQ(UnconvertibleName(13), u"Объект");
  EXPECT_EQ(UnconvertibleName(0x4009), u"Объект");
  EXPECT_EQ(UnconvertibleName(10), u"Ошибка");
  EXPECT_EQ(UnconvertibleName(36), u"Тип 36");
}

TEST(VariantRules, OutgoingTypes) {
  EXPECT_EQ(OutgoingVartype(ValueKind::Empty), 0);
  EXPECT_EQ(OutgoingVartype(ValueKind::Other), 0);  // nothing of it reaches the host
  EXPECT_EQ(OutgoingVartype(ValueKind::Null), 1);
  EXPECT_EQ(OutgoingVartype(ValueKind::Integer), 3);
  EXPECT_EQ(OutgoingVartype(ValueKind::Double), 5);
  EXPECT_EQ(OutgoingVartype(ValueKind::Boolean), 11);
  EXPECT_EQ(OutgoingVartype(ValueKind::Text), 8);
}

}  // namespace
}  // namespace terminals
