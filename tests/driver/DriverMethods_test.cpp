// The driver class's methods as the host sees them: names in both languages, exact parameter
// counts, the out-parameters written back into the host's array, the result types, and values of
// every kind the host may pass.
#include "terminals/driver/DriverMethods.h"

#include <gtest/gtest.h>

#include <set>

#include "common/text.h"
#include "tests/driver/FakeDeviceWork.h"
#include "tests/terminals/FakeParams.h"

namespace terminals::driver {
namespace {

using terminals::testing::FakeParams;
using testing::FakeDeviceWork;

// The methods the library of connected equipment calls, as its standard gives them.
struct Expected {
  const char16_t* russian;
  const char16_t* english;
  std::int32_t params;
  std::set<std::int32_t> outs;
  ValueKind result;
};
const Expected kStandard[] = {
    {u"ПолучитьРевизиюИнтерфейса", u"GetInterfaceRevision", 0, {}, ValueKind::Integer},
    {u"ПолучитьОписание", u"GetDescription", 1, {0}, ValueKind::Boolean},
    {u"ПолучитьОшибку", u"GetLastError", 1, {0}, ValueKind::Integer},
    {u"ПолучитьНомерВерсии", u"GetVersion", 0, {}, ValueKind::Text},
    {u"УстановитьПараметр", u"SetParameter", 2, {}, ValueKind::Boolean},
    {u"ПолучитьПараметры", u"GetParameters", 1, {0}, ValueKind::Boolean},
    {u"Подключить", u"Open", 1, {0}, ValueKind::Boolean},
    {u"Отключить", u"Close", 1, {}, ValueKind::Boolean},
    {u"ТестУстройства", u"DeviceTest", 2, {0, 1}, ValueKind::Boolean},
    {u"ПараметрыОборудования", u"EquipmentParameters", 2, {1}, ValueKind::Boolean},
    {u"ПодключитьОборудование", u"ConnectEquipment", 3, {0}, ValueKind::Boolean},
    {u"ОтключитьОборудование", u"DisconnectEquipment", 1, {}, ValueKind::Boolean},
    {u"ТестированиеОборудования", u"EquipmentTest", 4, {2, 3}, ValueKind::Boolean},
    {u"ПолучитьДополнительныеДействия", u"GetAdditionalActions", 1, {0}, ValueKind::Boolean},
    {u"ВыполнитьДополнительноеДействие", u"DoAdditionalAction", 1, {}, ValueKind::Boolean},
    {u"ВыгрузитьТаблицу", u"UploadTable", 3, {}, ValueKind::Boolean},
    {u"ЗагрузитьТаблицу", u"DownloadTable", 2, {1}, ValueKind::Boolean},
    {u"ОчиститьТаблицу", u"ClearTable", 1, {}, ValueKind::Boolean},
};

class DriverMethodsTest : public ::testing::Test {
 protected:
  FakeDeviceWork work;
  TerminalsDriver driver{work, {u"1.0.0", u"C:\\Terminals\\log.txt"}};

  Value Call(std::u16string_view name, FakeParams& params) {
    const std::int32_t number = FindDriverMethod(name);
    EXPECT_GE(number, 0) << common::ToUtf8(name);
    EXPECT_EQ(static_cast<std::size_t>(DriverMethodParams(number)), params.items.size()) << common::ToUtf8(name);
    Value result = Value::Text(u"unset");
    EXPECT_TRUE(CallDriverMethod(driver, number, &params, result));
    return result;
  }
  std::u16string LastError() {
    FakeParams params({Value()});
    Call(u"ПолучитьОшибку", params);
    return params.items[0].Kind() == ValueKind::Text ? params.items[0].AsText() : u"(no text)";
  }
};

TEST(DriverMethodNames, EveryStandardMethodInBothLanguagesWithItsExactCount) {
  ASSERT_EQ(DriverMethodTable().size(), std::size(kStandard));
  std::set<std::int32_t> numbers;
  for (const Expected& m : kStandard) {
    SCOPED_TRACE(common::ToUtf8(m.english));
    const std::int32_t number = FindDriverMethod(m.russian);
    ASSERT_GE(number, 0);
    EXPECT_EQ(FindDriverMethod(m.english), number);
    // The host's language minds no case.
    std::u16string upper(m.english);
    for (auto& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    EXPECT_EQ(FindDriverMethod(upper), number);
    EXPECT_EQ(DriverMethodParams(number), m.params);
    numbers.insert(number);
  }
  EXPECT_EQ(numbers.size(), std::size(kStandard));
  // The component's own members and unknown names are not the driver's.
  for (const char16_t* name : {u"BeginDownLoadTable", u"ДобавитьВТаблицу", u"", u"Upload", u"GetInterfaceRevisio"})
    EXPECT_EQ(FindDriverMethod(name), -1) << common::ToUtf8(name);
  for (std::int32_t number : {-1, static_cast<std::int32_t>(std::size(kStandard)), 1000})
    EXPECT_EQ(DriverMethodParams(number), 0);
}

// Every method, called with values that are no valid input, writes back exactly its
// out-parameters, leaves its in-parameters as they were and returns its standard type.
TEST_F(DriverMethodsTest, OutParametersAreWrittenBackAndNothingElse) {
  for (const Expected& m : kStandard) {
    SCOPED_TRACE(common::ToUtf8(m.english));
    FakeParams params(std::vector<Value>(static_cast<std::size_t>(m.params), Value::Integer(-99)));
    const Value result = Call(m.english, params);
    EXPECT_EQ(result.Kind(), m.result);
    for (std::int32_t k = 0; k < m.params; ++k) {
      const Value& v = params.items[static_cast<std::size_t>(k)];
      if (m.outs.count(k))
        EXPECT_EQ(v.Kind(), ValueKind::Text) << "parameter " << k;
      else
        EXPECT_TRUE(v.Kind() == ValueKind::Integer && v.AsInteger() == -99) << "parameter " << k;
    }
  }
  Value result;
  FakeParams none;
  EXPECT_FALSE(CallDriverMethod(driver, static_cast<std::int32_t>(std::size(kStandard)), &none, result));
}

TEST_F(DriverMethodsTest, AnswersRevisionDescriptionAndDevicesThroughTheHostsArray) {
  FakeParams no_params;
  const Value revision = Call(u"GetInterfaceRevision", no_params);
  ASSERT_EQ(revision.Kind(), ValueKind::Integer);
  EXPECT_EQ(revision.AsInteger(), 4007);
  EXPECT_EQ(Call(u"ПолучитьНомерВерсии", no_params).AsText(), u"1.0.0");

  FakeParams description({Value()});
  EXPECT_TRUE(Call(u"ПолучитьОписание", description).AsBoolean());
  EXPECT_TRUE(description.items[0].AsText().starts_with(u"<?xml")) << common::ToUtf8(description.items[0].AsText());

  FakeParams connect({Value(), Value::Text(u"ТерминалСбораДанных"), Value::Text(u"")});
  ASSERT_TRUE(Call(u"ПодключитьОборудование", connect).AsBoolean()) << common::ToUtf8(LastError());
  const std::u16string first = connect.items[0].AsText();
  FakeParams open({Value()});
  ASSERT_TRUE(Call(u"Open", open).AsBoolean());
  const std::u16string second = open.items[0].AsText();
  EXPECT_NE(first, second);
  EXPECT_EQ(driver.OpenDevices(), 2u);

  FakeParams disconnect({Value::Text(first)});
  EXPECT_TRUE(Call(u"DisconnectEquipment", disconnect).AsBoolean());
  FakeParams close({Value::Text(second)});
  EXPECT_TRUE(Call(u"Отключить", close).AsBoolean());
  EXPECT_EQ(driver.OpenDevices(), 0u);
  EXPECT_FALSE(Call(u"Отключить", close).AsBoolean());
  EXPECT_FALSE(LastError().empty());
}

TEST_F(DriverMethodsTest, AMalformedUploadIsFalseWithARussianTextAndItsCode) {
  FakeParams open({Value()});
  ASSERT_TRUE(Call(u"Подключить", open).AsBoolean());
  FakeParams upload({open.items[0], Value::Text(u"<Table FullLoad=\"true\"><Record BarCode="), Value::Text(u"last")});
  EXPECT_FALSE(Call(u"ВыгрузитьТаблицу", upload).AsBoolean());
  EXPECT_TRUE(work.sent.empty());
  FakeParams error({Value()});
  const Value code = Call(u"GetLastError", error);
  ASSERT_EQ(code.Kind(), ValueKind::Integer);
  EXPECT_EQ(code.AsInteger(), static_cast<std::int32_t>(DriverErrorKind::InvalidXml));
  const std::u16string text = error.items[0].AsText();
  EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'А' && c <= u'я'; }))
      << common::ToUtf8(text);
}

// SetParameter takes any number kind and text for a number; a value of no usable kind is refused
// with its reason, and the device the next Open gives keeps the last accepted value.
TEST_F(DriverMethodsTest, SetParameterTakesNumbersOfAnyKindAndText) {
  const struct {
    Value value;
    std::int32_t baud;
  } cases[] = {
      {Value::Integer(9600), 9600},
      {Value::Double(19200.0), 19200},
      {Value::Text(u"38400"), 38400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    FakeParams kind({Value::Text(u"TerminalKind"), Value::Text(u"Batch")});
    ASSERT_TRUE(Call(u"УстановитьПараметр", kind).AsBoolean()) << common::ToUtf8(LastError());
    FakeParams baud({Value::Text(u"BaudRate"), c.value});
    ASSERT_TRUE(Call(u"SetParameter", baud).AsBoolean()) << common::ToUtf8(LastError());
    FakeParams open({Value()});
    ASSERT_TRUE(Call(u"Open", open).AsBoolean());
    work.report.bytes = "1;1\r\n";
    FakeParams download({open.items[0], Value()});
    ASSERT_TRUE(Call(u"DownloadTable", download).AsBoolean()) << common::ToUtf8(LastError());
    ASSERT_FALSE(work.received.empty());
    EXPECT_EQ(work.received.back().baud_rate, c.baud);
    EXPECT_NE(download.items[1].AsText().find(u"<Table"), std::u16string::npos);
  }
  FakeParams other({Value::Text(u"BaudRate"), Value::Other(u"SAFEARRAY")});
  EXPECT_FALSE(Call(u"SetParameter", other).AsBoolean());
  const std::u16string reason = LastError();
  EXPECT_NE(reason.find(u"Параметр 2"), std::u16string::npos) << common::ToUtf8(reason);
  FakeParams flag({Value::Text(u"DeviceEnabled"), Value::Boolean(false)});
  EXPECT_TRUE(Call(u"SetParameter", flag).AsBoolean()) << common::ToUtf8(LastError());
}

}  // namespace
}  // namespace terminals::driver
