#include <gtest/gtest.h>

#include "common/fields.h"

using common::FieldSlots;
using common::SplitFields;

namespace {
FieldSlots Prefilled() {
  FieldSlots s;
  for (auto& slot : s) slot = u"old";
  return s;
}
}  // namespace

TEST(SplitFields, PresentFieldsOnly) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> expected;  // first slots; the rest keep "old"
  } cases[] = {
      {u"@12;4600;1,5", {u"@12", u"4600", u"1,5"}},
      {u"@12;4600;1,5;", {u"@12", u"4600", u"1,5"}},  // a final separator is optional
      {u"a;b;;", {u"a", u"b", u""}},                   // two final separators: a third, empty field
      {u"", {u""}},
      {u";", {u""}},
      {u"-", {u"-"}},
      {u" x ; y ", {u" x ", u" y "}},  // blanks kept
  };
  for (const auto& c : cases) {
    FieldSlots s = Prefilled();
    SplitFields(c.line, u";", s);
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::u16string want = i < c.expected.size() ? c.expected[i] : u"old";
      EXPECT_EQ(s[i], want) << "slot " << i + 1;
    }
  }
}

TEST(SplitFields, TwelveFieldsKeepTen) {
  FieldSlots s;
  SplitFields(u"1;2;3;4;5;6;7;8;9;10;11;12", u";", s);
  EXPECT_EQ(s[0], u"1");
  EXPECT_EQ(s[9], u"10");
}

TEST(SplitFields, SlotsAreNotClearedBetweenLines) {
  FieldSlots s;
  SplitFields(u"a;b;c;d", u";", s);
  SplitFields(u"x;y", u";", s);
  EXPECT_EQ(s[0], u"x");
  EXPECT_EQ(s[1], u"y");
  EXPECT_EQ(s[2], u"c");
  EXPECT_EQ(s[3], u"d");
}

TEST(SplitFields, LongerSeparatorAndEmptySeparator) {
  FieldSlots s;
  SplitFields(u"a::b", u"::", s);
  EXPECT_EQ(s[0], u"a");
  EXPECT_EQ(s[1], u"b");
  FieldSlots untouched = Prefilled();
  SplitFields(u"a;b", u"", untouched);
  EXPECT_EQ(untouched[0], u"old");
}
