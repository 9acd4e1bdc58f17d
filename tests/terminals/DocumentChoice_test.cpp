#include "terminals/exchange/DocumentChoice.h"

#include <gtest/gtest.h>

#include "tests/terminals/ExchangeFixture.h"

namespace terminals {
namespace {

using namespace testing;

class DocumentChoice : public ::testing::Test, public ExchangeFixture {
 protected:
  std::vector<std::u16string> Choose(std::optional<std::size_t> choice) {
    env.operator_choice = [choice](const std::vector<std::u16string>&) { return choice; };
    ChooseDocumentLines(component);
    return component.State().Memo;
  }
};

const std::u16string kFiveLines =
    u"|1;Приход;Приход 12;\r\n?12;7;10.5;4;3;111;\r\n?12;8;2;1;5;222;\r\n|2;Возврат;Возврат 3;\r\n?13;1;1;1;7;333;\r\n";

TEST_F(DocumentChoice, TheListShowsTheHeadersAndTheChoiceKeepsItsLines) {
  struct Case {
    std::optional<std::size_t> choice;
    std::vector<std::u16string> memo;
  };
  const Case cases[] = {
      {0, {u"?12;7;10.5;4;3;111;", u"?12;8;2;1;5;222;"}},
      {1, {u"?13;1;1;1;7;333;"}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    PutOutTsd(kFiveLines);
    component.State().Memo = {u"?old"};
    env.shown.clear();
    EXPECT_EQ(Choose(c.choice), c.memo);
    ASSERT_EQ(env.shown.size(), 1u);
    EXPECT_EQ(env.shown[0], (std::vector<std::u16string>{u"|1;Приход;Приход 12;", u"|2;Возврат;Возврат 3;"}));
  }
}

TEST_F(DocumentChoice, EveryStepIsLogged) {
  PutOutTsd(u"|1;a;\r\n?1;2;3;4;5;6;\r\n|2;b;\r\n");
  Choose(0);
  const std::vector<std::u16string> want = {
      u"view := TFViewDocuments.Create(Application);",
      u" memo2 := TStringList.Create;",
      u"memo2.Strings[0]|1;a;",
      u"memo2.Strings[1]?1;2;3;4;5;6;",
      u"memo2.Strings[2]|2;b;",
      u"Количество документов = 2",
      u"Открытие формы",
      u"memo2.Count = 3",
      u"ListBox1.Items.Count =2",
      u"Номер строки выбранного документа 0",
      u"Номер последней строки  memo2.Count-1 =2",
      u"memo2.Strings[1] ?1;2;3;4;5;6; 1",
      u"memo2.Strings[2] |2;b; 2",
  };
  EXPECT_EQ(env.log, want);
}

TEST_F(DocumentChoice, DocumentsWithoutLinesAndFilesWithoutDocuments) {
  struct Case {
    const char* what;
    std::u16string file;
    std::optional<std::size_t> choice;
    bool window;
  };
  const Case cases[] = {
      {"the chosen header is the last line", u"|1;a;\r\n?1;2;3;4;5;6;\r\n|2;b;\r\n", 1, true},
      {"the chosen header is followed by a header", u"|1;a;\r\n|2;b;\r\n?1;2;3;4;5;6;\r\n", 0, true},
      {"only document lines", u"?1;2;3;4;5;6;\r\n?1;2;3;4;5;7;\r\n", 0, false},
      {"an empty file", u"", 0, false},
  };
  for (const Case& c : cases) {
    PutOutTsd(c.file);
    env.shown.clear();
    component.State().Memo = {u"?old"};
    EXPECT_TRUE(Choose(c.choice).empty()) << c.what;
    EXPECT_EQ(env.shown.size(), c.window ? 1u : 0u) << c.what;
  }
}

TEST_F(DocumentChoice, AnyLineThatIsNoDocumentLineIsListedAndAnEmptyLineEndsADocument) {
  PutOutTsd(u"Итого\r\n|1;a;\r\n?1;2;3;4;5;6;\r\n\r\n?1;2;3;4;5;7;\r\n");
  Choose(1);
  EXPECT_EQ(env.shown[0], (std::vector<std::u16string>{u"Итого", u"|1;a;", u""}));
  EXPECT_EQ(component.State().Memo, std::vector<std::u16string>{u"?1;2;3;4;5;6;"});
}

TEST_F(DocumentChoice, LineEndsAndByteOrderMarks) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"CR only", common::EncodeAnsi(u"|1;Приход;\r?1;2;3;4;5;6;\r")},
      {"LF only", common::EncodeAnsi(u"|1;Приход;\n?1;2;3;4;5;6;")},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + common::ToUtf8(u"|1;Приход;\r\n?1;2;3;4;5;6;\r\n")},
      {"UTF-16 LE with its mark", std::string("\xFF\xFE|\0" "1\0;\0\x1F\x04;\0\r\0\n\0?\0" "1\0;\0", 22)},
  };
  for (const Case& c : cases) {
    env.files[OutTsd()] = c.bytes;
    env.shown.clear();
    Choose(0);
    ASSERT_EQ(env.shown.size(), 1u) << c.what;
    EXPECT_EQ(env.shown[0].size(), 1u) << c.what;
    EXPECT_EQ(component.State().Memo.size(), 1u) << c.what;
  }
  EXPECT_EQ(env.shown[0][0], u"|1;П;");
}

TEST_F(DocumentChoice, AMissingOrUnreadableFileIsLoggedAndShowsNoWindow) {
  component.State().Memo = {u"?old"};
  Choose(0);
  EXPECT_TRUE(component.State().Memo.empty());
  EXPECT_EQ(env.CountLog(u"FileNotFound ошибка при загрузке " + OutTsd() + u" с сообщением : Файл не найден."), 1);
  env.unreadable[OutTsd()] = FileProblem::Unreadable;
  EXPECT_THROW(Choose(0), Error);  // an unreadable file is no empty one
  EXPECT_EQ(env.CountLog(u"FileReadError ошибка при загрузке " + OutTsd() +
                         u" с сообщением : Файл не удалось прочитать."),
            1);
  EXPECT_TRUE(env.shown.empty());
  EXPECT_EQ(env.CountLog(u"Количество документов = 0"), 2);
}

}  // namespace
}  // namespace terminals
