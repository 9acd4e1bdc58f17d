#include "kestrel/conversion/Values.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {
namespace {

TEST(ValuesTest, DecimalNumbers) {
  struct Case {
    std::u16string text;
    bool ok;
    std::optional<std::int64_t> whole;
    double value;
  } cases[] = {
      {u"0", true, 0, 0},
      {u"1250.00", true, 1250, 1250},
      {u"007", true, 7, 7},
      {u"-3", true, -3, -3},
      {u"+3", true, 3, 3},
      {u"12.5", true, std::nullopt, 12.5},
      {u".5", true, std::nullopt, 0.5},
      {u"5.", true, 5, 5},
      {u"-0.0", true, 0, 0},
      {u"9223372036854775807", true, INT64_C(9223372036854775807), 9223372036854775807.0},
      {u"9223372036854775808", true, std::nullopt, 9223372036854775808.0},
      {u"", false, {}, 0},
      {u".", false, {}, 0},
      {u"-", false, {}, 0},
      {u"1 250", false, {}, 0},
      {u"1,5", false, {}, 0},
      {u" 5", false, {}, 0},
      {u"1e3", false, {}, 0},
      {u"1.2.3", false, {}, 0},
      {u"abc", false, {}, 0},
      {u"1;DROP TABLE tbfoods", false, {}, 0},
      {u"12345678901234567890123456789", false, {}, 0},  // 29 digits
  };
  for (const auto& c : cases) {
    const auto d = ParseDecimal(c.text);
    ASSERT_EQ(d.has_value(), c.ok) << common::ToUtf8(c.text);
    if (!d) continue;
    EXPECT_EQ(d->ToInt64(), c.whole) << common::ToUtf8(c.text);
    EXPECT_DOUBLE_EQ(d->ToDouble(), c.value) << common::ToUtf8(c.text);
  }
  const auto d = ParseDecimal(u"-0012.3400");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Digits(), "1234");
  EXPECT_EQ(d->Scale(), 2);
  EXPECT_TRUE(d->negative);
}

TEST(ValuesTest, DecimalsForTheOleDecimalType) {
  auto d = ParseDecimal(u"-1250.50")->ToDecimal96();
  EXPECT_EQ(d.lo, 12505u);
  EXPECT_EQ(d.hi, 0u);
  EXPECT_EQ(d.scale, 1);  // the trailing zero is dropped
  EXPECT_TRUE(d.negative);
  d = ParseDecimal(u"18446744073709551616")->ToDecimal96();  // 2^64
  EXPECT_EQ(d.lo, 0u);
  EXPECT_EQ(d.hi, 1u);
  EXPECT_FALSE(ParseDecimal(u"79228162514264337593543950335")) << "29 digits";
  d = ParseDecimal(u"9999999999999999999999999999")->ToDecimal96();  // 28 nines
  EXPECT_EQ(d.hi, 0x204FCE5Eu);
  EXPECT_EQ(d.lo, 0x3E2502610FFFFFFFull);
}

TEST(ValuesTest, NumberMessageIsNeverTheIntegrityText) {
  const auto text = NotANumberMessage(u"pricein", u"");
  EXPECT_EQ(text.find(kIntegrityText), std::u16string::npos);
  EXPECT_NE(text.find(u"pricein"), std::u16string::npos);
}

TEST(ValuesTest, RegionalDates) {
  struct Case {
    std::u16string text;
    const char16_t* stored;  // nullptr: does not parse
  } cases[] = {
      {u"03.12.2026", u"2026-12-03 00:00:00"},
      {u"3.1.2026", u"2026-01-03 00:00:00"},
      {u"03.12.2026 14:05:09", u"2026-12-03 14:05:09"},
      {u"03.12.2026 4:05", u"2026-12-03 04:05:00"},
      {u"  03.12.2026 14:05:09 ", u"2026-12-03 14:05:09"},
      {u"29.02.2024", u"2024-02-29 00:00:00"},
      {u"01.02.26", u"2026-02-01 00:00:00"},
      {u"01.02.75", u"1975-02-01 00:00:00"},
      {u"29.02.2026", nullptr},
      {u"31.04.2026", nullptr},
      {u"00.01.2026", nullptr},
      {u"01.13.2026", nullptr},
      {u"2026-12-03", nullptr},
      {u"12/03/2026", nullptr},
      {u"03.12.2026 24:00:00", nullptr},
      {u"03.12.2026 12:60", nullptr},
      {u"03.12.2026 12", nullptr},
      {u"03.12.2026x", nullptr},
      {u"03.12.202", nullptr},
      {u"", nullptr},
      {u"вчера", nullptr},
  };
  for (const auto& c : cases) {
    const auto t = ParseRegionalDateTime(c.text);
    if (!c.stored) {
      EXPECT_FALSE(t) << common::ToUtf8(c.text);
      continue;
    }
    ASSERT_TRUE(t) << common::ToUtf8(c.text);
    EXPECT_EQ(FormatStoredDateTime(*t), c.stored) << common::ToUtf8(c.text);
    const auto back = ParseStoredDateTime(c.stored);
    ASSERT_TRUE(back);
    EXPECT_EQ(FormatStoredDateTime(*back), c.stored);
  }
}

TEST(ValuesTest, OleDates) {
  EXPECT_DOUBLE_EQ(ToOleDate({1899, 12, 30, 0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(ToOleDate({1900, 1, 1, 0, 0, 0}), 2.0);
  EXPECT_DOUBLE_EQ(ToOleDate({2000, 1, 1, 18, 0, 0}), 36526.75);
  EXPECT_DOUBLE_EQ(ToOleDate({1899, 12, 29, 6, 0, 0}), -1.25);
}

TEST(ValuesTest, StatementTextAndItsReadableForm) {
  const InsertStatement s(u"tbsubdoc", {{u"iddoc", ValueKind::kNumber},
                                        {u"plan", ValueKind::kNumber},
                                        {u"shtrih", ValueKind::kText},
                                        {u"dt", ValueKind::kDateTime}});
  EXPECT_EQ(s.sql(), u"INSERT INTO tbsubdoc (iddoc, [plan], shtrih, dt) VALUES (?, ?, ?, ?)");
  const std::u16string_view values[] = {u"5", u"1.5", u"O'Brien", u"2026-12-03 00:00:00"};
  EXPECT_EQ(s.Render(values),
            u"INSERT INTO tbsubdoc (iddoc, [plan], shtrih, dt) VALUES (5, 1.5, 'O''Brien', '2026-12-03 00:00:00')");
}

}  // namespace
}  // namespace kestrel::conversion
