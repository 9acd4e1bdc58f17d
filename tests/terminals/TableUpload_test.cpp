#include "terminals/exchange/TableUpload.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "terminals/driver/GoodsExchangeFile.h"
#include "tests/terminals/ExchangeFixture.h"

namespace terminals {
namespace {

using namespace testing;

class TableUpload : public ::testing::Test, public ExchangeFixture {};

TEST(TableValues, EveryLineBreakBecomesBlanks) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"Хлеб\r\nбелый", u"Хлеб  белый"},
      {u"a\r\nb\r\nc", u"a  b  c"},
      {u"a\rb", u"a b"},
      {u"a\nb", u"a b"},
      {u"\n\r", u"  "},
      {u"", u""},
      {u"без переноса", u"без переноса"},
  };
  for (const auto& [in, want] : cases) {
    ComponentState state;
    AddValueToTable(state, u"1");
    AddValueToTable(state, in);
    EXPECT_EQ(state.Table.Cell(0, 2), want) << common::ToUtf8(in);
  }
}

TEST_F(TableUpload, TwoRowsBecomeSortedGoodsRecordsAndTheSendJobRuns) {
  EXPECT_EQ(Call(kBeginDownLoadTable), Value::Integer(0));
  AddRow(u"5000", u"Хлеб", u"25.50", u"");
  AddRow(u"1234", u"Молоко", u"60", u"1 л");
  o.g_NumberForm = 12;
  EXPECT_EQ(Call(kDownLoadTable), Value::Integer(0));

  EXPECT_EQ(env.files[InTsd()], common::EncodeAnsi(u"@0;1234;0;60;Молоко;1 л;\r\n@1;5000;0;25.50;Хлеб;;\r\n"));
  EXPECT_EQ(env.removed, (std::vector<std::u16string>{u"C:\\Temp\\12.txt", component.Exchange().File(u"exchange-job.ini")}));
  EXPECT_EQ(env.started, std::vector<std::u16string>{component.ComponentFolder() + u"Kestrel.exe"});
  EXPECT_EQ(OperationValue(), 1);
  EXPECT_EQ(o.g_field, u"1 л");
  EXPECT_EQ(component.State().Table.Rows(), 0u);
  EXPECT_TRUE(env.shown.empty());
  const std::vector<std::u16string> want_log = {
      u"form1.AdvStringGrid1.clear;", u"DownLoadTable", u"DownLoadTable - 12", u"Запуск сервера",
      component.ComponentFolder() + u"Kestrel.exe", u"Сервер обмена работает",
      u"Конец выполнения обмена, код завершения 0", u"Конец выполнения обмена"};
  EXPECT_EQ(env.log, want_log);
}

// One rule for a value that in.tsd cannot carry (above all a ";", which would shift the record's
// fields), whichever class uploads it: the same line in the file, the same line in the log.
TEST_F(TableUpload, UnsafeValuesFollowOneRuleInBothClasses) {
  struct Case {
    const char* what;
    std::array<std::u16string, 4> row;  // barcode, name, price, the second information field
    std::u16string line;
    std::size_t changed;  // values that were changed, each a log line
  };
  const Case cases[] = {
      {"\";\" in the name", {u"4600", u"Сок; яблочный; 1 л", u"89.90", u"шт"}, u"@0;4600;0;89.90;Сок, яблочный, 1 л;шт;", 1},
      {"\";\" in every value", {u"1;2", u"a;b", u"3;4", u"x;"}, u"@0;1,2;0;3,4;a,b;x,;", 4},
      {"outside the code page", {u"5", u"Tea \u2615", u"1", u""}, u"@0;5;0;1;Tea ?;;", 1},
      {"a tab", {u"6", u"a\tb", u"1", u""}, u"@0;6;0;1;a b;;", 1},
      {"nothing to change", {u"7", u"Хлеб, белый", u"1", u"1 шт."}, u"@0;7;0;1;Хлеб, белый;1 шт.;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.log.clear();
    Call(kBeginDownLoadTable);
    AddRow(c.row[0], c.row[1], c.row[2], c.row[3]);
    Call(kDownLoadTable);
    EXPECT_EQ(common::ToUtf8(InTsdText()), common::ToUtf8(c.line + u"\r\n"));
    std::vector<std::u16string> changes;
    for (const std::u16string& line : env.log)
      if (line.starts_with(u"Выгрузка: запись 1 ")) changes.push_back(line);
    EXPECT_EQ(changes.size(), c.changed);

    driver::GoodsRecord goods;
    goods.barcode = c.row[0];
    goods.name = c.row[1];
    goods.price = c.row[2];
    goods.unit = c.row[3];
    const driver::GoodsExchangeFile file = driver::BuildGoodsExchangeFile({goods}, driver::InfoField2Source::Unit);
    EXPECT_EQ(file.bytes, env.files[InTsd()]);
    EXPECT_EQ(file.log, changes);
  }
}

TEST_F(TableUpload, RowsSortByColumnsInCodeUnitOrder) {
  using Row = std::array<std::u16string, 4>;
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::u16string want;
  };
  const Case cases[] = {
      {"text order, not number order", {{u"9", u"", u"", u""}, {u"10", u"", u"", u""}}, u"@0;10;0;;;;\r\n@1;9;0;;;;\r\n"},
      {"capitals first", {{u"abc", u"", u"", u""}, {u"ABC", u"", u"", u""}}, u"@0;ABC;0;;;;\r\n@1;abc;0;;;;\r\n"},
      {"same barcode: by name",
       {{u"1", u"Сыр", u"", u""}, {u"1", u"Масло", u"", u""}},
       u"@0;1;0;;Масло;;\r\n@1;1;0;;Сыр;;\r\n"},
      {"the beginning of a text first, the empty text before all",
       {{u"123", u"", u"", u""}, {u"12", u"", u"", u""}, {u"", u"", u"", u""}},
       u"@0;;0;;;;\r\n@1;12;0;;;;\r\n@2;123;0;;;;\r\n"},
      {"then price, then the fourth value",
       {{u"1", u"a", u"5", u"y"}, {u"1", u"a", u"5", u"x"}, {u"1", u"a", u"40", u"z"}},
       u"@0;1;0;40;a;z;\r\n@1;1;0;5;a;x;\r\n@2;1;0;5;a;y;\r\n"},
      {"Cyrillic by code: Ё before А, я before ё", {{u"ё", u"", u"", u""}, {u"я", u"", u"", u""}, {u"А", u"", u"", u""}, {u"Ё", u"", u"", u""}},
       u"@0;Ё;0;;;;\r\n@1;А;0;;;;\r\n@2;я;0;;;;\r\n@3;ё;0;;;;\r\n"},
  };
  for (const Case& c : cases) {
    Call(kBeginDownLoadTable);
    for (const Row& r : c.rows) AddRow(r[0], r[1], r[2], r[3]);
    Call(kDownLoadTable);
    EXPECT_EQ(common::ToUtf8(InTsdText()), common::ToUtf8(c.want)) << c.what;
  }
}

TEST(TableSort, ComparesUtf16CodeUnitsNotCodePoints) {
  // A character beyond the basic plane is stored as surrogates (0xD8xx), below U+FFFD.
  ComponentState state;
  for (const std::u16string v : {u"\uFFFD", u"\U0001F600", u"", u""}) AddValueToTable(state, v);
  for (const std::u16string v : {u"\U0001F600", u"", u"", u""}) AddValueToTable(state, v);
  EXPECT_EQ(SortedRows(state.Table), (std::vector<std::uint32_t>{1, 0}));
}

TEST_F(TableUpload, AnEmptyTableWritesAnEmptyFileAndStillRunsTheServer) {
  Call(kBeginDownLoadTable);
  Call(kDownLoadTable);
  EXPECT_EQ(env.files.at(InTsd()), "");
  EXPECT_EQ(env.started.size(), 1u);
}

TEST_F(TableUpload, ASecondTableHoldsOnlyItsOwnRowsFromCodeZero) {
  AddRow(u"1", u"a", u"1", u"");
  AddRow(u"2", u"b", u"2", u"");
  Call(kDownLoadTable);
  Call(kBeginDownLoadTable);
  AddRow(u"3", u"c", u"3", u"");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;3;0;3;c;;\r\n");
}

TEST_F(TableUpload, ClearTableBufferInTheMiddleChangesNothing) {
  AddRow(u"1", u"a", u"1", u"");
  Add(u"2");
  EXPECT_EQ(Call(kClearTableBuffer), Value::Integer(0));
  Add(u"b");
  Add(u"2");
  Add(u"");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;1;0;1;a;;\r\n@1;2;0;2;b;;\r\n");
}

TEST_F(TableUpload, AnIncompleteLastRowIsWrittenWithEmptyCellsAndTheNextTableStartsANewRow) {
  AddRow(u"1", u"a", u"1", u"x");
  Add(u"2");
  Add(u"b");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;1;0;1;a;x;\r\n@1;2;0;;b;;\r\n");
  EXPECT_EQ(env.CountLog(u"DownLoadTable: в последней строке таблицы 2 значения из 4; недостающие значения записаны "
                         u"пустыми"),
            1);
  // With or without BeginDownLoadTable, the next values fill a row of their own from its first cell.
  Add(u"3");
  Add(u"c");
  Add(u"3");
  Add(u"z");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;3;0;3;c;z;\r\n");
  Add(u"4");
  Call(kBeginDownLoadTable);
  AddRow(u"5", u"e", u"5", u"");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;5;0;5;e;;\r\n");
}

TEST_F(TableUpload, AValueThatCannotBecomeTextAddsNothing) {
  Add(u"1");
  try {
    Call(kAddInTable, {Value::Other(u"Объект")});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 1 не может быть преобразован в строку.");
  }
  EXPECT_EQ(component.State().TableColumn, 1);
  EXPECT_EQ(o.g_field, u"1");
  Add(u"a");
  Add(u"1");
  Add(u"");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;1;0;1;a;;\r\n");
}

// A host script that hands its rows over again after the error, without BeginDownLoadTable, gets
// each row once.
TEST_F(TableUpload, AFileThatCannotBeWrittenEmptiesTheTableAndStartsNoServer) {
  AddRow(u"1", u"a", u"1", u"");
  AddRow(u"2", u"b", u"2", u"");
  env.fail_writes = true;
  try {
    Call(kDownLoadTable);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_NE(e.Text().find(u"Не удалось записать файл " + InTsd()), std::u16string::npos);
    EXPECT_EQ(o.g_ResultDescription, e.Text());
  }
  EXPECT_TRUE(env.started.empty());
  EXPECT_EQ(OperationValue(), -1);
  EXPECT_EQ(component.State().Table.Rows(), 0u);
  env.fail_writes = false;
  AddRow(u"1", u"a", u"1", u"");
  AddRow(u"2", u"b", u"2", u"");
  Call(kDownLoadTable);
  EXPECT_EQ(InTsdText(), u"@0;1;0;1;a;;\r\n@1;2;0;2;b;;\r\n");
  EXPECT_EQ(env.started.size(), 1u);
}

TEST(TableBufferMemory, CostsLittleMoreThanItsText) {
  TableBuffer table;
  std::size_t text_bytes = 0;
  for (int r = 0; r < 10000; ++r) {
    table.AppendRow();
    const std::u16string values[4] = {u"46000000" + common::ToU16(r), u"Молоко \"Домик в деревне\" 1 л",
                                      u"89,90", u"1 л"};
    for (int c = 0; c < 4; ++c) {
      table.Set(table.Rows() - 1, c + 1, values[c]);
      text_bytes += values[c].size() * sizeof(char16_t);
    }
  }
  EXPECT_EQ(table.Cell(9999, 1), u"460000009999");
  EXPECT_EQ(table.Cell(0, 2), u"Молоко \"Домик в деревне\" 1 л");
  EXPECT_LT(table.MemoryBytes(), text_bytes + 10000 * 64 + 64 * 1024);
  table.Clear();
  EXPECT_LT(table.MemoryBytes(), 1024u);
}

}  // namespace
}  // namespace terminals
