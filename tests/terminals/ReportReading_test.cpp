#include "terminals/exchange/ReportReading.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/terminals/ExchangeFixture.h"

namespace terminals {
namespace {

using namespace testing;

// Each fetch has the server leave out.tsd with one document, which the operator chooses.
class ReportReading : public ::testing::Test, public ExchangeFixture {
 protected:
  std::u16string document = u"|1;Приход;Приход 12;\r\n?12;7;10.5;4;3;111;\r\n?12;8;2;1;5;222;\r\n";

  ReportReading() {
    env.on_open = [this] { PutOutTsd(document); };
    env.operator_choice = [](const std::vector<std::u16string>&) { return std::optional<std::size_t>(0); };
  }
  int Fetches() const { return static_cast<int>(env.started.size()); }
  std::tuple<std::u16string, double, std::int32_t> Fields() const { return {o.f1, o.f2, o.f3}; }
};

TEST_F(ReportReading, RecordsOfTheChosenDocumentOneByOne) {
  EXPECT_EQ(Call(kGetCountRecord), Value::Integer(2));
  EXPECT_EQ(OperationValue(), 0);
  EXPECT_EQ(o.g_CountRecord, 2);
  EXPECT_EQ(Call(kGetRecord), Value::Integer(0));
  EXPECT_EQ(Fields(), std::make_tuple(std::u16string(u"111"), 3.0, 3));
  EXPECT_EQ(Call(kGetField, {Value::Text(u"3")}), Value::Integer(3));
  EXPECT_EQ(Call(kGetField, {Value::Text(u"1")}), Value::Text(u"111"));
  EXPECT_EQ(Call(kGetField, {Value::Integer(2)}), Value::Double(3.0));
  for (const auto* other : {u"4", u" 1", u"01", u""})
    EXPECT_EQ(Call(kGetField, {Value::Text(other)}), Value::Integer(0)) << common::ToUtf8(other);
  EXPECT_EQ(Call(kGetRecord), Value::Integer(0));
  EXPECT_EQ(Fields(), std::make_tuple(std::u16string(u"222"), 5.0, 5));
  EXPECT_EQ(Call(kGetRecord), Value::Integer(1));
  EXPECT_EQ(Fields(), std::make_tuple(std::u16string(u"222"), 5.0, 5));
  EXPECT_EQ(component.State().Currec, 2);
  EXPECT_EQ(Fetches(), 1);
}

TEST_F(ReportReading, GetRecordLogsWhatItHandsOver) {
  Call(kBeginReport);
  env.log.clear();
  Call(kGetRecord);
  const std::vector<std::u16string> want = {
      u"GetRecord: start", u"Текущая строка Currec =0", u"Memo.Count = 2",
      u"GetRecord:  Info(f1=\"111\", f2=f3=\"3\")", u"g_Value = 0", u"memo.Count = 2"};
  EXPECT_EQ(env.log, want);
  Call(kGetRecord);
  env.log.clear();
  Call(kGetRecord);
  EXPECT_EQ(env.log, (std::vector<std::u16string>{u"GetRecord: start", u"Текущая строка Currec =2",
                                                   u"Memo.Count = 2", u"g_Value = 1 Begin", u"memo.Count = 2"}));
}

TEST_F(ReportReading, AnOpenReportIsNotFetchedAgain) {
  EXPECT_EQ(Call(kBeginReport), Value::Integer(0));
  EXPECT_EQ(o.g_CountRecord, 2);
  Call(kGetRecord);
  EXPECT_EQ(Call(kBeginReport), Value::Integer(0));
  EXPECT_EQ(component.State().Currec, 0);
  EXPECT_EQ(Call(kGetCountRecord), Value::Integer(2));
  EXPECT_EQ(Fetches(), 1);
  EXPECT_EQ(env.CountLog(u"Обмен выполнился"), 1);
  EXPECT_EQ(env.CountLog(u"g_CountRecord = 2"), 2);
  EXPECT_EQ(env.CountLog(u"ПолучитьКоличествоЗаписей = 2"), 1);

  EXPECT_EQ(Call(kEndReport), Value::Integer(0));
  EXPECT_EQ(env.log.back(), u"КонецОтчета got0=true");
  EXPECT_EQ(Call(kGetRecord), Value::Integer(0));  // the lines stay until the next fetch
  Call(kGetCountRecord);
  EXPECT_EQ(Fetches(), 2);
}

TEST_F(ReportReading, EndReportBeforeAnyOpeningAndAReportWithoutRecords) {
  Call(kEndReport);
  EXPECT_EQ(env.log, std::vector<std::u16string>{u"КонецОтчета got0=false"});
  env.operator_choice = nullptr;  // the list is closed without a choice
  EXPECT_EQ(Call(kGetCountRecord), Value::Integer(0));
  EXPECT_EQ(Fetches(), 1);
  EXPECT_EQ(Call(kGetRecord), Value::Integer(1));
}

TEST_F(ReportReading, QuantitiesAreDeliveredWholeWithTheirBarcode) {
  struct Case {
    std::u16string line;
    std::u16string f1;
    double f2;
    std::int32_t f3;
    bool logged;  // an unreadable quantity is named in the log
  };
  const Case cases[] = {
      {u"?1;2;3;4;10.5;111;", u"111", 10.5, 10, false},
      {u"?1;2;3;4;10,5;222;", u"222", 10.5, 10, false},
      {u"?1;2;3;4;-2,75;333;", u"333", -2.75, -2, false},
      {u"?1;2;3;4; 7 ;444;", u"444", 7.0, 7, false},
      {u"?1;2;3;4;abc;555;", u"555", 0.0, 0, true},
      {u"?1;2;3;4;;666;", u"666", 0.0, 0, true},
      {u"?1;2;3;4;99999999999;777;", u"777", 0.0, 0, true},
      {u"?1;2;3;4;5", u"", 5.0, 5, false},  // five fields: no barcode
      {u"?1;2;3;4;6;888", u"888", 6.0, 6, false},  // the text after the last ";" is a field too
  };
  std::u16string file = u"|1;a;\r\n";
  for (const Case& c : cases) file += c.line + u"\r\n";
  document = file;
  Call(kBeginReport);
  int record = 0;
  for (const Case& c : cases) {
    ++record;
    o.f2 = 99;
    o.f3 = 99;
    EXPECT_EQ(Call(kGetRecord), Value::Integer(0)) << common::ToUtf8(c.line);
    EXPECT_EQ(Fields(), std::make_tuple(c.f1, c.f2, c.f3)) << common::ToUtf8(c.line);
    bool logged = false;
    for (const auto& l : env.log)
      logged = logged || (l.starts_with(u"GetRecord: количество") &&
                          l.find(u"записи " + common::ToU16(record) + u" (штрих-код \"" + c.f1 + u"\")") !=
                              std::u16string::npos);
    EXPECT_EQ(logged, c.logged) << common::ToUtf8(c.line);
  }
}

TEST_F(ReportReading, AFailedFetchIsLoggedByGetCountRecordAndRaisedByBeginReport) {
  std::filesystem::create_directory(folder.Folder() / "config.ini");
  component.State().Memo = {u"?1;2;3;4;5;6;"};
  EXPECT_EQ(Call(kGetCountRecord), Value::Integer(0));
  EXPECT_FALSE(component.State().ReportOpen);
  EXPECT_NE(o.g_ResultDescription.find(u"config.ini"), std::u16string::npos);
  EXPECT_EQ(env.CountLog(u"ПолучитьКоличествоЗаписей. Произошла ошибка" + o.g_ResultDescription), 1);
  EXPECT_THROW(Call(kBeginReport), Error);
  EXPECT_FALSE(component.State().ReportOpen);
  EXPECT_EQ(Fetches(), 0);
}

TEST_F(ReportReading, GetFieldRaisesTheParameterError) {
  try {
    Call(kGetField, {Value::Other(u"Объект")});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 1 не может быть преобразован в строку.");
  }
  EXPECT_EQ(env.log, std::vector<std::u16string>{u"GetField"});
}

}  // namespace
}  // namespace terminals
