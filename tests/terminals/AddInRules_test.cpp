#include "terminals/AddInRules.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/text.h"
#include "terminals/com/ComChoices.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;
using testing::FakeExchange;
using testing::FakeParams;

struct Report {
  std::u16string source, description;
};

class RecordingHost : public HostSink {
 public:
  std::vector<Report> errors;
  int events = 0;
  void ReportError(const std::u16string& source, const std::u16string& description) override {
    errors.push_back({source, description});
  }
  void ExternalEvent(const std::u16string&, const std::u16string&, const std::u16string&) override { ++events; }
};

class HostInterface : public ::testing::Test {
 protected:
  HostInterface() { rules.Init(); }
  ComponentFolderFixture folder;
  RecordingHost host;
  FakeExchange outside;
  Environment env{WithHost(outside.OnDisk(), host), folder.Load()};
  AddInRules rules{env};

  static Environment::Ports WithHost(Environment::Ports ports, HostSink& sink) {
    ports.host = &sink;
    return ports;
  }

  std::int32_t FindProp(const std::u16string& name, Code expected) {
    std::int32_t n = 123;
    EXPECT_EQ(rules.FindProp(name, n), expected) << common::ToUtf8(name);
    return n;
  }
  std::int32_t FindMethod(const std::u16string& name, Code expected) {
    std::int32_t n = 123;
    EXPECT_EQ(rules.FindMethod(name, n), expected) << common::ToUtf8(name);
    return n;
  }
};

TEST_F(HostInterface, CountsSeenByTheHost) {
  EXPECT_EQ(rules.GetNProps(), 40);
  EXPECT_EQ(rules.GetNMethods(), 16);
  EXPECT_EQ(rules.ExtensionName(), u"Terminals");
}

TEST_F(HostInterface, SearchByNameIsExactAndTakesTheFirstMatch) {
  const std::pair<std::u16string, std::int32_t> props[] = {
      {u"Версия", 3},
      {u"Version", 3},
      {u"DeviceEnabled", 0},
      {u"ИмяТекущегоУстройства", 11},  // row 35 has the same Russian name
      {u"CurrentDeviceName", 35},
      {u"КоличествоУстройств", 32},  // row 36 repeats both names of row 32
      {u"DeviceCount", 32},
      {u"FormsNumber", 39},
      {u"Поле16", 29},
  };
  for (const auto& [name, n] : props) EXPECT_EQ(FindProp(name, Code::Ok), n) << common::ToUtf8(name);
  for (const std::u16string bad : {u"version", u"deviceenabled", u" Version", u"Version ", u"", u"ВЕРСИЯ",
                                   u"GetFormName"})
    EXPECT_EQ(FindProp(bad, Code::False), -1) << common::ToUtf8(bad);

  EXPECT_EQ(FindMethod(u"PayCardKazKom", Code::Ok), 16);
  EXPECT_EQ(FindMethod(u"ОплатаКартойКазКом", Code::Ok), 16);
  EXPECT_EQ(FindMethod(u"ClearTableBuffer", Code::Ok), 0);
  EXPECT_EQ(FindMethod(u"ПолучитьИмяФормы", Code::Ok), 15);
  EXPECT_EQ(FindMethod(u"getformname", Code::False), -1);
  EXPECT_EQ(FindMethod(u"Version", Code::False), -1);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(HostInterface, ReadsAndWritesOutsideTheTableGiveFalse) {
  Value v = Value::Integer(9);
  EXPECT_EQ(rules.GetPropVal(40, v), Code::False);
  EXPECT_EQ(v, Value());
  EXPECT_EQ(rules.GetPropVal(-1, v), Code::False);
  EXPECT_EQ(rules.SetPropVal(40, Value::Integer(1)), Code::False);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(HostInterface, WriteIntoAReadOnlyPropertySucceedsAndChangesNothing) {
  EXPECT_EQ(rules.SetPropVal(3, Value::Text(u"B1")), Code::Ok);
  Value v;
  EXPECT_EQ(rules.GetPropVal(3, v), Code::Ok);
  EXPECT_EQ(v, Value::Text(u"A3.6"));
}

TEST_F(HostInterface, AFailedWriteIsReportedWithItsPrefix) {
  EXPECT_EQ(rules.SetPropVal(4, Value::Text(u"12")), Code::Ok);
  EXPECT_EQ(rules.SetPropVal(4, Value::Text(u"abc")), Code::False);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].source, u"Terminals");
  EXPECT_EQ(host.errors[0].description.rfind(u"Ошибка изменения свойства: ", 0), 0u)
      << common::ToUtf8(host.errors[0].description);
  EXPECT_GT(host.errors[0].description.size(), std::u16string(u"Ошибка изменения свойства: ").size());
  Value v;
  rules.GetPropVal(4, v);
  EXPECT_EQ(v, Value::Integer(12));
}

TEST_F(HostInterface, AFailedReadIsReportedWithItsPrefix) {
  Value v = Value::Integer(5);
  EXPECT_EQ(rules.GetPropVal(30, v), Code::False);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].description.rfind(u"Ошибка чтения свойства: ", 0), 0u);
}

TEST_F(HostInterface, ParameterCounts) {
  EXPECT_EQ(rules.GetNParams(2), 1);
  EXPECT_EQ(rules.GetNParams(16), 3);
  EXPECT_EQ(rules.GetNParams(0), 0);
  EXPECT_EQ(rules.GetNParams(17), 0);
  EXPECT_EQ(rules.GetNParams(-5), 0);
}

TEST_F(HostInterface, MethodCalls) {
  Value result;
  EXPECT_EQ(rules.CallAsFunc(15, nullptr, result), Code::Ok);
  EXPECT_EQ(result, Value::Text(u"Товары"));
  EXPECT_EQ(rules.CallAsFunc(0, nullptr, result), Code::Ok);
  EXPECT_EQ(result, Value::Integer(0));
  result = Value::Text(u"x");
  EXPECT_EQ(rules.CallAsFunc(17, nullptr, result), Code::False);
  EXPECT_EQ(result, Value::Integer(0));
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(rules.Object()->g_Params, nullptr);
}

TEST_F(HostInterface, AMethodErrorIsReportedAloneAndTheCallStillSucceeds) {
  FakeParams params({Value::Null()});
  Value result = Value::Text(u"x");
  EXPECT_EQ(rules.CallAsFunc(2, &params, result), Code::Ok);
  EXPECT_EQ(result, Value::Integer(0));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].description, u"Параметр номер 1 не может быть преобразован в строку.");
  EXPECT_EQ(rules.Object()->g_Params, nullptr);
}

TEST_F(HostInterface, PayCardKazKomThroughTheHost) {
  FakeParams params({Value::Text(u"100,50"), Value::Integer(1), Value::Text(u"было")});
  Value result;
  EXPECT_EQ(rules.CallAsFunc(16, &params, result), Code::Ok);
  EXPECT_EQ(result, Value::Integer(0));
  EXPECT_EQ(params.items[2], Value::Text(u""));

  FakeParams letters({Value::Text(u"abc"), Value::Integer(1), Value::Text(u"было")});
  EXPECT_EQ(rules.CallAsFunc(16, &letters, result), Code::Ok);
  EXPECT_EQ(result, Value::Integer(0));
  EXPECT_EQ(letters.items[2], Value::Text(u"было"));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].description.find(u"abc"), std::u16string::npos);
}

TEST_F(HostInterface, ErrorReportsAreTrimmedAndEmptyOnesDropped) {
  rules.ReportError(u"  \r\n\t ");
  EXPECT_TRUE(host.errors.empty());
  rules.ReportError(u"\t текст \r\n");
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].description, u"текст");
}

TEST_F(HostInterface, RequestsWithoutAnObjectModelAnswerSafely) {
  rules.Done();
  std::int32_t n = 5;
  EXPECT_EQ(rules.FindProp(u"Version", n), Code::False);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(rules.FindMethod(u"GetFormName", n), Code::False);
  Value v = Value::Integer(1);
  EXPECT_EQ(rules.GetPropVal(3, v), Code::False);
  EXPECT_EQ(v, Value());
  EXPECT_EQ(rules.SetPropVal(4, Value::Integer(1)), Code::False);
  EXPECT_EQ(rules.GetNParams(16), 0);
  EXPECT_EQ(rules.CallAsFunc(15, nullptr, v), Code::False);
  EXPECT_EQ(v, Value::Integer(0));
  EXPECT_TRUE(host.errors.empty());
  rules.Init();  // a new object model starts from the initial values
  rules.GetPropVal(4, v);
  EXPECT_EQ(v, Value::Integer(0));
}

TEST_F(HostInterface, EachObjectHasItsOwnModel) {
  AddInRules other(env);
  other.Init();
  rules.SetPropVal(4, Value::Integer(5));
  Value v;
  other.GetPropVal(4, v);
  EXPECT_EQ(v, Value::Integer(0));
}

// The answers that need no object model, one row per host call, whatever the number asked about.
TEST(FixedAnswers, OneRowPerCallAsTheHostExpectsThem) {
  struct Expected {
    FixedCall call;
    Code code;
    Value value;
  };
  const Expected expected[] = {
      {FixedCall::GetInfo, Code::Ok, Value::Text(u"2000")},  // text, not the integer 2000
      {FixedCall::GetPropName, Code::Ok, Value()},          // no name: members are found by name only
      {FixedCall::GetMethodName, Code::Ok, Value()},
      {FixedCall::GetParamDefValue, Code::Ok, Value()},
      {FixedCall::HasRetVal, Code::Ok, Value::Boolean(true)},
      {FixedCall::CallAsProc, Code::False, Value()},  // methods run only as functions
  };
  ASSERT_EQ(FixedAnswers().size(), std::size(expected));
  for (const Expected& e : expected) {
    SCOPED_TRACE(static_cast<int>(e.call));
    const FixedAnswer& answer = AnswerTo(e.call);
    EXPECT_EQ(answer.call, e.call);
    EXPECT_EQ(answer.code, e.code);
    EXPECT_EQ(answer.value, e.value);
  }
  // The host reads the version as a number through the variant rules.
  EXPECT_EQ(ToInteger(AnswerTo(FixedCall::GetInfo).value, NumberFormat{}), 2000);
}

}  // namespace
}  // namespace terminals
