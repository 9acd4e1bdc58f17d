#include "kestrel/conversion/ExchangeFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDatabase.h"
#include "common/text.h"
#include "kestrel/LocalFiles.h"
#include "kestrel/conversion/Errors.h"

namespace kestrel::conversion {
namespace {

std::vector<std::u16string> ReadAll(ExchangeFile file) {
  std::vector<std::u16string> lines;
  std::u16string_view line;
  while (file.NextLine(line)) lines.emplace_back(line);
  EXPECT_EQ(lines.size(), file.LineCount()) << "the count sets the progress range and must match";
  return lines;
}

std::vector<std::u16string> ReadBytes(const std::string& bytes) { return ReadAll(ExchangeFile::FromBytes(bytes)); }

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::u16string> lines;
};

TEST(ExchangeFileTest, LineBreaks) {
  const LineCase cases[] = {
      {"empty file", "", {}},
      {"only breaks", "\r\n\n\r\r\n", {u"", u"", u"", u""}},
      {"final break adds no line", "@1;\r\n-2;\r\n", {u"@1;", u"-2;"}},
      {"no final break", "@1;\r\n-2;", {u"@1;", u"-2;"}},
      {"lone CR and lone LF", "a\rb\nc\r\nd", {u"a", u"b", u"c", u"d"}},
      {"LF CR is two breaks", "a\n\rb", {u"a", u"", u"b"}},
      {"empty line between records", "@1;\r\n\r\n@2;\r\n\r\n", {u"@1;", u"", u"@2;", u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBytes(c.bytes), c.lines) << c.name;
}

TEST(ExchangeFileTest, LongLineIsCutAt4096AndTheNextLineIsIntact) {
  std::string first = "@" + std::string(4999, 'x');
  const auto lines = ReadBytes(first + "\r\n-next\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"@" + std::u16string(4095, u'x'));
  EXPECT_EQ(lines[1], u"-next");
}

TEST(ExchangeFileTest, LongLineInUtf16IsCutAt4096Units) {
  std::string bytes = "\xFF\xFE";
  for (int i = 0; i < 5000; ++i) bytes += std::string("\x16\x04", 2);  // "Ж"
  bytes += std::string("\r\0\n\0z\0", 6);
  const auto lines = ReadBytes(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::u16string(4096, u'Ж'));
  EXPECT_EQ(lines[1], u"z");
}

TEST(ExchangeFileTest, EveryEncodingGivesTheSameRecords) {
  const std::u16string text = u"@12;4600001;1 250,00;99;Сыр 'Российский';Головка\r\n-к1;ООО «Ромашка»\r\n";
  const std::vector<std::u16string> expected = {u"@12;4600001;1 250,00;99;Сыр 'Российский';Головка",
                                                u"-к1;ООО «Ромашка»"};
  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (char16_t c : text) {
    utf16le += static_cast<char>(c & 0xFF);
    utf16le += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c & 0xFF);
  }
  EXPECT_EQ(ReadBytes(common::EncodeAnsi(text)), expected) << "Windows-1251 without a mark";
  EXPECT_EQ(ReadBytes("\xEF\xBB\xBF" + common::ToUtf8(text)), expected) << "UTF-8 with a mark";
  EXPECT_EQ(ReadBytes(utf16le), expected) << "UTF-16 LE";
  EXPECT_EQ(ReadBytes(utf16be), expected) << "UTF-16 BE";
}

TEST(ExchangeFileTest, MissingFileIsAnErrorNamingIt) {
  testing::ScratchFolder dir;
  LocalFiles files;
  try {
    ExchangeFile::Load(files, dir.path() / "in.tsd");
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_NE(e.message().find(u"in.tsd"), std::u16string::npos);
  }
}

}  // namespace
}  // namespace kestrel::conversion
