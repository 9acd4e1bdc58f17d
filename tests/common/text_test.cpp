#include <gtest/gtest.h>

#include "common/text.h"

using namespace common;

TEST(Ansi, EveryByteDecodesAndEncodesBack) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::u16string decoded = DecodeAnsi(byte);
    ASSERT_EQ(decoded.size(), 1u) << b;
    EXPECT_EQ(EncodeAnsi(decoded), byte) << b;
  }
}

TEST(Ansi, KnownLetters) {
  EXPECT_EQ(DecodeAnsi("\xC0\xFF\xA8\xB8\x88\xB9"), u"АяЁё€№");
  EXPECT_EQ(EncodeAnsi(u"Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(Ansi, MissingCharactersBecomeSubstitute) {
  EXPECT_EQ(EncodeAnsi(u"a\u00E9b\u4E2D"), "a?b?");
  EXPECT_EQ(EncodeAnsi(u"x\U0001F600y"), "x?y");  // one character, one substitute
}

TEST(Utf8, RoundTripAndInvalidBytes) {
  const std::u16string text = u"Товар «№1» \U0001F600";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  // Every width exactly, nothing after the last character; a lone surrogate becomes U+FFFD.
  EXPECT_EQ(ToUtf8(u"a\u00E9\u4E2D\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf8(std::u16string{char16_t{0xD800}, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(ToUtf8(u""), "");
  EXPECT_EQ(FromUtf8("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong form
}

TEST(FileText, ByteOrderMarks) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {std::string("\xFF\xFE\x1F\x04\x40\x00", 6), u"П@"},
      {std::string("\xFE\xFF\x04\x1F\x00\x40", 6), u"П@"},
      {"\xEF\xBB\xBF\xD0\x9F@", u"П@"},
      {"\xCF@", u"П@"},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeFileText(c.bytes), c.text);
}

TEST(Lines, BreaksOfEveryKind) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(SplitLines(u"a\r\nb\rc\nd"), (V{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(SplitLines(u"a\r\n"), (V{u"a"}));              // last break adds no line
  EXPECT_EQ(SplitLines(u"a\n\nb\n"), (V{u"a", u"", u"b"}));  // empty line in the middle
  EXPECT_EQ(SplitLines(u"\r\n\r\n"), (V{u"", u""}));
  EXPECT_EQ(SplitLines(u"\n\r"), (V{u"", u""}));  // LF then a lone CR: two breaks
  EXPECT_TRUE(SplitLines(u"").empty());
}

TEST(Lines, EncodedWithCrLfAndNoMark) {
  EXPECT_EQ(EncodeLines({u"Ёж", u""}), "\xA8\xE6\r\n\r\n");
}

TEST(Trim, BlanksAndControlCharacters) {
  EXPECT_EQ(Trim(u" \t\x01 a b \r\n"), u"a b");
  EXPECT_EQ(Trim(u"   "), u"");
}

TEST(Names, CompareWithoutCase) {
  EXPECT_TRUE(EqualsNoCase(u"Operation", u"oPERATION"));
  EXPECT_TRUE(EqualsNoCase(u"Версия", u"вЕРСИЯ"));
  EXPECT_FALSE(EqualsNoCase(u"value", u"values"));
}
