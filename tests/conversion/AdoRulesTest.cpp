#include "kestrel/conversion/AdoRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace kestrel::conversion {
namespace {

constexpr FailureCode kFail = static_cast<FailureCode>(0x80004005u);           // E_FAIL
constexpr FailureCode kErrorsOccurred = static_cast<FailureCode>(0x80040E21u);  // DB_E_ERRORSOCCURRED

TEST(AdoRules, IntegrityRejectionsAreKnownByCodeOrProviderNumber) {
  struct Case {
    const char* what;
    FailureCode code;
    std::vector<std::int32_t> native_numbers;
    Rejection kind;
  } cases[] = {
      {"both say integrity", kIntegrityViolationCode, {25016}, Rejection::kIntegrity},
      {"a duplicate key under a plain failure code", kFail, {25016}, Rejection::kIntegrity},
      {"the integrity code without provider numbers", kIntegrityViolationCode, {}, Rejection::kIntegrity},
      {"a duplicate key among other numbers", kFail, {25090, 25016}, Rejection::kIntegrity},
      {"a duplicate key for a failure of our own", 0, {25016}, Rejection::kIntegrity},
      {"another provider number", kFail, {25090}, Rejection::kOther},
      {"a plain failure", kFail, {}, Rejection::kOther},
      {"another code with a zero number", kErrorsOccurred, {0}, Rejection::kOther},
      {"a failure of our own", 0, {}, Rejection::kOther},
      {"a number near the duplicate key's", kFail, {25015, 25017}, Rejection::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfAdoFailure(c.code, c.native_numbers), c.kind) << c.what;
  }
}

TEST(AdoRules, ParameterTypes) {
  struct Case {
    ValueKind kind;
    long type, size;
  } cases[] = {
      {ValueKind::kText, 202, 4000},
      {ValueKind::kNumber, 131, 0},
      {ValueKind::kDateTime, 135, 0},
  };
  for (const auto& c : cases) {
    const AdoParameterType type = AdoParameterTypeOf(c.kind);
    EXPECT_EQ(type.type, c.type) << static_cast<int>(c.kind);
    EXPECT_EQ(type.size, c.size) << static_cast<int>(c.kind);
  }
}

TEST(AdoRules, TextsWidenTheirParameterOnlyPastItsSize) {
  struct Case {
    std::u16string text;
    std::optional<long> widened_size;
  } cases[] = {
      {u"", std::nullopt},
      {u"Сыр «Российский»", std::nullopt},
      {std::u16string(4000, u'x'), std::nullopt},
      {std::u16string(4001, u'x'), 4001},
      {std::u16string(5000, u'ж'), 5000},  // UTF-16 code units, not bytes
  };
  for (const auto& c : cases) {
    const AdoValue value = AdoValueOf({u"name", ValueKind::kText}, c.text);
    const auto* text = std::get_if<AdoText>(&value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, c.text);
    EXPECT_EQ(text->widened_size, c.widened_size) << c.text.size();
  }
}

TEST(AdoRules, NumbersCarryTheirPrecisionAndScale) {
  struct Case {
    std::u16string text;
    std::string digits;
    long precision;
    int scale;
    bool negative;
  } cases[] = {
      {u"1250.50", "12505", 5, 1, false},
      {u"-3", "3", 1, 0, true},
      {u"0", "", 1, 0, false},
      {u"007.000", "7", 1, 0, false},
      {u"0.001", "001", 3, 3, false},
      {u"12345678901234567890.123", "12345678901234567890123", 23, 3, false},
  };
  for (const auto& c : cases) {
    const AdoValue value = AdoValueOf({u"pricein", ValueKind::kNumber}, c.text);
    const auto* number = std::get_if<AdoNumber>(&value);
    ASSERT_NE(number, nullptr) << common::ToUtf8(c.text);
    EXPECT_EQ(number->number.Digits(), c.digits) << common::ToUtf8(c.text);
    EXPECT_EQ(number->number.negative, c.negative) << common::ToUtf8(c.text);
    EXPECT_EQ(number->precision, c.precision) << common::ToUtf8(c.text);
    EXPECT_EQ(number->scale, c.scale) << common::ToUtf8(c.text);
  }
}

TEST(AdoRules, DatesBecomeOleDayNumbers) {
  const AdoValue value = AdoValueOf({u"dt", ValueKind::kDateTime}, u"2026-12-03 14:05:09");
  const auto* date = std::get_if<AdoDate>(&value);
  ASSERT_NE(date, nullptr);
  EXPECT_NEAR(date->ole_date, 46359.586909722224, 1e-9);
}

TEST(AdoRules, MalformedValuesFailBeforeTheProviderSeesThem) {
  struct Case {
    Column column;
    std::u16string value;
    std::u16string message;
  } cases[] = {
      {{u"pricein", ValueKind::kNumber}, u"1 250", NotANumberMessage(u"pricein", u"1 250")},
      {{u"pricein", ValueKind::kNumber}, u"", NotANumberMessage(u"pricein", u"")},
      {{u"dt", ValueKind::kDateTime}, u"03.12.2026", NotADateMessage(u"03.12.2026")},
      {{u"dt", ValueKind::kDateTime}, u"2026-13-03 00:00:00", NotADateMessage(u"2026-13-03 00:00:00")},
  };
  for (const auto& c : cases) {
    try {
      AdoValueOf(c.column, c.value);
      ADD_FAILURE() << "no error for " << common::ToUtf8(c.value);
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.kind(), Rejection::kOther);
    }
  }
}

}  // namespace
}  // namespace kestrel::conversion
