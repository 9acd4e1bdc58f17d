/*
 * Drives a NativeComponent through its host-side object, as a host would, and checks names,
 * values, error reports, text ownership and the release of control. The fixture builds the object
 * over one of two member tables. ObjectCalls makes the calls, RecordingConnection keeps the errors
 * reported and CountingMemory follows the text blocks. A usual pass gives the memory manager, then
 * Init, the calls and Done, and ends by checking that no block is left. The test plays the host,
 * so it must free the texts it hands over as well as those it receives.
 */
#include "terminals/native/NativeComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// Each date becomes the same value, so no test built on this intake can tell one date from
// another.
Value NoDates(double) { return Value::Other(u"Дата"); }

// One instance serves the objects a test makes one after another, so the release count and a
// pending load failure carry over from object to object.
class TestServices final : public ComponentServices {
 public:
  HostRouter& Host() override { return router; }
  // The exchange leaves nullopt behind, so whoever asks second gets nothing. The test of the load
  // failure relies on that.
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

  // The assignment destroys the object of an earlier Make, after the new one has been built.
  // Finish with the earlier ObjectCalls before calling this again.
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
  // The memory manager goes in before Init, so texts can be handed out from the start. A test that
  // needs another order calls Make and does these steps itself.
  ObjectCalls Started(Class c) {
    ObjectCalls calls = Make(c);
    EXPECT_TRUE(calls.SetMemManager());
    EXPECT_TRUE(calls.Init(connection.Get()));
    return calls;
  }
  // The length counts characters without a terminator. The block counts as the host's, so each
  // text made here has to go through Read or ReadParam, or ExpectMemoryClean finds it outstanding.
  tVariant HostText(std::u16string_view text) {
    tVariant v{};
    v.vt = VtPwstr;
    v.pwstrVal = memory.Text(text);
    v.wstrLen = static_cast<std::uint32_t>(text.size());
    return v;
  }
  // What the host reads back; it frees the text there itself.
  Value Read(tVariant& v) {
    // The value must be taken first, because the text is read from the block freed on the next
    // line. Other kinds pass a null pointer to Free, which must record no error. Clearing the
    // variant keeps a second Read from freeing the same block again.
    const Value got = FromNative(v, services.intake);
    memory.Free(v.vt == VtPwstr ? v.pwstrVal : nullptr);
    v = tVariant{};
    return got;
  }
  // A parameter after the call: the host's own text, when the object wrote something else over
  // it, is freed by the host too.
  Value ReadParam(tVariant& v, const tVariant& handed) {
    // Here handed is a copy of the variant made before the call. If the same pointer is still in
    // place, Read frees it, and freeing it here too would be a double free. If the object put
    // another text or another kind there, the copy is the last thing that points to the host's
    // block, so it is freed here and Read deals with the answer.
    if (handed.vt == VtPwstr && !(v.vt == VtPwstr && v.pwstrVal == handed.pwstrVal)) memory.Free(handed.pwstrVal);
    return Read(v);
  }
  void ExpectMemoryClean() {
    EXPECT_EQ(memory.Outstanding(), 0u);
    // The streamed part is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(memory.Errors().empty()) << memory.Errors().front();
  }

  // The ports come by value, so the fake's own set stays as it was while the returned copy sends
  // host traffic to the given sink. A function is needed because env is built in a member
  // initializer.
  static Environment::Ports WithHost(Environment::Ports ports, HostSink& sink) {
    ports.host = &sink;
    return ports;
  }

  // The order of these fields matters. The environment needs the folder, the fake and the services
  // built before it, and the device work needs the environment. Destruction runs backwards, so the
  // object goes first, while the memory, connection and services it may still use exist.
  testing::ComponentFolderFixture folder;
  testing::FakeExchange outside;
  TestServices services;
  Environment env{WithHost(outside.OnDisk(), services.router), folder.Load()};
  driver::ComponentDeviceWork work{env};
  CountingMemory memory;
  RecordingConnection connection;
  std::unique_ptr<NativeComponent> object;
};

// The number is the member's index in its table, and the flag decides whether it is looked up
// among properties or methods.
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
    // The counts used as indexes point one past the last member. For the driver, with 0
    // properties, that makes index 0 itself refused.
    EXPECT_EQ(calls.GetPropName(k.props, 0), std::nullopt);
    EXPECT_EQ(calls.GetMethodName(k.methods, 1), std::nullopt);
    EXPECT_EQ(calls.GetMethodName(-1, 0), std::nullopt);
    // The component's property is spelled Version, so the search must not find the lower-case
    // form.
    EXPECT_EQ(calls.FindProp(u"version"), -1);
    EXPECT_EQ(calls.FindMethod(u"НетТакого"), -1);
    EXPECT_FALSE(calls.HasRetVal(k.methods));
    calls.Done();
    EXPECT_TRUE(connection.Errors().empty());
  }
  // The passes share one memory, so a single check after the loop covers the texts of them all.
  ExpectMemoryClean();
}

TEST_F(NativeObject, PropertiesMethodsOutValuesAndErrorsOfTheComponent) {
  ObjectCalls calls = Started(Class::Component);
  const long port = calls.FindProp(u"PortNumber");
  // The property is set from text but kept as a number: "12" goes in and VtI4 with 12 comes out.
  tVariant v = HostText(u"12");
  EXPECT_TRUE(calls.SetPropVal(port, v));
  // The object reads the text without taking it over, so the host frees it, here and after the
  // refused "abc" below alike.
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
  // Going through a signed 32-bit type gives -2147467259 whatever the width of long. A direct cast
  // to a 64-bit long would give 2147500037 instead.
  EXPECT_EQ(report.scode, static_cast<long>(static_cast<std::int32_t>(0x80004005u)));
  // Index 40 is one past the last property. The read fails without a report: the error count at
  // the end of the test is still 1.
  EXPECT_FALSE(calls.GetPropVal(40, v));
  EXPECT_EQ(v.vt, VtEmpty);

  tVariant result{};
  EXPECT_TRUE(calls.CallAsFunc(calls.FindMethod(u"GetFormName"), result, nullptr, 0));
  EXPECT_EQ(Read(result), Value::Text(u"Товары"));
  // Called as a procedure, the method has nowhere to put its text. A block allocated for it and
  // dropped would show in the final memory check.
  EXPECT_TRUE(calls.CallAsProc(calls.FindMethod(u"GetFormName"), nullptr, 0));
  // Method 17 is one past the last. Read had emptied the result before, so the integer 0 found
  // there was written by the failed call.
  EXPECT_FALSE(calls.CallAsFunc(17, result, nullptr, 0));
  EXPECT_EQ(Read(result), Value::Integer(0));

  // The answer goes back into the third parameter; the text the host put there stays the host's.
  tVariant params[3] = {HostText(u"1"), HostText(u"1"), HostText(u"прежний ответ")};
  // This copies the pointer, not the characters. Once the call has overwritten the parameter, the
  // copy is the only way to find the host's block and free it.
  const tVariant handed = params[2];
  EXPECT_EQ(calls.GetNParams(16), 3);
  EXPECT_TRUE(calls.CallAsFunc(16, result, params, 3));
  EXPECT_EQ(Read(result), Value::Integer(0));
  EXPECT_EQ(ReadParam(params[2], handed), Value::Text(u""));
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
  const tVariant handed = params[0];
  ASSERT_EQ(calls.GetNParams(1), 1);
  EXPECT_TRUE(calls.CallAsFunc(1, result, params, 1));
  EXPECT_EQ(Read(result), Value::Boolean(true));
  const Value description = ReadParam(params[0], handed);
  ASSERT_EQ(description.Kind(), ValueKind::Text);
  // The version is the one Make put into DescriptionFacts, so finding it shows that the text came
  // from the driver and is not the host's empty one.
  EXPECT_NE(description.AsText().find(u"1.0.0"), std::u16string::npos);
  calls.Done();
  ExpectMemoryClean();
}

// Every member that writes an out-parameter, with the host's own text in every place: the
// object writes over the host's blocks and frees none of them (the strict manager records any
// free of a block the host owns); the host frees its blocks and the answers, and nothing is left.
TEST_F(NativeObject, NoMemberWithAnOutParameterFreesTheHostsText) {
  struct Case {
    Class c;
    const char16_t* method;
    std::vector<std::u16string> params;
    std::size_t out;  // one of the parameters written back
  };
  const std::u16string packet =
      u"<Parameters><Parameter Name=\"EquipmentType\" Value=\"ТерминалСбораДанных\"/></Parameters>";
  const Case cases[] = {
      {Class::Component, u"PayCardKazKom", {u"1", u"1", u"прежний ответ"}, 2},
      {Class::Driver, u"GetDescription", {u"прежнее"}, 0},
      {Class::Driver, u"GetLastError", {u"прежнее"}, 0},
      {Class::Driver, u"GetParameters", {u"прежнее"}, 0},
      {Class::Driver, u"Open", {u"прежнее"}, 0},
      {Class::Driver, u"DeviceTest", {u"прежнее", u"прежнее"}, 1},
      {Class::Driver, u"EquipmentParameters", {u"ТерминалСбораДанных", u"прежнее"}, 1},
      {Class::Driver, u"ConnectEquipment", {u"прежнее", u"ТерминалСбораДанных", packet}, 0},
      {Class::Driver, u"EquipmentTest", {u"ТерминалСбораДанных", packet, u"прежнее", u"прежнее"}, 3},
      {Class::Driver, u"GetAdditionalActions", {u"прежнее"}, 0},
      {Class::Driver, u"DownloadTable", {u"99", u"прежнее"}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(common::ToUtf8(k.method));
    ObjectCalls calls = Started(k.c);
    const long method = calls.FindMethod(k.method);
    ASSERT_GE(method, 0);
    // The call below passes exactly the texts of the row, so their number has to match what the
    // method takes.
    ASSERT_EQ(calls.GetNParams(method), static_cast<long>(k.params.size()));
    std::vector<tVariant> params;
    for (const std::u16string& text : k.params) params.push_back(HostText(text));
    const std::vector<tVariant> handed = params;
    tVariant result{};
    // Only the success of the call is checked, not the member's own result, since the rows are
    // about who owns the texts. The result is read later just to free what it may hold.
    EXPECT_TRUE(calls.CallAsFunc(method, result, params.data(), static_cast<long>(params.size())));
    EXPECT_TRUE(memory.Errors().empty()) << memory.Errors().front();
    // The host's block is still live when the answer is allocated, so the two addresses must
    // differ even if the texts were equal.
    EXPECT_NE(params[k.out].pwstrVal, handed[k.out].pwstrVal) << "the answer was not written back";
    Read(result);
    for (std::size_t i = 0; i < params.size(); ++i) ReadParam(params[i], handed[i]);
    calls.Done();
    // The object is destroyed before the check, so that a block freed or kept by its destructor
    // counts too.
    object.reset();
    ExpectMemoryClean();
  }
}

// A host may destroy an object without Done: what Done would let go (the members, the batch
// terminal's control and its helper) goes then, once, and nothing reaches that host any more.
TEST_F(NativeObject, DestroyingWithoutDoneReleasesWhatDoneWould) {
  for (const bool done_first : {false, true}) {
    SCOPED_TRACE(done_first ? "Done, then destroyed" : "destroyed without Done");
    services.releases = 0;
    ObjectCalls calls = Started(Class::Component);
    if (done_first) calls.Done();
    object.reset();
    // One release is expected on both ways: the destructor does it when Done was not called, and
    // must not repeat it when Done was.
    EXPECT_EQ(services.releases, 1);
    Make(Class::Driver);  // never started: nothing to release
    object.reset();
    EXPECT_EQ(services.releases, 1);
  }
  EXPECT_TRUE(connection.Errors().empty());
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
  // Three calls failed for want of memory, yet a single report is expected, so refused names are
  // not each reported.
  ASSERT_EQ(connection.Errors().size(), 1u);
  EXPECT_EQ(connection.Errors()[0].source, u"Terminals");
  EXPECT_EQ(connection.Errors()[0].description, u"Недостаточно памяти для ответа хосту.");

  EXPECT_TRUE(calls.SetMemManager());
  EXPECT_EQ(calls.RegisterExtensionAs(), std::u16string(u"Terminals"));
  ASSERT_TRUE(calls.GetPropVal(3, v));
  EXPECT_EQ(Read(v), Value::Text(u"A3.6"));
  // The manager is present but refuses from the next allocation on. The read must fail as it did
  // without a manager and add a second report.
  memory.RefuseAfter(0);
  EXPECT_FALSE(calls.GetPropVal(3, v));
  EXPECT_EQ(connection.Errors().size(), 2u);
  calls.Done();
  ExpectMemoryClean();
}

TEST_F(NativeObject, TheLoadFailureIsToldOnceAndNothingReachesAHostAfterDone) {
  // The message has to be in place before Started, because it is reported by the time Started
  // returns.
  services.load_failure = u"Не удалось записать журнал";
  ObjectCalls first = Started(Class::Driver);
  ASSERT_EQ(connection.Errors().size(), 1u);
  EXPECT_EQ(connection.Errors()[0], (ErrorReport{1006, u"TerminalsDriver", u"Не удалось записать журнал",
                                                 static_cast<long>(static_cast<std::int32_t>(0x80004005u))}));
  first.Done();
  // Clearing the list lets the next check see only what the second object reports. It must report
  // nothing, as the first has already taken the message.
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
