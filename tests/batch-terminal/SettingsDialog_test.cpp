#include "terminals/exchange/SettingsDialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/files.h"
#include "common/text.h"
#include "tests/batch-terminal/FakeBatchTerminal.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;

const NumberFormat kComma{u',', u'\u00A0'};
const NumberFormat kPoint{u'.', u','};

class SettingsDialogRules : public ::testing::Test {
 protected:
  std::filesystem::path Ini() const { return folder_.Folder() / "config.ini"; }
  void WriteIni(const std::string& text) { std::ofstream(Ini(), std::ios::binary) << text; }
  std::u16string Read(const char16_t* section, const char16_t* key) {
    return common::IniFile(Ini()).ReadString(section, key, u"(none)");
  }
  ComponentFolderFixture folder_;
};

TEST_F(SettingsDialogRules, ShowsEveryDefaultForAMissingFile) {
  const auto v = ShowSettings(common::IniFile(Ini()), kComma);
  EXPECT_EQ(v.edit3, u"Terminals");
  EXPECT_EQ(PortItems()[static_cast<std::size_t>(v.combo1)], u"COM1");
  EXPECT_EQ(BaudItems()[static_cast<std::size_t>(v.combo2)], u"115200");
  EXPECT_EQ(ParityItems()[static_cast<std::size_t>(v.combo3)], u"Нет");
  EXPECT_EQ(DataBitsItems()[static_cast<std::size_t>(v.combo4)], u"8");
  EXPECT_EQ(StopBitsItems()[static_cast<std::size_t>(v.combo5)], u"1");
  EXPECT_EQ(TimeOutItems()[static_cast<std::size_t>(v.combo6)], u"2000");
  EXPECT_TRUE(v.check1);
  EXPECT_EQ(v.edit1, u"3");
  EXPECT_EQ(v.numbers, (std::vector<std::u16string>{u"1", u"2", u"3"}));
  EXPECT_EQ(v.captions, (std::vector<std::u16string>{u"Штрих-код", u"Наименование", u"Инф. поле 1 (Цена)"}));
  EXPECT_EQ(v.edit2, u"13");
  EXPECT_FALSE(v.check2);
}

TEST_F(SettingsDialogRules, StoredValuesOutsideTheListsSelectNothing) {
  WriteIni(
      "[PortParams]\r\nPortNumber=12\r\nBaudRate=4800\r\nParity=2\r\nDataBits=7\r\nStopBits=1,5\r\nTimeOut=5000\r\n"
      "DeviceEnabled=1\r\n[FieldsParams]\r\nFieldsCount=4\r\nField1=4\r\nField4=1\r\n[WithFloat]\r\nWithFloat=1\r\n");
  const auto comma = ShowSettings(common::IniFile(Ini()), kComma);
  EXPECT_EQ(comma.combo1, -1);
  EXPECT_EQ(comma.combo2, -1);  // 4800 is not offered
  EXPECT_EQ(comma.combo3, 2);
  EXPECT_EQ(comma.combo4, 1);
  EXPECT_EQ(comma.combo5, -1);  // "1,5" is read but the list offers "1.5"
  EXPECT_EQ(comma.combo6, 4);
  EXPECT_FALSE(comma.check1);
  EXPECT_TRUE(comma.check2);
  EXPECT_EQ(comma.numbers, (std::vector<std::u16string>{u"4", u"2", u"3", u"1"}));
  EXPECT_EQ(comma.captions.back(), u"Инф. поле 2");
  // With a decimal point "1,5" is no number at all: the default 1 is shown.
  EXPECT_EQ(ShowSettings(common::IniFile(Ini()), kPoint).combo5, 0);
}

TEST_F(SettingsDialogRules, ApplyWritesAndChecksTheFieldNumbers) {
  auto v = ShowSettings(common::IniFile(Ini()), kComma);
  v.edit3 = u"Склад";
  v.combo1 = 3;
  v.combo2 = 2;
  v.check1 = false;
  v.numbers = {u"3", u"1", u"2"};
  v.check2 = true;
  common::IniFile ini(Ini());
  EXPECT_EQ(ApplySettings(v, ini, kComma).kind, ApplyOutcome::Saved);
  EXPECT_EQ(Read(u"AddInName", u"Name"), u"Склад");
  EXPECT_EQ(Read(u"PortParams", u"PortNumber"), u"4");
  EXPECT_EQ(Read(u"PortParams", u"BaudRate"), u"19200");
  EXPECT_EQ(Read(u"PortParams", u"StopBits"), u"1");
  EXPECT_EQ(Read(u"PortParams", u"TimeOut"), u"2000");
  EXPECT_EQ(Read(u"PortParams", u"DeviceEnabled"), u"1");
  EXPECT_EQ(Read(u"FieldsParams", u"Field1"), u"3");
  EXPECT_EQ(Read(u"FieldsParams", u"Field2"), u"1");
  EXPECT_EQ(Read(u"FieldsParams", u"Field3"), u"2");
  EXPECT_EQ(Read(u"WithFloat", u"WithFloat"), u"1");

  // A number twice: the Field keys stay, the keys after the check are still written.
  v.numbers = {u"1", u"1", u"3"};
  v.edit2 = u"8";
  v.check1 = true;
  const auto wrong = ApplySettings(v, ini, kComma);
  EXPECT_EQ(wrong.kind, ApplyOutcome::WrongFieldNumbers);
  EXPECT_EQ(wrong.message, u"Ошибка в номерах полей!");
  EXPECT_EQ(Read(u"FieldsParams", u"Field1"), u"3");
  EXPECT_EQ(Read(u"FieldsParams", u"Field2"), u"1");
  EXPECT_EQ(Read(u"PortParams", u"DeviceEnabled"), u"0");
  EXPECT_EQ(Read(u"FieldShtrihSize", u"FieldShtrihSize"), u"8");
}

TEST_F(SettingsDialogRules, AConversionFailureStopsAtItsKey) {
  auto v = ShowSettings(common::IniFile(Ini()), kComma);
  common::IniFile ini(Ini());
  // Four fields with the new row left empty: FieldsCount is already stored.
  v.edit1 = u"4";
  v.numbers.push_back(u"");
  v.edit2 = u"9";
  const auto empty_cell = ApplySettings(v, ini, kComma);
  EXPECT_EQ(empty_cell.kind, ApplyOutcome::ConversionFailed);
  EXPECT_FALSE(empty_cell.message.empty());
  EXPECT_EQ(Read(u"FieldsParams", u"FieldsCount"), u"4");
  EXPECT_EQ(Read(u"FieldsParams", u"Field1"), u"(none)");
  EXPECT_EQ(Read(u"FieldShtrihSize", u"FieldShtrihSize"), u"(none)");

  // "1.5" stop bits with a decimal comma stop the saving before TimeOut.
  v = ShowSettings(common::IniFile(Ini()), kComma);
  v.combo5 = 1;
  v.combo6 = 0;
  EXPECT_EQ(ApplySettings(v, ini, kComma).kind, ApplyOutcome::ConversionFailed);
  EXPECT_EQ(Read(u"PortParams", u"TimeOut"), u"2000");  // as the first attempt left it
  EXPECT_EQ(ApplySettings(v, ini, kPoint).kind, ApplyOutcome::Saved);
  EXPECT_EQ(Read(u"PortParams", u"StopBits"), u"1.5");
  EXPECT_EQ(Read(u"PortParams", u"TimeOut"), u"1000");

  // No speed selected.
  v.combo2 = -1;
  EXPECT_EQ(ApplySettings(v, ini, kPoint).kind, ApplyOutcome::ConversionFailed);
}

TEST(SettingsDialogInput, KeysCountsAndRememberedNumbers) {
  EXPECT_TRUE(FieldNumbersValid({3, 1, 2}));
  EXPECT_TRUE(FieldNumbersValid({4, 3, 2, 1}));
  EXPECT_FALSE(FieldNumbersValid({1, 1, 3}));
  EXPECT_FALSE(FieldNumbersValid({1, 2, 5}));
  EXPECT_FALSE(FieldNumbersValid({0, 1, 2}));
  for (char16_t k : {u'3', u'4', char16_t{8}, char16_t{13}}) EXPECT_TRUE(Edit1AcceptsKey(k)) << int(k);
  for (char16_t k : {u'1', u'2', u'5', u'a', u'-'}) EXPECT_FALSE(Edit1AcceptsKey(k)) << int(k);
  for (char16_t k : {u'1', u'2', u'3', u'4'}) EXPECT_TRUE(StringGrid1AcceptsKey(k)) << int(k);
  for (char16_t k : {u'0', u'5', char16_t{8}, u'x'}) EXPECT_FALSE(StringGrid1AcceptsKey(k)) << int(k);
  EXPECT_EQ(GridRowsForFieldCount(u"4"), 4);
  EXPECT_EQ(GridRowsForFieldCount(u""), std::nullopt);
  EXPECT_EQ(GridRowsForFieldCount(u"256"), std::nullopt);  // taken as one byte: 0
  EXPECT_EQ(NumberOnEntering(u"13"), 13);
  EXPECT_EQ(TextOnLeaving(u"", 13), u"13");
  EXPECT_EQ(TextOnLeaving(u"7", 13), u"7");
}

TEST(SettingsDialogConnection, UsesTheChosenPortAndTellsTheAnswer) {
  testing::FakeBatchPorts terminal;
  terminal.time_date_answer = 1;
  EXPECT_EQ(TestConnection(terminal, 4, 0), u"Связь установлена!");
  const std::vector<std::string> calls{"ClearProtocolOptionsList", "Comport 5", "Baudrate 9600", "IrDADevice 1",
                                       "StartProtocol 1 10", "AddGetTerminalTimeDate 1", "StopProtocol"};
  EXPECT_EQ(terminal.record.calls, calls);
  terminal.time_date_answer = 0;
  EXPECT_EQ(TestConnection(terminal, 0, 5), u"Связь отсутствует!");
  EXPECT_THROW(TestConnection(terminal, 0, -1), Error);
  terminal.fail_creation = true;
  EXPECT_THROW(TestConnection(terminal, 0, 5), Error);
}

}  // namespace
}  // namespace terminals
