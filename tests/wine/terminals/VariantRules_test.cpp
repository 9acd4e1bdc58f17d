// The portable value conversions against the system's own VariantChangeTypeEx, on one table of
// values, under the user's locale (Russian in the test prefix: decimal comma).
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"
#include "terminals/com/HostValues_win.h"
#include "terminals/exchange/NumberFormat_win.h"
#include "terminals/Value.h"

namespace terminals {
namespace {

using common::win32::FromBstr;
using common::win32::Variant;

std::vector<Variant> Table() {
  std::vector<Variant> values;
  for (const char16_t* text :
       {u"12", u" 12", u"12 ", u"\t12\t", u"+12", u"-12", u"- 12", u"12-", u"+-12", u"1,5", u"2,5", u"3,5",
        u"-2,5", u"1.5", u"1.000", u"1\u00A0000", u"1 000", u",5", u"5,", u"1e3", u"1E3", u"1,5e2", u"1e", u"abc",
        u"12abc", u"", u"   ", u"2147483647", u"2147483648", u"-2147483648", u"-2147483649", u"2147483647,4", u"-+12", u"+ -12", u"--12", u"(5)", u"(-5)", u"- (5)", u"(5", u"5)", u"((5))",
        u"2147483647,5", u"True", u"false", u"TRUE ", u"#TRUE#", u"0,0", u"-0", u"0", u"00012", u"1e400"})
    values.push_back(Variant::Text(text));
  for (LONG i : {0L, -1L, 5L, 2147483647L}) values.push_back(Variant::Int(i));
  for (double d : {0.0, 0.5, 1.5, 2.5, -2.5, 0.1, -0.0, 1.0 / 3, 2147483647.5, 2147483647.49, -2147483648.5,
                   -2147483648.51, 100.0, 1234.5678, 99999999999999.9})
    values.push_back(Variant::Double(d));
  values.push_back(Variant::Boolean(true));
  values.push_back(Variant::Boolean(false));
  values.push_back(Variant());
  Variant null;
  V_VT(null.Get()) = VT_NULL;
  values.push_back(null);
  return values;
}

std::string Show(const Variant& v) {
  const VARIANT& x = *v.Get();
  switch (V_VT(&x)) {
    case VT_BSTR: return "BSTR \"" + common::ToUtf8(FromBstr(V_BSTR(&x))) + "\"";
    case VT_I4: return "I4 " + std::to_string(V_I4(&x));
    case VT_R8: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "R8 %.17g", V_R8(&x));
      return buf;
    }
    case VT_BOOL: return V_BOOL(&x) ? "BOOL true" : "BOOL false";
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
  }
  return "VT " + std::to_string(V_VT(&x));
}

class AgainstTheSystem : public ::testing::Test {
 protected:
  NumberFormat format = ReadUserNumberFormat();

  // Runs both conversions and compares the outcome: the same value, or the same refusal.
  template <class Convert, class Compare>
  void Check(VARTYPE target, Convert portable, Compare same) {
    for (const Variant& in : Table()) {
      SCOPED_TRACE(Show(in) + " -> VT " + std::to_string(target));
      Variant expected;
      const HRESULT hr =
          VariantChangeTypeEx(expected.Get(), const_cast<VARIANT*>(in.Get()), LOCALE_USER_DEFAULT, 0, target);
      const Value value = FromVariant(*in.Get());
      try {
        const auto got = portable(value);
        if (FAILED(hr)) {
          ADD_FAILURE() << "the system refuses with 0x" << std::hex << hr;
          continue;
        }
        same(got, expected);
      } catch (const ConversionError& e) {
        if (SUCCEEDED(hr)) {
          ADD_FAILURE() << "refused, the system gives " << Show(expected);
          continue;
        }
        EXPECT_EQ(hr, e.Why() == ConversionError::Overflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH);
      }
    }
  }
};

TEST_F(AgainstTheSystem, TheLocaleIsTheOneTheTestsExpect) {
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(format.decimal, u',');
}

TEST_F(AgainstTheSystem, ToInteger) {
  Check(VT_I4, [&](const Value& v) { return ToInteger(v, format); },
        [](std::int32_t got, const Variant& want) { EXPECT_EQ(got, V_I4(want.Get())); });
}

TEST_F(AgainstTheSystem, ToDouble) {
  Check(VT_R8, [&](const Value& v) { return ToDouble(v, format); },
        [](double got, const Variant& want) { EXPECT_DOUBLE_EQ(got, V_R8(want.Get())); });
}

TEST_F(AgainstTheSystem, ToText) {
  Check(VT_BSTR, [&](const Value& v) { return ToText(v, format); },
        [](const std::u16string& got, const Variant& want) {
          EXPECT_EQ(common::ToUtf8(got), common::ToUtf8(FromBstr(V_BSTR(want.Get()))));
        });
}

// Doubles written with an exponent keep their point under Wine, while Windows writes them with
// the user's decimal separator, as it does every other double; the component follows Windows.
TEST_F(AgainstTheSystem, ExponentFormsUseTheUserSeparator) {
  for (double d : {1e20, 1.5e-7, 123456789012345678.0, 1e300}) {
    Variant system;
    Variant in = Variant::Double(d);
    ASSERT_EQ(VariantChangeTypeEx(system.Get(), in.Get(), LOCALE_USER_DEFAULT, 0, VT_BSTR), S_OK);
    std::u16string expected = FromBstr(V_BSTR(system.Get()));
    for (auto& c : expected)
      if (c == u'.') c = format.decimal;
    EXPECT_EQ(common::ToUtf8(ToText(Value::Double(d), format)), common::ToUtf8(expected));
    EXPECT_NEAR(ToDouble(Value::Text(ToText(Value::Double(d), format)), format) / d, 1.0, 1e-14);
  }
}

TEST_F(AgainstTheSystem, ToBoolean) {
  Check(VT_BOOL, [&](const Value& v) { return ToBoolean(v, format); },
        [](bool got, const Variant& want) { EXPECT_EQ(got, V_BOOL(want.Get()) != VARIANT_FALSE); });
}

}  // namespace
}  // namespace terminals

namespace terminals {
namespace {

using common::win32::Variant;

TEST(HostValues, OtherKindsAreBroughtToThePortableOnes) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I2;
  V_I2(&v) = -7;
  EXPECT_EQ(FromVariant(v), Value::Integer(-7));
  V_VT(&v) = VT_UI1;
  V_UI1(&v) = 200;
  EXPECT_EQ(FromVariant(v), Value::Integer(200));
  V_VT(&v) = VT_R4;
  V_R4(&v) = 1.5f;
  EXPECT_EQ(FromVariant(v), Value::Double(1.5));
  V_VT(&v) = VT_UI4;
  V_UI4(&v) = 4000000000u;
  EXPECT_EQ(FromVariant(v), Value::Double(4000000000.0));
  V_VT(&v) = VT_CY;
  V_CY(&v).int64 = 12345;  // 1.2345
  EXPECT_EQ(FromVariant(v), Value::Double(1.2345));

  V_VT(&v) = VT_DATE;
  V_DATE(&v) = 45000.5;
  Variant text;
  ASSERT_EQ(VariantChangeTypeEx(text.Get(), &v, LOCALE_USER_DEFAULT, 0, VT_BSTR), S_OK);
  EXPECT_EQ(FromVariant(v), Value::Text(common::win32::FromBstr(V_BSTR(text.Get()))));

  LONG target = 42;
  V_VT(&v) = VT_I4 | VT_BYREF;
  V_I4REF(&v) = &target;
  EXPECT_EQ(FromVariant(v), Value::Integer(42));

  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = nullptr;
  EXPECT_EQ(FromVariant(v).Kind(), ValueKind::Other);
  EXPECT_THROW(ToText(FromVariant(v), NumberFormat{}), ConversionError);
}

TEST(HostValues, ValuesGoBackAsTheirVariantTypes) {
  Variant v = Variant::Text(u"old");
  ToVariant(Value::Integer(3), v.Get());
  EXPECT_EQ(v.Type(), VT_I4);
  ToVariant(Value::Boolean(true), v.Get());
  EXPECT_EQ(V_BOOL(v.Get()), VARIANT_TRUE);
  ToVariant(Value::Text(u"Товары"), v.Get());
  EXPECT_EQ(common::win32::FromBstr(V_BSTR(v.Get())), u"Товары");
  ToVariant(Value(), v.Get());
  EXPECT_EQ(v.Type(), VT_EMPTY);
}

TEST(HostValues, ParameterArrayBounds) {
  SAFEARRAYBOUND bound{2, 0};
  SAFEARRAY* variants = SafeArrayCreate(VT_VARIANT, 1, &bound);
  SafeArrayParams params(variants);
  Value got;
  EXPECT_TRUE(params.Put(1, Value::Text(u"ответ")));
  EXPECT_TRUE(params.Get(1, got));
  EXPECT_EQ(got, Value::Text(u"ответ"));
  EXPECT_TRUE(params.Get(0, got));
  EXPECT_EQ(got, Value());
  EXPECT_FALSE(params.Get(2, got));
  EXPECT_FALSE(params.Put(-1, Value::Integer(1)));
  SafeArrayDestroy(variants);

  SAFEARRAY* numbers = SafeArrayCreate(VT_I4, 1, &bound);  // not the host's kind of array
  SafeArrayParams wrong(numbers);
  EXPECT_FALSE(wrong.Get(0, got));
  EXPECT_FALSE(wrong.Put(0, Value::Integer(1)));
  SafeArrayDestroy(numbers);
  EXPECT_FALSE(SafeArrayParams(nullptr).Get(0, got));
}

// One check per row of the portable VARIANT table: a host value of that type, small and (where
// the rule says so) too wide for 32 bits, becomes the kind of Value the row names.
TEST(HostValues, EveryRowOfTheVariantTableIsFollowed) {
  for (const VariantRule& rule : VariantRules()) {
    SCOPED_TRACE("VT " + std::to_string(rule.vartype));
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = rule.vartype;
    switch (rule.vartype) {
      case VT_I1: V_I1(&v) = 7; break;
      case VT_I2: V_I2(&v) = 7; break;
      case VT_I4: V_I4(&v) = 7; break;
      case VT_INT: V_INT(&v) = 7; break;
      case VT_UI1: V_UI1(&v) = 7; break;
      case VT_UI2: V_UI2(&v) = 7; break;
      case VT_UI4: V_UI4(&v) = 7; break;
      case VT_UINT: V_UINT(&v) = 7; break;
      case VT_I8: V_I8(&v) = 7; break;
      case VT_UI8: V_UI8(&v) = 7; break;
      case VT_R4: V_R4(&v) = 1.5f; break;
      case VT_R8: V_R8(&v) = 1.5; break;
      case VT_CY: V_CY(&v).int64 = 15000; break;
      case VT_DECIMAL: VarDecFromR8(1.5, &V_DECIMAL(&v)); V_VT(&v) = VT_DECIMAL; break;
      case VT_DATE: V_DATE(&v) = 45000.5; break;
      case VT_BOOL: V_BOOL(&v) = VARIANT_TRUE; break;
      case VT_BSTR: V_BSTR(&v) = SysAllocString(L"Товары"); break;
      case VT_ERROR: V_ERROR(&v) = DISP_E_PARAMNOTFOUND; break;
      case VT_DISPATCH: V_DISPATCH(&v) = nullptr; break;
      case VT_UNKNOWN: V_UNKNOWN(&v) = nullptr; break;
      default: break;
    }
    const Value got = FromVariant(v);
    switch (rule.intake) {
      case Intake::Empty: EXPECT_EQ(got, Value()); break;
      case Intake::Null: EXPECT_EQ(got, Value::Null()); break;
      case Intake::Integer:
      case Intake::IntegerOrDouble: EXPECT_EQ(got, Value::Integer(7)); break;
      case Intake::Double:
      case Intake::SystemDouble: EXPECT_EQ(got, Value::Double(1.5)); break;
      case Intake::Boolean: EXPECT_EQ(got, Value::Boolean(true)); break;
      case Intake::Text: EXPECT_EQ(got, Value::Text(u"Товары")); break;
      case Intake::SystemText: {
        Variant text;
        ASSERT_EQ(VariantChangeTypeEx(text.Get(), &v, LOCALE_USER_DEFAULT, 0, VT_BSTR), S_OK);
        EXPECT_EQ(got, Value::Text(FromBstr(V_BSTR(text.Get()))));
        break;
      }
      case Intake::Unconvertible: EXPECT_EQ(got, Value::Other(UnconvertibleName(rule.vartype))); break;
    }
    if (rule.intake == Intake::IntegerOrDouble) {  // beyond 32 bits: a double
      switch (rule.vartype) {
        case VT_UI4: V_UI4(&v) = 4000000000u; break;
        case VT_UINT: V_UINT(&v) = 4000000000u; break;
        case VT_I8: V_I8(&v) = -5000000000LL; break;
        case VT_UI8: V_UI8(&v) = 18000000000000000000ULL; break;
      }
      const double wide = rule.vartype == VT_I8 ? -5e9 : rule.vartype == VT_UI8 ? 1.8e19 : 4e9;
      EXPECT_EQ(FromVariant(v), Value::Double(wide));
    }
    VariantClear(&v);
  }
  // A reference is read through; an array is never converted.
  LONG seven = 7;
  VARIANT ref;
  VariantInit(&ref);
  V_VT(&ref) = VT_BYREF | VT_I4;
  V_I4REF(&ref) = &seven;
  EXPECT_EQ(FromVariant(ref), Value::Integer(7));
  SAFEARRAYBOUND bound{1, 0};
  VARIANT array;
  VariantInit(&array);
  V_VT(&array) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&array) = SafeArrayCreate(VT_VARIANT, 1, &bound);
  EXPECT_EQ(FromVariant(array), Value::Other(u"Массив"));
  VariantClear(&array);
}

// Every kind goes back to the host as the type that the portable table names.
TEST(HostValues, EveryKindGoesBackAsItsTableType) {
  for (const Value& value : {Value(), Value::Null(), Value::Integer(3), Value::Double(2.5), Value::Boolean(false),
                             Value::Text(u"Товары"), Value::Other(u"Объект")}) {
    SCOPED_TRACE(common::ToUtf8(KindName(value)));
    Variant v = Variant::Text(u"old");
    ToVariant(value, v.Get());
    EXPECT_EQ(v.Type(), OutgoingVartype(value.Kind()));
  }
}

}  // namespace
}  // namespace terminals
