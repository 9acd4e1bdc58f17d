#include "terminals/native/NativeComponent.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/text.h"
#include "terminals/driver/ComponentDeviceWork.h"
#include "terminals/driver/DriverMembers.h"
#include "terminals/ComponentMembers.h"
#include "testbed/native-host/CountingMemory.h"
#include "testbed/native-host/ObjectCalls.h"
#include "testbed/native-host/RecordingConnection.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals::native {
namespace {

using native_host::CountingMemory;
using native_host::ErrorReport;
using native_host::ObjectCalls;
using native_host::RecordingConnection;

Value NoDates(double) { return Value::Other(u"Дата"); }

class TestServices final : public ComponentServices {
 public:
  HostRouter& Host() override { return router; }
  std::optional<std::u16string> TakeLoadLogFailure() override { return std::exchange(load_failure, std::nullopt); }
  void ReleaseControl() override { ++releases; }

  HostRouter router;
  ValueIntake intake{&NoDates, &common::DecodeAnsi};
  std::optional<std::u16string> load_failure;
  int releases = 0;
};

enum class Class { Component, Driver };

class NativeObject : public ::testing::Test {
 protected:

  ObjectCalls Make(Class c) {
    std::unique_ptr<MemberTable> members;
    if (c == Class::Component)
      members = std::make_unique<ComponentMembers>(env);
    else
      members = std::make_unique<driver::DriverMembers>(work, driver::DescriptionFacts{u"1.0.0", u"log.txt"},
                                                        AnsiCodec{}, services.router);
    object = std::make_unique<NativeComponent>(services, services.intake, std::move(members));
    return ObjectCalls(object->Object(), memory);
  }
  ObjectCalls Started(Class c) {
    ObjectCalls calls = Make(c);
    EXPECT_TRUE(calls.SetMemManager());
    EXPECT_TRUE(calls.Init(connection.Get()));
    return calls;
  }
  tVariant HostText(std::u16string_view text) {
    tVariant v{};
    v.vt = VtPwstr;
    v.pwstrVal = memory.Text(text);
    v.wstrLen = static_cast<std::uint32_t>(text.size());
    return v;
  }
  Value Read(tVariant& v) {
    const Value got = FromNative(v, services.intake);
    HostMemory(memory.Manager()).Free(v.vt == VtPwstr ? v.pwstrVal : nullptr);
    v = tVariant{};
    return got;
  }
  void ExpectMemoryClean() {
    EXPECT_EQ(memory.Outstanding(), 0u);
    EXPECT_TRUE(memory.Errors().empty()) << memory.Errors().front();
  }

  static Environment::Ports WithHost(Environment::Ports ports, HostSink& sink) {
    ports.host = &sink;
    return ports;
  }

  testing::ComponentFolderFixture folder;
  testing::FakeExchange outside;
  TestServices services;
  Environment env{WithHost(outside.OnDisk(), services.router), folder.Load()};
  driver::ComponentDeviceWork work{env};
  CountingMemory memory;
  RecordingConnection connection;
  std::unique_ptr<NativeComponent> object;
};

struct NameCase {
  Class c;
  const char16_t* extension;
  long props, methods;
  bool property;  // else a method
  long number;
  const char16_t* english;
  const char16_t* russian;
};

TEST_F(NativeObject, NamesAndCountsOfBothClassesAndEveryTextFreedByTheHost) {
  using C = Class;
  const NameCase cases[] = {
      {C::Component, u"Terminals", 40, 17, true, 3, u"Version", u"Версия"},
      {C::Component, u"Terminals", 40, 17, true, 35, u"CurrentDeviceName", u"ИмяТекущегоУстройства"},
      {C::Component, u"Terminals", 40, 17, false, 15, u"GetFormName", u"ПолучитьИмяФормы"},
      {C::Component, u"Terminals", 40, 17, false, 16, u"PayCardKazKom", u"ОплатаКартойКазКом"},
      {C::Driver, u"TerminalsDriver", 0, 18, false, 1, u"GetDescription", u"ПолучитьОписание"},
      {C::Driver, u"TerminalsDriver", 0, 18, false, 17, u"ClearTable", u"ОчиститьТаблицу"},
  };
  for (const NameCase& k : cases) {
    SCOPED_TRACE(common::ToUtf8(k.english));
    ObjectCalls calls = Started(k.c);
    EXPECT_EQ(calls.GetInfo(), 2000);
    EXPECT_EQ(calls.RegisterExtensionAs(), std::u16string(k.extension));
    EXPECT_EQ(calls.GetNProps(), k.props);
    EXPECT_EQ(calls.GetNMethods(), k.methods);
    if (k.property) {
      EXPECT_EQ(calls.GetPropName(k.number, 0), std::u16string(k.english));
      EXPECT_EQ(calls.GetPropName(k.number, 1), std::u16string(k.russian));
      EXPECT_EQ(calls.FindProp(k.english), k.number);
    } else {
      EXPECT_EQ(calls.GetMethodName(k.number, 0), std::u16string(k.english));
      EXPECT_EQ(calls.GetMethodName(k.number, 1), std::u16string(k.russian));
      EXPECT_EQ(calls.FindMethod(k.english), k.number);
      EXPECT_EQ(calls.FindMethod(k.russian), k.number);
      EXPECT_TRUE(calls.HasRetVal(k.number));
    }
    EXPECT_EQ(calls.GetPropName(k.props, 0), std::nullopt);
    EXPECT_EQ(calls.GetMethodName(k.methods, 1), std::nullopt);
    EXPECT_EQ(calls.GetMethodName(-1, 0), std::nullopt);
    EXPECT_EQ(calls.FindProp(u"version"), -1);
    EXPECT_EQ(calls.FindMethod(u"НетТакого"), -1);
    EXPECT_FALSE(calls.HasRetVal(k.methods));
    calls.Done();
    EXPECT_TRUE(connection.Errors().empty());
  }
  ExpectMemoryClean();
}

TEST_F(NativeObject, PropertiesMethodsOutValuesAndErrorsOfTheComponent) {
  ObjectCalls calls = Started(Class::Component);
  const long port = calls.FindProp(u"PortNumber");
  tVariant v = HostText(u"12");
  EXPECT_TRUE(calls.SetPropVal(port, v));
  Read(v);
  ASSERT_TRUE(calls.GetPropVal(port, v));
  EXPECT_EQ(v.vt, VtI4);
  EXPECT_EQ(Read(v), Value::Integer(12));

  v = HostText(u"abc");
  EXPECT_FALSE(calls.SetPropVal(port, v));
  Read(v);
  ASSERT_EQ(connection.Errors().size(), 1u);
  const ErrorReport& report = connection.Errors()[0];
  EXPECT_EQ(report.code, 1006);
  EXPECT_EQ(report.source, u"Terminals");
  EXPECT_TRUE(report.description.starts_with(u"Ошибка изменения свойства: ")) << common::ToUtf8(report.description);
  EXPECT_EQ(report.scode, static_cast<long>(static_cast<std::int32_t>(0x80004005u)));
  EXPECT_FALSE(calls.GetPropVal(40, v));
  EXPECT_EQ(v.vt, VtEmpty);

  tVariant result{};
  EXPECT_TRUE(calls.CallAsFunc(calls.FindMethod(u"GetFormName"), result, nullptr, 0));
  EXPECT_EQ(Read(result), Value::Text(u"Товары"));
  EXPECT_TRUE(calls.CallAsProc(calls.FindMethod(u"GetFormName"), nullptr, 0));
  EXPECT_FALSE(calls.CallAsFunc(17, result, nullptr, 0));
  EXPECT_EQ(Read(result), Value::Integer(0));

  // The answer goes back into the third parameter; the text the host put there is freed.
  tVariant params[3] = {HostText(u"1"), HostText(u"1"), HostText(u"прежний ответ")};
  EXPECT_EQ(calls.GetNParams(16), 3);
  EXPECT_TRUE(calls.CallAsFunc(16, result, params, 3));
  EXPECT_EQ(Read(result), Value::Integer(0));
  EXPECT_EQ(Read(params[2]), Value::Text(u""));
  Read(params[0]);
  Read(params[1]);

  tVariant def{};
  EXPECT_TRUE(calls.GetParamDefValue(16, 2, def));
  EXPECT_EQ(def.vt, VtEmpty);
  EXPECT_FALSE(calls.GetParamDefValue(16, 3, def));
  calls.Done();
  EXPECT_EQ(services.releases, 1);
  EXPECT_EQ(connection.Errors().size(), 1u);
  ExpectMemoryClean();
}

TEST_F(NativeObject, TheDriverWritesItsOutParameterBack) {
  ObjectCalls calls = Started(Class::Driver);
  tVariant result{};
  tVariant params[1] = {HostText(u"")};
  ASSERT_EQ(calls.GetNParams(1), 1);
  EXPECT_TRUE(calls.CallAsFunc(1, result, params, 1));
  EXPECT_EQ(Read(result), Value::Boolean(true));
  const Value description = Read(params[0]);
  ASSERT_EQ(description.Kind(), ValueKind::Text);
  EXPECT_NE(description.AsText().find(u"1.0.0"), std::u16string::npos);
  calls.Done();
  ExpectMemoryClean();
}

// The host may hand over its memory manager before or after Init; without one nothing that
// would need memory is handed back, and the host learns why.
TEST_F(NativeObject, MemoryManagerInEitherOrderAndFailuresToldToTheHost) {
  ObjectCalls calls = Make(Class::Component);
  EXPECT_TRUE(calls.Init(connection.Get()));
  EXPECT_EQ(calls.RegisterExtensionAs(), std::nullopt);
  EXPECT_EQ(calls.GetPropName(0, 0), std::nullopt);
  tVariant v{};
  EXPECT_FALSE(calls.GetPropVal(3, v));  // the text "A3.6" needs the host's memory
  ASSERT_EQ(connection.Errors().size(), 1u);
  EXPECT_EQ(connection.Errors()[0].source, u"Terminals");
  EXPECT_EQ(connection.Errors()[0].description, u"Недостаточно памяти для ответа хосту.");

  EXPECT_TRUE(calls.SetMemManager());
  EXPECT_EQ(calls.RegisterExtensionAs(), std::u16string(u"Terminals"));
  ASSERT_TRUE(calls.GetPropVal(3, v));
  EXPECT_EQ(Read(v), Value::Text(u"A3.6"));
  memory.RefuseAfter(0);
  EXPECT_FALSE(calls.GetPropVal(3, v));
  EXPECT_EQ(connection.Errors().size(), 2u);
  calls.Done();
  ExpectMemoryClean();
}

TEST_F(NativeObject, TheLoadFailureIsToldOnceAndNothingReachesAHostAfterDone) {
  services.load_failure = u"Не удалось записать журнал";
  ObjectCalls first = Started(Class::Driver);
  ASSERT_EQ(connection.Errors().size(), 1u);
  EXPECT_EQ(connection.Errors()[0], (ErrorReport{1006, u"TerminalsDriver", u"Не удалось записать журнал",
                                                 static_cast<long>(static_cast<std::int32_t>(0x80004005u))}));
  first.Done();
  connection.Clear();

  ObjectCalls second = Started(Class::Component);
  EXPECT_TRUE(connection.Errors().empty());
  second.Done();
  tVariant v = HostText(u"abc");
  EXPECT_FALSE(second.SetPropVal(4, v));  // no object model after Done, and no host to tell
  Read(v);
  EXPECT_TRUE(connection.Errors().empty());
  ExpectMemoryClean();
}

}  // namespace
}  // namespace terminals::native
