#include "terminals/exchange/SettingsDialogHandlers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/files.h"
#include "tests/batch-terminal/FakeBatchTerminal.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;

const NumberFormat kComma{u',', u'\u00A0'};

std::u16string FolderText(const std::filesystem::path& folder) { return folder.u16string() + u"/"; }

TEST(SettingsDialogFile, IsMadeEmptyWhenMissingAndKeptWhenThere) {
  ComponentFolderFixture host;
  const auto ini = host.Folder() / "config.ini";
  EXPECT_EQ(OpenDialogSettingsFile(FolderText(host.Folder())).ReadString(u"AddInName", u"Name", u"-"), u"-");
  ASSERT_TRUE(common::FileExists(ini));
  EXPECT_EQ(std::filesystem::file_size(ini), 0u);

  std::ofstream(ini, std::ios::binary) << "[AddInName]\r\nName=Terminal 2\r\n";
  const auto size = std::filesystem::file_size(ini);
  EXPECT_EQ(OpenDialogSettingsFile(FolderText(host.Folder())).ReadString(u"AddInName", u"Name", u"-"), u"Terminal 2");
  EXPECT_EQ(std::filesystem::file_size(ini), size);  // untouched

  const std::u16string nowhere = FolderText(host.Folder() / "missing");
  try {
    OpenDialogSettingsFile(nowhere);
    FAIL() << "a file in a missing folder cannot be made";
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Не удалось создать файл настроек " + nowhere + u"config.ini");
  }
}

TEST(SettingsDialogApply, EachOutcomeHasItsBoxAndClosing) {
  struct Case {
    ApplyOutcome outcome;
    std::optional<DialogBox> box;
    bool may_close;
  };
  const Case cases[] = {
      {{ApplyOutcome::Saved, u""}, std::nullopt, true},
      {{ApplyOutcome::WrongFieldNumbers, kWrongFieldNumbersText}, DialogBox{DialogBoxKind::Plain, kWrongFieldNumbersText},
       true},
      {{ApplyOutcome::ConversionFailed, u"\"\" не является правильным целым числом."},
       DialogBox{DialogBoxKind::Error, u"\"\" не является правильным целым числом."}, false},
      {{ApplyOutcome::WriteFailed, u"Не удалось записать"}, DialogBox{DialogBoxKind::Error, u"Не удалось записать"},
       false},
  };
  for (const Case& c : cases) {
    const ApplyVerdict verdict = VerdictOn(c.outcome);
    EXPECT_EQ(verdict.box, c.box) << c.outcome.kind;
    EXPECT_EQ(verdict.may_close, c.may_close) << c.outcome.kind;
  }
}

TEST(SettingsDialogApply, WorksOnTheHostFoldersFile) {
  ComponentFolderFixture host;
  SettingsDialogValues v = ShowSettings(OpenDialogSettingsFile(FolderText(host.Folder())), kComma);
  v.numbers = {u"2", u"2", u"3"};
  v.edit2 = u"8";
  const ApplyVerdict wrong = ApplyFromDialog(v, FolderText(host.Folder()), kComma);
  EXPECT_EQ(wrong.box, (DialogBox{DialogBoxKind::Plain, u"Ошибка в номерах полей!"}));
  EXPECT_TRUE(wrong.may_close);
  const common::IniFile ini(host.Folder() / "config.ini");
  EXPECT_EQ(ini.ReadString(u"FieldShtrihSize", u"FieldShtrihSize", u"-"), u"8");
  EXPECT_EQ(ini.ReadString(u"FieldsParams", u"Field1", u"-"), u"-");

  v.numbers = {u"2", u"1", u"3"};
  const ApplyVerdict saved = ApplyFromDialog(v, FolderText(host.Folder()), kComma);
  EXPECT_EQ(saved.box, std::nullopt);
  EXPECT_TRUE(saved.may_close);
  EXPECT_EQ(common::IniFile(host.Folder() / "config.ini").ReadString(u"FieldsParams", u"Field1", u"-"), u"2");

  // No file can be made: an error box, and "OK" keeps the dialog open.
  const ApplyVerdict nowhere = ApplyFromDialog(v, FolderText(host.Folder() / "missing"), kComma);
  ASSERT_TRUE(nowhere.box);
  EXPECT_EQ(nowhere.box->kind, DialogBoxKind::Error);
  EXPECT_FALSE(nowhere.may_close);
}

TEST(SettingsDialogConnection, AnswersArePlainFailuresAreErrors) {
  testing::FakeBatchPorts terminal;
  terminal.time_date_answer = 7;
  EXPECT_EQ(ConnectionTestBox(terminal, 0, 5), (DialogBox{DialogBoxKind::Plain, u"Связь установлена!"}));
  terminal.time_date_answer = 0;
  EXPECT_EQ(ConnectionTestBox(terminal, 0, 5), (DialogBox{DialogBoxKind::Plain, u"Связь отсутствует!"}));
  EXPECT_EQ(ConnectionTestBox(terminal, 0, -1).kind, DialogBoxKind::Error);  // no speed chosen
  terminal.fail_creation = true;
  EXPECT_EQ(ConnectionTestBox(terminal, 0, 5),
            (DialogBox{DialogBoxKind::Error, u"Не найден компонент связи с терминалом"}));
}

TEST(SettingsDialogGrid, FieldCountDecidesRowsAndTheFourthCaption) {
  struct Case {
    std::u16string text;
    std::optional<int> rows;
    std::optional<std::u16string> caption;
  };
  const Case cases[] = {
      {u"4", 4, u"Инф. поле 2"},
      {u"3", 3, std::nullopt},
      {u"", std::nullopt, std::nullopt},
      {u"0", std::nullopt, std::nullopt},
      {u"x", std::nullopt, std::nullopt},
      {u"256", std::nullopt, std::nullopt},  // one byte: no rows
  };
  for (const Case& c : cases) {
    const FieldCountChange change = OnFieldCountText(c.text);
    EXPECT_EQ(change.rows, c.rows) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(change.fourth_caption, c.caption) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(SettingsDialogGrid, RowsBeyondTheCountHideAndLoseTheirValues) {
  const GridRow shown{true, false}, gone{false, true};
  struct Case {
    int made, wanted;
    std::vector<GridRow> plan;
  };
  const Case cases[] = {
      {0, 3, {shown, shown, shown}},
      {4, 3, {shown, shown, shown, gone}},
      {3, 4, {shown, shown, shown, shown}},
      {4, 1, {shown, gone, gone, gone}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanGridRows(c.made, c.wanted), c.plan) << c.made << " -> " << c.wanted;
}

}  // namespace
}  // namespace terminals
