// Terminals.dll through both host technologies at once: the same library loaded once, each class
// made through Native API (the five exports, the object's tables, the host's memory manager and
// connection) and through COM (the class factory, IInitDone, ILanguageExtender, IErrorLog). One
// table of calls runs against both; where the technologies differ by design the row says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "terminals/HostInterfaces_win.h"
#include "terminals/HostValues_win.h"
#include "terminals/native/NativeValues.h"
#include "testbed/native-host/CountingMemory.h"
#include "testbed/native-host/NativeLibrary_win.h"
#include "testbed/native-host/ObjectCalls.h"
#include "testbed/native-host/RecordingConnection.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::FromBstr;
using common::win32::Variant;
using namespace wine_tests;
namespace nt = terminals::native;

enum class Class { Component, Driver };

struct Report {
  std::u16string source, description;
  bool operator==(const Report&) const = default;
};

// What a row hands over: a plain value, a date (an OLE date) or an object.
struct DateArg {
  double ole_date;
};
struct ObjectArg {};
using Arg = std::variant<Value, DateArg, ObjectArg>;

struct CallOutcome {
  bool ok;
  Value result;
  std::vector<Value> params;  // as the host's array holds them afterwards
};

// One object of one class through one technology.
class Technology {
 public:
  virtual ~Technology() = default;
  virtual const char* Name() const = 0;
  virtual bool Native() const = 0;
  virtual std::u16string ExtensionName() = 0;
  virtual long Props() = 0;
  virtual long Methods() = 0;
  virtual long FindProp(const std::u16string& name) = 0;
  virtual long FindMethod(const std::u16string& name) = 0;
  // Names by number: nothing when the technology gives none.
  virtual std::optional<std::u16string> PropName(long n, long alias) = 0;
  virtual std::optional<std::u16string> MethodName(long n, long alias) = 0;
  virtual long Params(long method) = 0;
  virtual bool HasResult(long method) = 0;
  virtual bool Get(long n, Value& out) = 0;
  virtual bool Set(long n, const Arg& value) = 0;
  virtual CallOutcome Call(long n, const std::vector<Arg>& params) = 0;
  virtual std::vector<Report> TakeErrors() = 0;
};

// ---------------------------------------------------------------------------------------------
// COM

class ComErrorLog final : public IDispatch, public IErrorLog {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch))
      *out = static_cast<IDispatch*>(this);
    else if (IsEqualIID(iid, IID_IErrorLogStd))
      *out = static_cast<IErrorLog*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives in its fixture
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR, EXCEPINFO* info) override {
    EXPECT_EQ(info->wCode, 1006);
    EXPECT_EQ(static_cast<std::uint32_t>(info->scode), 0x80004005u);
    errors.push_back({FromBstr(info->bstrSource), FromBstr(info->bstrDescription)});
    return S_OK;
  }

  std::vector<Report> errors;

 private:
  ULONG refs_ = 1;
};

void ToComVariant(const Arg& arg, VARIANT* target, IDispatch* object) {
  if (const auto* date = std::get_if<DateArg>(&arg)) {
    VariantClear(target);
    V_VT(target) = VT_DATE;
    V_DATE(target) = date->ole_date;
  } else if (std::holds_alternative<ObjectArg>(arg)) {
    VariantClear(target);
    object->AddRef();
    V_VT(target) = VT_DISPATCH;
    V_DISPATCH(target) = object;
  } else {
    ToVariant(std::get<Value>(arg), target);
  }
}

class ComTechnology final : public Technology {
 public:
  ComTechnology(IClassFactory& factory) {
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IInitDone, init_.PutVoid()), S_OK);
    EXPECT_EQ(init_->Init(&log_), S_OK);
    EXPECT_EQ(init_->QueryInterface(IID_ILanguageExtender, ext_.PutVoid()), S_OK);
  }
  ~ComTechnology() override {
    ext_.Reset();
    if (init_) init_->Done();
  }

  const char* Name() const override { return "COM"; }
  bool Native() const override { return false; }
  std::u16string ExtensionName() override {
    Bstr name;
    EXPECT_EQ(ext_->RegisterExtensionAs(name.Put()), S_OK);
    return name.Text();
  }
  long Props() override { return Count(&ILanguageExtender::GetNProps); }
  long Methods() override { return Count(&ILanguageExtender::GetNMethods); }
  long FindProp(const std::u16string& name) override { return Find(&ILanguageExtender::FindProp, name); }
  long FindMethod(const std::u16string& name) override { return Find(&ILanguageExtender::FindMethod, name); }
  std::optional<std::u16string> PropName(long n, long alias) override {
    return Name(&ILanguageExtender::GetPropName, n, alias);
  }
  std::optional<std::u16string> MethodName(long n, long alias) override {
    return Name(&ILanguageExtender::GetMethodName, n, alias);
  }
  long Params(long method) override {
    long count = -1;
    EXPECT_EQ(ext_->GetNParams(method, &count), S_OK);
    return count;
  }
  bool HasResult(long method) override {
    BOOL has = FALSE;
    EXPECT_EQ(ext_->HasRetVal(method, &has), S_OK);
    return has != FALSE;
  }
  bool Get(long n, Value& out) override {
    Variant v;
    const HRESULT hr = ext_->GetPropVal(n, v.Get());
    out = FromVariant(*v.Get());
    return hr == S_OK;
  }
  bool Set(long n, const Arg& value) override {
    Variant v;
    ToComVariant(value, v.Get(), &log_);
    return ext_->SetPropVal(n, v.Get()) == S_OK;
  }
  CallOutcome Call(long n, const std::vector<Arg>& params) override {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(params.size()));
    for (LONG k = 0; k < static_cast<LONG>(params.size()); ++k) {
      Variant v;
      ToComVariant(params[static_cast<std::size_t>(k)], v.Get(), &log_);
      SafeArrayPutElement(array, &k, v.Get());
    }
    Variant result;
    CallOutcome outcome{ext_->CallAsFunc(n, result.Get(), &array) == S_OK, FromVariant(*result.Get()), {}};
    for (LONG k = 0; k < static_cast<LONG>(params.size()); ++k) {
      Variant v;
      SafeArrayGetElement(array, &k, v.Get());
      outcome.params.push_back(FromVariant(*v.Get()));
    }
    SafeArrayDestroy(array);
    return outcome;
  }
  std::vector<Report> TakeErrors() override { return std::exchange(log_.errors, {}); }

 private:
  long Count(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(long*)) {
    long count = -1;
    EXPECT_EQ((ext_.Get()->*call)(&count), S_OK);
    return count;
  }
  long Find(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(BSTR, long*), const std::u16string& name) {
    Bstr b(name);
    long number = 123;
    (ext_.Get()->*call)(b.Get(), &number);
    return number;
  }
  std::optional<std::u16string> Name(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(long, long, BSTR*), long n,
                                     long alias) {
    Bstr name;
    EXPECT_EQ((ext_.Get()->*call)(n, alias, name.Put()), S_OK);
    if (!name.Get()) return std::nullopt;
    return name.Text();
  }

  ComErrorLog log_;
  ComPtr<IInitDone> init_;
  ComPtr<ILanguageExtender> ext_;
};

// ---------------------------------------------------------------------------------------------
// Native API

class NativeTechnology final : public Technology {
 public:
  NativeTechnology(native_host::NativeLibrary& library, const char16_t* class_name, native_host::CountingMemory& memory)
      : library_(library), memory_(memory), host_memory_(memory.Manager()) {
    EXPECT_EQ(library.get_class_object(class_name, &object_), 1);
    calls_ = std::make_unique<native_host::ObjectCalls>(object_, memory_);
    EXPECT_TRUE(calls_->Init(connection_.Get()));  // before the memory manager: either order goes
    EXPECT_TRUE(calls_->SetMemManager());
  }
  ~NativeTechnology() override {
    if (!object_) return;
    calls_->Done();
    EXPECT_EQ(library_.destroy_object(&object_), 0);
    EXPECT_EQ(object_, nullptr);
  }

  const char* Name() const override { return "Native API"; }
  bool Native() const override { return true; }
  std::u16string ExtensionName() override { return calls_->RegisterExtensionAs().value_or(u"(none)"); }
  long Props() override { return calls_->GetNProps(); }
  long Methods() override { return calls_->GetNMethods(); }
  long FindProp(const std::u16string& name) override { return calls_->FindProp(name); }
  long FindMethod(const std::u16string& name) override { return calls_->FindMethod(name); }
  std::optional<std::u16string> PropName(long n, long alias) override { return calls_->GetPropName(n, alias); }
  std::optional<std::u16string> MethodName(long n, long alias) override { return calls_->GetMethodName(n, alias); }
  long Params(long method) override { return calls_->GetNParams(method); }
  bool HasResult(long method) override { return calls_->HasRetVal(method); }
  bool Get(long n, Value& out) override {
    nt::tVariant v{};
    const bool ok = calls_->GetPropVal(n, v);
    out = Take(v);
    return ok;
  }
  bool Set(long n, const Arg& value) override {
    nt::tVariant v = Make(value);
    const bool ok = calls_->SetPropVal(n, v);
    Take(v);
    return ok;
  }
  CallOutcome Call(long n, const std::vector<Arg>& params) override {
    std::vector<nt::tVariant> array;
    for (const Arg& a : params) array.push_back(Make(a));
    const std::vector<nt::tVariant> handed = array;
    nt::tVariant result{};
    CallOutcome outcome{calls_->CallAsFunc(n, result, array.data(), static_cast<long>(array.size())), Take(result), {}};
    for (std::size_t k = 0; k < array.size(); ++k) {
      // The host's own text, when the component wrote over it, is the host's to free too.
      if (handed[k].vt == nt::VtPwstr && !(array[k].vt == nt::VtPwstr && array[k].pwstrVal == handed[k].pwstrVal))
        memory_.Free(handed[k].pwstrVal);
      outcome.params.push_back(Take(array[k]));
    }
    return outcome;
  }
  std::vector<Report> TakeErrors() override {
    std::vector<Report> reports;
    for (const native_host::ErrorReport& e : connection_.Errors()) {
      EXPECT_EQ(e.code, 1006);
      EXPECT_EQ(static_cast<std::uint32_t>(e.scode), 0x80004005u);
      reports.push_back({e.source, e.description});
    }
    connection_.Clear();
    return reports;
  }

 private:
  nt::tVariant Make(const Arg& arg) {
    nt::tVariant v{};
    if (const auto* date = std::get_if<DateArg>(&arg)) {
      v.vt = nt::VtDate;
      v.date = date->ole_date;
    } else if (std::holds_alternative<ObjectArg>(arg)) {
      v.vt = nt::VtInterface;
      v.pInterfaceVal = this;
    } else {
      const Value& value = std::get<Value>(arg);
      if (value.Kind() == ValueKind::Text) {  // a text in the host's own memory
        v.vt = nt::VtPwstr;
        v.pwstrVal = memory_.Text(value.AsText());
        v.wstrLen = static_cast<std::uint32_t>(value.AsText().size());
      } else {
        nt::ToNative(value, v, host_memory_);
      }
    }
    return v;
  }
  // What the variant holds, its text given back to the host's memory manager.
  Value Take(nt::tVariant& v) {
    static const nt::ValueIntake intake{nullptr, &common::DecodeAnsi};
    const Value got = v.vt == nt::VtInterface ? Value::Other(u"Объект") : nt::FromNative(v, intake);
    if (v.vt == nt::VtPwstr) memory_.Free(v.pwstrVal);
    v = nt::tVariant{};
    return got;
  }

  native_host::NativeLibrary& library_;
  native_host::CountingMemory& memory_;
  nt::HostMemory host_memory_;
  native_host::RecordingConnection connection_;
  nt::ComponentObject* object_ = nullptr;
  std::unique_ptr<native_host::ObjectCalls> calls_;
};

// ---------------------------------------------------------------------------------------------
// The library, loaded once for the suite.

class BothTechnologies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    const std::wstring folder = FreshFolder(L"native api");
    dll_ = folder + L"\\Terminals.dll";
    ASSERT_TRUE(CopyInto(FromBuildTree(TERMINALS_DLL), dll_));
    library_ = new native_host::NativeLibrary(dll_);
  }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
    CoUninitialize();
  }
  void SetUp() override {
    ASSERT_TRUE(library_->Complete());
    using GetClass = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get_class =
        reinterpret_cast<GetClass>(reinterpret_cast<void*>(GetProcAddress(library_->Module(), "DllGetClassObject")));
    ASSERT_NE(get_class, nullptr);
    ASSERT_EQ(get_class(CLSID_AddInObject, IID_IClassFactory, component_factory_.PutVoid()), S_OK);
    ASSERT_EQ(get_class(CLSID_DriverObject, IID_IClassFactory, driver_factory_.PutVoid()), S_OK);
  }
  void TearDown() override {
    EXPECT_EQ(memory_.Outstanding(), 0u) << "a text the component handed back was not the host's to free";
    EXPECT_TRUE(memory_.Errors().empty()) << memory_.Errors().front();
  }

  std::unique_ptr<Technology> Make(Class c, bool native) {
    if (native)
      return std::make_unique<NativeTechnology>(*library_, c == Class::Component ? u"Terminals" : u"TerminalsDriver",
                                                memory_);
    return std::make_unique<ComTechnology>(*(c == Class::Component ? component_factory_ : driver_factory_).Get());
  }

  static inline std::wstring dll_;
  static inline native_host::NativeLibrary* library_ = nullptr;
  ComPtr<IClassFactory> component_factory_, driver_factory_;
  native_host::CountingMemory memory_;
};

enum class Op { Counts, PropNames, MethodNames, Params, Set, Get, Call };

struct Row {
  const char* what;
  Class cls;
  Op op;
  long number = 0;
  std::vector<Arg> args = {};  // Set: the value; Call: the parameters
  bool ok = true;
  // Get and Call: the result; nothing where only its agreement across the technologies is known.
  std::optional<Value> want = std::nullopt;
  std::vector<Value> params_after = {};
  // PropNames, MethodNames: the two names; Counts: the extension name in `english`.
  std::u16string english = {}, russian = {};
  long props = 0, methods_com = 0, methods_native = 0;  // Counts
  long count = 0;                                       // Params
  // Beginnings of the error reports this row makes, in order.
  std::vector<std::u16string> errors = {};
  // Get and Call without `want`: the result is a text with this in it.
  std::u16string text_with = {};
};

constexpr double kNewYear = 46389.5;  // 02.01.2027 12:00

std::vector<Row> Rows() {
  using C = Class;
  const Value empty;
  return {
      {"component counts", C::Component, Op::Counts, 0, {}, true, {}, {}, u"Terminals", {}, 40, 16, 17},
      {"driver counts", C::Driver, Op::Counts, 0, {}, true, {}, {}, u"TerminalsDriver", {}, 0, 18, 18},
      {"property 3", C::Component, Op::PropNames, 3, {}, true, {}, {}, u"Version", u"Версия"},
      {"property 12", C::Component, Op::PropNames, 12, {}, true, {}, {}, u"FormNumber", u"НомерФормы"},
      {"method 15", C::Component, Op::MethodNames, 15, {}, true, {}, {}, u"GetFormName", u"ПолучитьИмяФормы"},
      {"method 16", C::Component, Op::MethodNames, 16, {}, true, {}, {}, u"PayCardKazKom", u"ОплатаКартойКазКом"},
      {"driver method 6", C::Driver, Op::MethodNames, 6, {}, true, {}, {}, u"Open", u"Подключить"},
      {"driver method 16", C::Driver, Op::MethodNames, 16, {}, true, {}, {}, u"DownloadTable", u"ЗагрузитьТаблицу"},
      {"AddInTable params", C::Component, Op::Params, 2, {}, true, {}, {}, {}, {}, 0, 0, 0, 1},
      {"PayCardKazKom params", C::Component, Op::Params, 16, {}, true, {}, {}, {}, {}, 0, 0, 0, 3},
      {"no method 17", C::Component, Op::Params, 17, {}, true, {}, {}, {}, {}, 0, 0, 0, 0},
      {"EquipmentTest params", C::Driver, Op::Params, 12, {}, true, {}, {}, {}, {}, 0, 0, 0, 4},
      {"PortNumber from text", C::Component, Op::Set, 4, {Value::Text(u"12")}},
      {"PortNumber reads 12", C::Component, Op::Get, 4, {}, true, Value::Integer(12)},
      {"PortNumber refuses letters", C::Component, Op::Set, 4, {Value::Text(u"abc")}, false, {}, {}, {}, {}, 0, 0, 0,
       0, {u"Ошибка изменения свойства: "}},
      {"PortNumber unchanged", C::Component, Op::Get, 4, {}, true, Value::Integer(12)},
      {"DeviceEnabled stores 1", C::Component, Op::Set, 0, {Value::Boolean(false)}},
      {"DeviceEnabled reads 1", C::Component, Op::Get, 0, {}, true, Value::Integer(1)},
      {"Version ignores writes", C::Component, Op::Set, 3, {Value::Text(u"x")}},
      {"Version", C::Component, Op::Get, 3, {}, true, Value::Text(u"A3.6")},
      {"Field2 double", C::Component, Op::Set, 15, {Value::Double(2.5)}},
      {"Field2 reads back", C::Component, Op::Get, 15, {}, true, Value::Double(2.5)},
      {"Field1 takes a date as the system's text", C::Component, Op::Set, 14, {DateArg{kNewYear}}},
      {"Field1 holds that text", C::Component, Op::Get, 14, {}, true, {}, {}, {}, {}, 0, 0, 0, 0, {}, u"2027"},
      {"Field1 refuses an object", C::Component, Op::Set, 14, {ObjectArg{}}, false, {}, {}, {}, {}, 0, 0, 0, 0,
       {u"Ошибка изменения свойства: "}},
      {"no property 40", C::Component, Op::Get, 40, {}, false, empty},
      {"GetFormName", C::Component, Op::Call, 15, {}, true, Value::Text(u"Товары")},
      {"ClearTableBuffer", C::Component, Op::Call, 0, {}, true, Value::Integer(0)},
      {"no method 17", C::Component, Op::Call, 17, {}, false, Value::Integer(0)},
      {"AddInTable refuses an object", C::Component, Op::Call, 2, {ObjectArg{}}, true, Value::Integer(0),
       {Value::Other(u"Объект")}, {}, {}, 0, 0, 0, 0, {u"Параметр номер 1 не может быть преобразован в строку."}},
      {"PayCardKazKom empties its answer", C::Component, Op::Call, 16,
       {Value::Text(u"1"), Value::Integer(1), Value::Text(u"прежний")}, true, Value::Integer(0),
       {Value::Text(u"1"), Value::Integer(1), Value::Text(u"")}},
      {"PayCardKazKom refuses letters", C::Component, Op::Call, 16,
       {Value::Text(u"abc"), Value::Integer(1), Value::Text(u"прежний")}, true, Value::Integer(0),
       {Value::Text(u"abc"), Value::Integer(1), Value::Text(u"прежний")}, {}, {}, 0, 0, 0, 0, {u""}},
      {"driver GetVersion", C::Driver, Op::Call, 3, {}, true, {}, {}, {}, {}, 0, 0, 0, 0, {}, u"."},
      {"driver GetDescription", C::Driver, Op::Call, 1, {Value::Text(u"")}, true, Value::Boolean(true)},
      {"driver GetLastError", C::Driver, Op::Call, 2, {Value()}, true, Value::Integer(0), {Value::Text(u"")}},
      {"driver no method 18", C::Driver, Op::Call, 18, {}, false},
  };
}

TEST_F(BothTechnologies, OneTableOfCallsAnswersAlikeThroughComAndNativeApi) {
  std::unique_ptr<Technology> objects[2][2];  // [class][native]
  for (int c = 0; c < 2; ++c)
    for (int native = 0; native < 2; ++native) objects[c][native] = Make(static_cast<Class>(c), native == 1);

  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    Value results[2];
    std::vector<Value> params[2];
    std::vector<Report> errors[2];
    for (int native = 0; native < 2; ++native) {
      Technology& t = *objects[static_cast<int>(row.cls)][native];
      SCOPED_TRACE(t.Name());
      switch (row.op) {
        case Op::Counts:
          EXPECT_EQ(t.ExtensionName(), row.english);
          EXPECT_EQ(t.Props(), row.props);
          EXPECT_EQ(t.Methods(), t.Native() ? row.methods_native : row.methods_com);
          break;
        case Op::PropNames:
        case Op::MethodNames: {
          const bool property = row.op == Op::PropNames;
          auto find = [&](const std::u16string& name) { return property ? t.FindProp(name) : t.FindMethod(name); };
          auto name = [&](long alias) { return property ? t.PropName(row.number, alias) : t.MethodName(row.number, alias); };
          EXPECT_EQ(find(row.english), row.number);
          EXPECT_EQ(find(row.russian), row.number);
          // COM lists no names by number; Native API lists both.
          EXPECT_EQ(name(0), t.Native() ? std::optional(row.english) : std::nullopt);
          EXPECT_EQ(name(1), t.Native() ? std::optional(row.russian) : std::nullopt);
          if (!property) {
            EXPECT_TRUE(t.HasResult(row.number));
          }
          break;
        }
        case Op::Params: EXPECT_EQ(t.Params(row.number), row.count); break;
        case Op::Set: EXPECT_EQ(t.Set(row.number, row.args.at(0)), row.ok); break;
        case Op::Get: EXPECT_EQ(t.Get(row.number, results[native]), row.ok); break;
        case Op::Call: {
          CallOutcome outcome = t.Call(row.number, row.args);
          EXPECT_EQ(outcome.ok, row.ok);
          results[native] = outcome.result;
          params[native] = outcome.params;
          break;
        }
      }
      errors[native] = t.TakeErrors();
      ASSERT_EQ(errors[native].size(), row.errors.size());
      for (std::size_t k = 0; k < row.errors.size(); ++k) {
        EXPECT_EQ(errors[native][k].source, row.cls == Class::Component ? u"Terminals" : u"TerminalsDriver");
        EXPECT_TRUE(errors[native][k].description.starts_with(row.errors[k]))
            << common::ToUtf8(errors[native][k].description);
        EXPECT_FALSE(errors[native][k].description.empty());
      }
    }
    // The technologies agree on everything they hand back, texts of the error log included.
    EXPECT_EQ(results[0], results[1]) << common::ToUtf8(KindName(results[0])) << " / " << common::ToUtf8(KindName(results[1]));
    EXPECT_EQ(params[0], params[1]);
    EXPECT_EQ(errors[0], errors[1]);
    if (row.want) {
      EXPECT_EQ(results[1], *row.want);
    }
    if (!row.params_after.empty()) {
      EXPECT_EQ(params[1], row.params_after);
    }
    if (!row.text_with.empty()) {
      ASSERT_EQ(results[1].Kind(), ValueKind::Text);
      EXPECT_NE(results[1].AsText().find(row.text_with), std::u16string::npos) << common::ToUtf8(results[1].AsText());
    }
  }
}

TEST_F(BothTechnologies, TheExportsAnswerAsTheHostExpects) {
  EXPECT_EQ(std::u16string(library_->get_class_names()), u"Terminals|TerminalsDriver");
  EXPECT_EQ(library_->get_attach_type(), nt::AttachAny);
  EXPECT_EQ(library_->set_platform_capabilities(nt::CapabilitiesLevel3), nt::CapabilitiesLevel3);

  nt::ComponentObject* object = reinterpret_cast<nt::ComponentObject*>(this);
  EXPECT_EQ(library_->get_class_object(u"AddIn.Terminals", &object), 0);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(library_->get_class_object(u"terminals", &object), 0);
  EXPECT_EQ(library_->get_class_object(nullptr, &object), 0);
  EXPECT_EQ(library_->get_class_object(u"Terminals", nullptr), 0);
  EXPECT_EQ(library_->destroy_object(nullptr), -1);
  EXPECT_EQ(library_->destroy_object(&object), -1);  // a null object: nothing to destroy

  // Objects made before the host hands over its interfaces, and destroyed without them.
  for (const char16_t* name : {u"Terminals", u"TerminalsDriver"}) {
    ASSERT_EQ(library_->get_class_object(name, &object), 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(library_->destroy_object(&object), 0);
    EXPECT_EQ(object, nullptr);
  }
}

}  // namespace
}  // namespace terminals
