#include "terminals/ObjectModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "common/files.h"
#include "common/text.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;
using testing::FakeExchange;
using testing::FakeParams;

struct Names {
  const char16_t* rus;
  const char16_t* eng;
};

const Names kPropertyNames[40] = {
    {u"УстройствоВключено", u"DeviceEnabled"},
    {u"Результат", u"ResultCode"},
    {u"ОписаниеРезультата", u"ResultDescription"},
    {u"Версия", u"Version"},
    {u"НомерПорта", u"PortNumber"},
    {u"СкоростьОбмена", u"BaudRate"},
    {u"Четность", u"Parity"},
    {u"БитыДанных", u"DataBits"},
    {u"СтопБиты", u"StopBits"},
    {u"Таймаут", u"TimeOut"},
    {u"Модель", u"Model"},
    {u"ИмяТекущегоУстройства", u"NameDevice"},
    {u"НомерФормы", u"FormNumber"},
    {u"ПоказатьПрогресс", u"ShowProgress"},
    {u"Поле1", u"Field1"},
    {u"Поле2", u"Field2"},
    {u"Поле3", u"Field3"},
    {u"Поле4", u"Field4"},
    {u"Поле5", u"Field5"},
    {u"Поле6", u"Field6"},
    {u"Поле7", u"Field7"},
    {u"Поле8", u"Field8"},
    {u"Поле9", u"Field9"},
    {u"Поле10", u"Field10"},
    {u"Поле11", u"Field11"},
    {u"Поле12", u"Field12"},
    {u"Поле13", u"Field13"},
    {u"Поле14", u"Field14"},
    {u"Поле15", u"Field15"},
    {u"Поле16", u"Field16"},
    {u"КолЗапОтчета", u"RecordCount"},
    {u"КоличествоПолей", u"FieldCount"},
    {u"КоличествоУстройств", u"DeviceCount"},
    {u"ТекущееУстройство", u"CurrentDeviceIndex"},
    {u"НомерТекущегоУстройства", u"CurrentDeviceNumber"},
    {u"ИмяТекущегоУстройства", u"CurrentDeviceName"},
    {u"КоличествоУстройств", u"DeviceCount"},
    {u"Пусто", u"Empty"},
    {u"КодОшибки", u"ErrorCode"},
    {u"КоличествоФорм", u"FormsNumber"},
};

struct MethodRow {
  const char16_t* rus;
  const char16_t* eng;
  std::int32_t params;
};

const MethodRow kMethods[17] = {
    {u"ОчиститьБуферТаблицы", u"ClearTableBuffer", 0},
    {u"НачатьЗагрузкуТаблицы", u"BeginDownLoadTable", 0},
    {u"ДобавитьВТаблицу", u"AddInTable", 1},
    {u"ЗагрузитьТаблицу", u"DownLoadTable", 0},
    {u"ПолучитьКоличествоЗаписей", u"GetCountRecord", 0},
    {u"НачалоОтчета", u"BeginReport", 0},
    {u"ПолучитьЗапись", u"GetRecord", 0},
    {u"КонецОтчета", u"EndReport", 0},
    {u"Очистить", u"Clear", 0},
    {u"КолЗапОтчета2", u"GetCountRecord2", 0},
    {u"ПолучитьПоле", u"GetField", 1},
    {u"ПоказатьСвойства", u"ShowProperties", 0},
    {u"ПолучитьКоличествоПолей", u"GetFieldCount", 0},
    {u"ДобавитьУстройство", u"AddDevice", 0},
    {u"УдалитьУстройство", u"RemoveDevice", 0},
    {u"ПолучитьИмяФормы", u"GetFormName", 0},
    {u"ОплатаКартойКазКом", u"PayCardKazKom", 3},
};

class ObjectModel : public ::testing::Test {
 protected:
  ComponentFolderFixture folder;
  FakeExchange outside;
  Environment env{outside.OnDisk(), folder.Load()};
  T_vk_object o{env};

  Value Read(std::int32_t n) {
    o.g_Value = Value();
    CallProperty(o, n, m_get_value);
    return o.g_Value;
  }
  void Write(std::int32_t n, Value v) {
    o.g_Value = std::move(v);
    CallProperty(o, n, m_set_value);
  }
  Value Run(std::int32_t n, FakeParams* params = nullptr) {
    o.g_Value = Value::Integer(0);
    o.g_Params = params;
    CallMethod(o, n, m_execute);
    o.g_Params = nullptr;
    return o.g_Value;
  }
  std::string LogText() {
    return common::ReadFileBytes(folder.Folder() / "log.txt").value_or("");
  }
};

TEST_F(ObjectModel, EveryMemberAnswersItsNamesAndNothingElseInNameModes) {
  for (std::int32_t n = 0; n < 40; ++n) {
    EXPECT_EQ(CallProperty(o, n, m_rus_name), kPropertyNames[n].rus) << n;
    EXPECT_EQ(CallProperty(o, n, m_eng_name), kPropertyNames[n].eng) << n;
    EXPECT_EQ(CallProperty(o, n, m_n_params), u"") << n;
  }
  for (std::int32_t n = 0; n < 17; ++n) {
    EXPECT_EQ(CallMethod(o, n, m_rus_name), kMethods[n].rus) << n;
    EXPECT_EQ(CallMethod(o, n, m_eng_name), kMethods[n].eng) << n;
  }
  EXPECT_EQ(T_vk_object::Property(40), nullptr);
  EXPECT_EQ(T_vk_object::Property(-1), nullptr);
  EXPECT_EQ(T_vk_object::Method(17), nullptr);
}

TEST_F(ObjectModel, ParameterCountsAndPropertiesIgnoreTheCountMode) {
  for (std::int32_t n = 0; n < 17; ++n) {
    o.g_NParams = 99;
    CallMethod(o, n, m_n_params);
    EXPECT_EQ(o.g_NParams, kMethods[n].params) << n;
  }
  o.g_NParams = 99;
  CallProperty(o, 4, m_n_params);
  EXPECT_EQ(o.g_NParams, 99);
}

TEST_F(ObjectModel, InitialAndFixedValues) {
  EXPECT_EQ(o.g_Value, Value::Text(u""));
  const std::pair<std::int32_t, Value> cases[] = {
      {0, Value::Integer(0)},       {1, Value::Integer(0)},
      {2, Value::Text(u"")},        {3, Value::Text(u"A3.6")},
      {4, Value::Integer(0)},       {10, Value::Text(u"PHL1004")},
      {11, Value::Text(u"PHL1004_ZEMTA_Device_TSD_1")},
      {12, Value::Integer(0)},      {13, Value::Boolean(false)},
      {14, Value::Text(u"")},       {15, Value::Double(0.0)},
      {16, Value::Integer(0)},      {29, Value::Text(u"")},
      {31, Value::Integer(2)},      {32, Value::Integer(1)},
      {33, Value::Integer(1)},      {34, Value::Integer(1)},
      {35, Value::Text(u"OPH1004")}, {36, Value::Integer(1)},
      {37, Value::Integer(2)},      {38, Value::Integer(0)},
      {39, Value::Integer(2)},
  };
  for (const auto& [n, v] : cases) EXPECT_EQ(Read(n), v) << n;
}

TEST_F(ObjectModel, WritesConvertIntoTheirFields) {
  Write(4, Value::Text(u"12"));
  EXPECT_EQ(Read(4), Value::Integer(12));
  Write(1, Value::Double(7.5));
  EXPECT_EQ(Read(1), Value::Integer(8));
  Write(15, Value::Text(u"3,25"));
  EXPECT_EQ(Read(15), Value::Double(3.25));
  Write(16, Value::Boolean(true));
  EXPECT_EQ(Read(16), Value::Integer(-1));
  Write(14, Value::Integer(5));
  EXPECT_EQ(Read(14), Value::Text(u"5"));
  Write(13, Value::Text(u"1"));
  EXPECT_EQ(Read(13), Value::Boolean(true));
  // Each text field keeps its own value.
  for (std::int32_t n = 17; n <= 29; ++n) Write(n, Value::Text(u"поле " + common::ToU16(n)));
  for (std::int32_t n = 17; n <= 29; ++n) EXPECT_EQ(Read(n), Value::Text(u"поле " + common::ToU16(n))) << n;
}

// Every stored property keeps its own value in its own field: a member wired to a neighbour's
// field would show here.
TEST_F(ObjectModel, EachStoredPropertyHasItsOwnField) {
  struct Row {
    std::int32_t n;
    Value written;
    Value read;
    std::function<Value(const T_vk_object&)> field;
  };
  const Row rows[] = {
      {1, Value::Integer(11), Value::Integer(11), [](const T_vk_object& x) { return Value::Integer(x.g_Result); }},
      {4, Value::Integer(12), Value::Integer(12), [](const T_vk_object& x) { return Value::Integer(x.g_NumberPort); }},
      {5, Value::Integer(13), Value::Integer(13), [](const T_vk_object& x) { return Value::Integer(x.g_SpeedChange); }},
      {6, Value::Integer(14), Value::Integer(14), [](const T_vk_object& x) { return Value::Integer(x.g_Parity); }},
      {7, Value::Integer(15), Value::Integer(15), [](const T_vk_object& x) { return Value::Integer(x.g_BitData); }},
      {8, Value::Integer(16), Value::Integer(16), [](const T_vk_object& x) { return Value::Integer(x.g_StopBit); }},
      {9, Value::Integer(17), Value::Integer(17), [](const T_vk_object& x) { return Value::Integer(x.g_TimeOut); }},
      {12, Value::Integer(18), Value::Integer(18), [](const T_vk_object& x) { return Value::Integer(x.g_NumberForm); }},
      {13, Value::Integer(1), Value::Boolean(true), [](const T_vk_object& x) { return Value::Boolean(x.g_ShowProgress); }},
      {14, Value::Integer(19), Value::Text(u"19"), [](const T_vk_object& x) { return Value::Text(x.f1); }},
      {15, Value::Integer(20), Value::Double(20.0), [](const T_vk_object& x) { return Value::Double(x.f2); }},
      {16, Value::Integer(21), Value::Integer(21), [](const T_vk_object& x) { return Value::Integer(x.f3); }},
      {17, Value::Integer(22), Value::Text(u"22"), [](const T_vk_object& x) { return Value::Text(x.f4); }},
      {29, Value::Integer(23), Value::Text(u"23"), [](const T_vk_object& x) { return Value::Text(x.f16); }},
  };
  for (const Row& row : rows) Write(row.n, row.written);
  for (const Row& row : rows) {
    EXPECT_EQ(Read(row.n), row.read) << row.n;
    EXPECT_EQ(row.field(o), row.read) << row.n;
  }
  EXPECT_EQ(o.g_SpeedPort, 0);
  EXPECT_EQ(o.g_DeviceEbanble, 0);
  EXPECT_EQ(o.g_ResultDescription, u"");
}

TEST_F(ObjectModel, AFailedConversionLeavesTheFieldAlone) {
  Write(4, Value::Integer(12));
  EXPECT_THROW(Write(4, Value::Text(u"abc")), ConversionError);
  EXPECT_EQ(Read(4), Value::Integer(12));
  EXPECT_THROW(Write(14, Value::Null()), ConversionError);
  EXPECT_THROW(Write(15, Value::Text(u"1.5")), ConversionError);
  EXPECT_EQ(Read(15), Value::Double(0.0));
}

TEST_F(ObjectModel, DeviceEnabledStoresOneWhateverIsWritten) {
  EXPECT_EQ(Read(0), Value::Integer(0));
  Write(0, Value::Boolean(false));
  EXPECT_EQ(Read(0), Value::Integer(1));
  Write(0, Value::Null());
  EXPECT_EQ(Read(0), Value::Integer(1));
}

TEST_F(ObjectModel, WritesWithoutStorageChangeNothing) {
  for (std::int32_t n : {2, 3, 10, 11, 31, 32, 33, 34, 35, 36, 37, 38, 39}) {
    const Value before = Read(n);
    Write(n, Value::Text(u"другое"));
    EXPECT_EQ(Read(n), before) << n;
  }
}

TEST_F(ObjectModel, StartBeginReportIsClearedByFormNumberAndByATrueShowProgress) {
  o.start_begin_report = true;
  Write(13, Value::Integer(0));
  EXPECT_TRUE(o.start_begin_report);
  Write(13, Value::Text(u"1"));
  EXPECT_FALSE(o.start_begin_report);
  o.start_begin_report = true;
  Write(12, Value::Integer(7));
  EXPECT_FALSE(o.start_begin_report);
  EXPECT_EQ(o.g_NumberForm, 7);
}

TEST_F(ObjectModel, SimpleMethods) {
  EXPECT_EQ(Run(0), Value::Integer(0));
  EXPECT_EQ(Run(13), Value::Integer(0));
  EXPECT_EQ(Run(14), Value::Integer(0));
  EXPECT_EQ(Run(15), Value::Text(u"Товары"));
}

TEST_F(ObjectModel, GetFieldCountLogsAndAnswersTwoWhateverIsConfigured) {
  std::ofstream(folder.Folder() / "config.ini") << "[FieldsParams]\r\nOutFieldsCount=5\r\n";
  EXPECT_EQ(Run(12), Value::Integer(2));
  EXPECT_EQ(Read(31), Value::Integer(5));
  const std::string log = LogText();
  EXPECT_NE(log.find(common::EncodeAnsi(u" - ПолучитьКоличествоПолей\r\n")), std::string::npos) << log;
}

TEST_F(ObjectModel, FieldCountTakesOneByteOfTheSetting) {
  std::ofstream(folder.Folder() / "config.ini") << "[FieldsParams]\nOutFieldsCount=258\n";
  EXPECT_EQ(Read(31), Value::Integer(2));
  std::ofstream(folder.Folder() / "config.ini") << "[FieldsParams]\nOutFieldsCount=x\n";
  EXPECT_EQ(Read(31), Value::Integer(2));
}

TEST_F(ObjectModel, ParameterErrorsNameTheParameterFromOne) {
  FakeParams params({Value::Text(u"a"), Value::Null(), Value::Other(u"Объект")});
  o.g_Params = &params;
  try {
    o.GetParamInteger(0);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 1 не может быть преобразован в целое число.");
  }
  try {
    o.GetParamInteger(2);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 3 не может быть преобразован в целое число.");
  }
  try {
    o.GetParamString(1);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 2 не может быть преобразован в строку.");
  }
  // Missing parameters read as empty.
  EXPECT_EQ(o.GetParamString(7), u"");
  EXPECT_EQ(o.GetParamInteger(7), 0);
  o.g_Params = nullptr;
  EXPECT_EQ(o.GetParamString(0), u"");
}

TEST_F(ObjectModel, PayCardKazKomPaysNothingAndEmptiesTheAnswer) {
  FakeParams params({Value::Text(u"100,50"), Value::Integer(1), Value::Text(u"было")});
  EXPECT_EQ(Run(16, &params), Value::Integer(0));
  EXPECT_EQ(params.items[2], Value::Text(u""));

  FakeParams letters({Value::Text(u"abc"), Value::Integer(1), Value::Text(u"было")});
  EXPECT_THROW(Run(16, &letters), Error);
  EXPECT_EQ(letters.items[2], Value::Text(u"было"));

  FakeParams bad_second({Value::Double(5), Value::Text(u"x"), Value::Text(u"было")});
  try {
    Run(16, &bad_second);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 2 не может быть преобразован в целое число.");
  }

  FakeParams few({Value::Text(u"1")});  // missing ones read as empty; the answer has nowhere to go
  EXPECT_EQ(Run(16, &few), Value::Integer(0));
}

// Surroundings that refuse everything: no log can be written, no settings dialog shown. A member
// whose own work is refused fails loudly with its own reason; one that needs nothing but the log
// works as it would with a log (a lost log line fails no member).
TEST_F(ObjectModel, ExchangeMembersFailLoudlyWhenTheirSurroundingsRefuse) {
  LoadState nowhere = folder.Load();
  nowhere.component_folder = u"/nonexistent-folder-for-terminals/";
  nowhere.exchange = ModuleExchangeFolder(nowhere.component_folder);
  Environment refusing(outside.OnDisk(), nowhere);
  outside.refuse_settings_dialog = true;
  T_vk_object object(refusing);
  const auto not_the_logs = [](const Error& e) { return e.Text().find(u"log.txt") == std::u16string::npos; };
  for (std::int32_t n : {3, 5, 8, 9, 11}) {
    FakeParams params({Value::Text(u"1")});
    object.g_Params = &params;
    try {
      CallMethod(object, n, m_execute);
      ADD_FAILURE() << n << ": no error";
    } catch (const Error& e) {
      EXPECT_TRUE(not_the_logs(e)) << n << ": " << common::ToUtf8(e.Text());
    }
    object.g_Params = nullptr;
  }
  EXPECT_THROW(CallProperty(object, 30, m_get_value), Error);
  for (std::int32_t n : {1, 4, 6, 7, 10}) {
    FakeParams params({Value::Text(u"1")});
    object.g_Params = &params;
    EXPECT_NO_THROW(CallMethod(object, n, m_execute)) << n;
    object.g_Params = nullptr;
  }
}

TEST_F(ObjectModel, AddInTableChecksItsParameterFirst) {
  FakeParams params({Value::Null()});
  try {
    Run(2, &params);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Text(), u"Параметр номер 1 не может быть преобразован в строку.");
  }
}

}  // namespace
}  // namespace terminals
