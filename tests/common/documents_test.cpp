#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/documents.h"
#include "common/text.h"

using common::DocumentsFile;

namespace {

std::vector<std::u16string> Listed(std::span<const std::u16string> lines) { return {lines.begin(), lines.end()}; }

std::vector<std::u16string> Names(const DocumentsFile& f) {
  std::vector<std::u16string> names;
  for (const auto& h : f.Headers()) names.push_back(h.name);
  return names;
}

DocumentsFile FromUtf8Source(std::string_view utf8) {
  return DocumentsFile::FromBytes(common::EncodeAnsi(common::FromUtf8(utf8)));
}

}  // namespace

TEST(DocumentName, FieldThreeOnlyWhenEnded) {
  struct Case {
    std::u16string line;
    std::u16string name;
  } cases[] = {
      {u"|1;20261203;Приход 1;Склад;", u"Приход 1"},
      {u"|1;2;Имя;", u"Имя"},
      {u"|1;2;Имя", u""},   // no ";" after field 3
      {u"|1;2;", u""},      // two fields
      {u"|", u""},
      {u"|1;2;;4;", u""},   // an empty name stays an entry's text
      {u"|;;x;", u"x"},
      {u"| a ; b ; c ;", u" c "},  // blanks kept
  };
  for (const auto& c : cases) EXPECT_EQ(common::DocumentName(c.line), c.name) << common::ToUtf8(c.line);
}

TEST(ReadDocumentLine, FieldsFiveAndSixEndedBySeparator) {
  struct Case {
    std::u16string line;
    std::u16string quantity, barcode;
  } cases[] = {
      {u"?12;7;10.5;4;3;111;", u"3", u"111"},
      {u"?1;2;3;4;5;6;7;8;9;10;11;12;", u"5", u"6"},
      {u"?1;2;3;4;5;6", u"5", u""},  // text after the last ";" is not a field
      {u"?1;2;3;4;5;", u"5", u""},
      {u"?1;2;3;4;5", u"", u""},
      {u"?", u"", u""},
      {u"?;;;;;;", u"", u""},
      {u"?1;2;3;4;1,5; 4600 ;", u"1,5", u" 4600 "},  // copied unchanged
  };
  for (const auto& c : cases) {
    const auto v = common::ReadDocumentLine(c.line);
    EXPECT_EQ(v.quantity, c.quantity) << common::ToUtf8(c.line);
    EXPECT_EQ(v.barcode, c.barcode) << common::ToUtf8(c.line);
  }
}

TEST(DocumentsFile, DocumentsAndTheirLines) {
  const DocumentsFile f = FromUtf8Source(
      "|1;d;Приход 12;\r\n"
      "?1;2;3;4;5;111;\r\n"
      "?1;2;3;4;6;222;\r\n"
      "#note\r\n"
      "|2;d;Приход 1;\r\n"
      "?1;2;3;4;7;333;\r\n"
      "\r\n"
      "?1;2;3;4;8;444;\r\n"
      "|3;d;Пусто;");
  ASSERT_EQ(f.Lines().size(), 9u);
  EXPECT_EQ(f.Lines()[0], u"|1;d;Приход 12;");

  const auto headers = f.Headers();
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].line_index, 0u);
  EXPECT_EQ(headers[1].line_index, 4u);
  EXPECT_EQ(headers[2].line_index, 8u);
  EXPECT_EQ(Names(f), (std::vector<std::u16string>{u"Приход 12", u"Приход 1", u"Пусто"}));

  EXPECT_EQ(Listed(f.LinesAfter(0)), (std::vector<std::u16string>{u"?1;2;3;4;5;111;", u"?1;2;3;4;6;222;"}));
  // An empty line ends a document: the "?" line after it belongs to none.
  EXPECT_EQ(Listed(f.LinesAfter(4)), (std::vector<std::u16string>{u"?1;2;3;4;7;333;"}));
  EXPECT_TRUE(f.LinesAfter(8).empty());  // the last line of the file
  EXPECT_TRUE(f.LinesAfter(9).empty());
  EXPECT_TRUE(f.LinesAfter(static_cast<std::size_t>(-1)).empty());

  // The component lists every line that does not begin with "?", empty ones included.
  EXPECT_EQ(f.NonDocumentLineIndexes(), (std::vector<std::size_t>{0, 3, 4, 6, 8}));
}

TEST(DocumentsFile, EncodingsAndLineEnds) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"ANSI, CR LF", "|1;2;\xCF\xF0\xE8\xF5\xEE\xE4;\r\n?x\r\n", {u"|1;2;Приход;", u"?x"}},
      {"no final line end", "|a\r\n?b", {u"|a", u"?b"}},
      {"lone CR and LF", "|a\r?b\n?c", {u"|a", u"?b", u"?c"}},
      {"UTF-8 mark", "\xEF\xBB\xBF|1;2;\xD0\xAF;\r\n", {u"|1;2;Я;"}},
      {"UTF-16 LE mark", std::string("\xFF\xFE|\0;\0\r\0\n\0", 10), {u"|;"}},
      {"UTF-16 BE mark", std::string("\xFE\xFF\0|\0;", 6), {u"|;"}},
      {"odd UTF-16 byte dropped", std::string("\xFF\xFE|\0x", 5), {u"|"}},
      {"empty", "", {}},
      {"only a line end", "\r\n", {u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentsFile::FromBytes(c.bytes).Lines(), c.lines) << c.what;
}

TEST(DocumentsFile, DecoderChosenByCaller) {
  auto shout = [](std::string_view bytes) { return std::u16string(bytes.size(), u'!'); };
  EXPECT_EQ(DocumentsFile::FromBytes("ab\r\nc", +shout).Lines(), (std::vector<std::u16string>{u"!!!!!"}));
  // A byte-order mark still names the encoding.
  EXPECT_EQ(DocumentsFile::FromBytes("\xEF\xBB\xBFok", +shout).Lines(), (std::vector<std::u16string>{u"ok"}));
}

TEST(DocumentsFile, AnyBytesAndHugeLines) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const DocumentsFile any = DocumentsFile::FromBytes(all + all);
  for (const auto& line : any.Lines()) (void)common::DocumentName(line);
  EXPECT_EQ(any.Lines().size(), 5u);  // LF, CR, LF, CR across two copies, then the tail

  // A header of 5 MB: its name is read, its lines found.
  const std::string big(5 * 1024 * 1024, 'x');
  const DocumentsFile f = DocumentsFile::FromBytes("|1;2;" + big + ";\r\n?1;2;3;4;5;" + big);
  ASSERT_EQ(f.Headers().size(), 1u);
  EXPECT_EQ(f.Headers()[0].name.size(), big.size());
  ASSERT_EQ(f.LinesAfter(0).size(), 1u);
  const auto v = common::ReadDocumentLine(f.LinesAfter(0)[0]);
  EXPECT_EQ(v.quantity, u"5");
  EXPECT_EQ(v.barcode, u"");  // the 5 MB tail has no ";" after it
}

