// Terminals.dll through both host technologies at once: the same library loaded once, each class
// made through Native API (the five exports, the object's tables, the host's memory manager and
// connection) and through COM (the class factory, IInitDone, ILanguageExtender, IErrorLog). One
// table of calls runs against both; where the technologies differ by design the row says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "terminals/com/ComChoices.h"
#include "terminals/com/HostInterfaces_win.h"
#include "terminals/com/HostValues_win.h"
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

// Technology puts one set of questions in front of two hosts' ways of calling the same classes.
// ComTechnology and NativeTechnology turn plain values, dates and objects into their own variants,
// make the call and turn the answers back into Value, so the tests compare like with like. The
// fixture loads the library once, makes objects through Make and checks after each test that the
// host's memory is balanced. Error reports gather in each technology's log until TakeErrors
// empties it, so a test has to take them right after the call they belong to.
enum class Class { Component, Driver };

// Two reports are equal when source and text are equal. The numeric codes are checked as the
// reports are received or taken, so they need no place here.
struct Report {
  std::u16string source, description;
  bool operator==(const Report&) const = default;
};

// What a row hands over: a plain value, a date (an OLE date) or an object.
struct DateArg {
  double ole_date;
};
// An empty mark: each technology puts in a pointer of its own, COM its error log and Native API
// the test's own object, since the rows hand an object over just to see it refused.
struct ObjectArg {};
using Arg = std::variant<Value, DateArg, ObjectArg>;

// The result and the parameters are filled in even when `ok` is false, so a refused call can be
// compared as fully as one that succeeded.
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
  virtual bool IsReadable(long n) = 0;
  virtual bool IsWritable(long n) = 0;
  // `out` is overwritten whether or not the call succeeds: both implementations start from an
  // empty variant and convert whatever it holds afterwards.
  virtual bool Get(long n, Value& out) = 0;
  virtual bool Set(long n, const Arg& value) = 0;
  virtual CallOutcome Call(long n, const std::vector<Arg>& params) = 0;
  // Hands the reports over and empties the log, so a second call with nothing in between gives an
  // empty list.
  virtual std::vector<Report> TakeErrors() = 0;
  // The interface version, as text.
  virtual std::string Info() = 0;
  // Whether the host is told of a default; `out` is the default told.
  virtual bool ParamDefault(long method, long param, Value& out) = 0;
  // Without parameters.
  virtual bool CallAsProc(long method) = 0;
  // Init and Done; an object is made started unless asked otherwise.
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

// ---------------------------------------------------------------------------------------------
// COM

class ComErrorLog final : public IDispatch, public IErrorLog {
 public:
  // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. IUnknown is
  // answered with the IDispatch pointer, which also keeps COM's rule that an object gives the same
  // IUnknown address every time. `*out` is null before the comparison, so a refused interface
  // leaves no stale pointer.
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
  // Counts down without deleting: the log is a member of ComTechnology, and a delete here would
  // free memory that was not allocated by itself.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives in its fixture
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // The strings are copied into a Report, so nothing of the caller's EXCEPINFO is held after the
  // return. The scode is signed, hence the cast before it is compared with 0x80004005 (E_FAIL).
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

// `target` must already be an initialised variant, because VariantClear reads its type before
// anything is written. Dates and objects are set by hand, as Value has no kind for a date and
// cannot carry an interface pointer.
void ToComVariant(const Arg& arg, VARIANT* target, IDispatch* object) {
  if (const auto* date = std::get_if<DateArg>(&arg)) {
    VariantClear(target);
    V_VT(target) = VT_DATE;
    V_DATE(target) = date->ole_date;
  } else if (std::holds_alternative<ObjectArg>(arg)) {
    VariantClear(target);
    // The variant owns a reference to what it holds, and clearing it will call Release, so one is
    // added here to keep the count in balance.
    object->AddRef();
    V_VT(target) = VT_DISPATCH;
    V_DISPATCH(target) = object;
  } else {
    ToVariant(std::get<Value>(arg), target);
  }
}

class ComTechnology final : public Technology {
 public:
  // With `start` false the object is left before Init, and the caller moves it on with Start and
  // Stop. The extender interface is asked for in either case, so questions can be put to an object
  // that has not been started.
  explicit ComTechnology(IClassFactory& factory, bool start = true) {
    EXPECT_EQ(factory.CreateInstance(nullptr, IID_IInitDone, init_.PutVoid()), S_OK);
    if (start) Start();
    EXPECT_EQ(init_->QueryInterface(IID_ILanguageExtender, ext_.PutVoid()), S_OK);
  }
  // The extender is let go before Done, and the init interface goes last, with the members. Done
  // is called even if Stop has already called it, so the component has to bear a second one; its
  // result is not checked here.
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
    // Starts at -1, a count no method can have, so a call that returns S_OK without writing its
    // answer shows up in the comparison.
    long count = -1;
    EXPECT_EQ(ext_->GetNParams(method, &count), S_OK);
    return count;
  }
  bool HasResult(long method) override {
    BOOL has = FALSE;
    EXPECT_EQ(ext_->HasRetVal(method, &has), S_OK);
    return has != FALSE;
  }
  bool IsReadable(long n) override { return Flag(&ILanguageExtender::IsPropReadable, n); }
  bool IsWritable(long n) override { return Flag(&ILanguageExtender::IsPropWritable, n); }
  bool Get(long n, Value& out) override {
    Variant v;
    const HRESULT hr = ext_->GetPropVal(n, v.Get());
    // Converted before the HRESULT is looked at, so what a failed read left in the variant is
    // compared as well.
    out = FromVariant(*v.Get());
    return hr == S_OK;
  }
  bool Set(long n, const Arg& value) override {
    Variant v;
    ToComVariant(value, v.Get(), &log_);
    return ext_->SetPropVal(n, v.Get()) == S_OK;
  }
  CallOutcome Call(long n, const std::vector<Arg>& params) override {
    // The parameters travel as a zero-based array of variants, also when there are none: the
    // component then gets an array of length zero and not a null pointer.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(params.size()));
    for (LONG k = 0; k < static_cast<LONG>(params.size()); ++k) {
      Variant v;
      ToComVariant(params[static_cast<std::size_t>(k)], v.Get(), &log_);
      // SafeArrayPutElement stores a copy, with its own string or its own reference, so `v` can go
      // at the end of each turn.
      SafeArrayPutElement(array, &k, v.Get());
    }
    Variant result;
    // Values in braces are evaluated from left to right, so CallAsFunc has filled `result` by the
    // time FromVariant reads it. The same call in parentheses would give no such order.
    CallOutcome outcome{ext_->CallAsFunc(n, result.Get(), &array) == S_OK, FromVariant(*result.Get()), {}};
    // The elements are read back after the call, since the array is passed by address and the
    // component may write its answers over the parameters.
    for (LONG k = 0; k < static_cast<LONG>(params.size()); ++k) {
      Variant v;
      SafeArrayGetElement(array, &k, v.Get());
      outcome.params.push_back(FromVariant(*v.Get()));
    }
    SafeArrayDestroy(array);
    return outcome;
  }
  std::vector<Report> TakeErrors() override { return std::exchange(log_.errors, {}); }
  std::string Info() override {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    EXPECT_EQ(init_->GetInfo(&array), S_OK);
    Variant v;
    LONG k = 0;
    // The component writes the version into element 0. The element is copied out before the array
    // is destroyed, and an answer of another type becomes "not text", which fails the comparison
    // instead of being converted.
    SafeArrayGetElement(array, &k, v.Get());
    SafeArrayDestroy(array);
    return V_VT(v.Get()) == VT_BSTR ? common::ToUtf8(FromBstr(V_BSTR(v.Get()))) : "not text";
  }
  bool ParamDefault(long method, long param, Value& out) override {
    Variant v;
    const HRESULT hr = ext_->GetParamDefValue(method, param, v.Get());
    out = FromVariant(*v.Get());
    return hr == S_OK;
  }
  bool CallAsProc(long method) override {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    const HRESULT hr = ext_->CallAsProc(method, &array);
    SafeArrayDestroy(array);
    return hr == S_OK;
  }
  void Start() override { EXPECT_EQ(init_->Init(&log_), S_OK); }
  void Stop() override { EXPECT_EQ(init_->Done(), S_OK); }

 private:
  bool Flag(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(long, BOOL*), long n) {
    // Seven is neither TRUE nor FALSE, so a flag left unwritten does not pass for true. The
    // comparison below is with TRUE itself: another nonzero value, -1 for example, counts as
    // false.
    BOOL flag = 7;
    EXPECT_EQ((ext_.Get()->*call)(n, &flag), S_OK);
    return flag == TRUE;
  }
  long Count(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(long*)) {
    long count = -1;
    EXPECT_EQ((ext_.Get()->*call)(&count), S_OK);
    return count;
  }
  // The HRESULT is left unchecked, because a name that is not found may be answered with another
  // code; what the tests compare is the number.
  long Find(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(BSTR, long*), const std::u16string& name) {
    Bstr b(name);
    // No member has this number and it is not the -1 of a name not found, so an answer the
    // component forgot to write stands out.
    long number = 123;
    (ext_.Get()->*call)(b.Get(), &number);
    return number;
  }
  std::optional<std::u16string> Name(HRESULT (STDMETHODCALLTYPE ILanguageExtender::*call)(long, long, BSTR*), long n,
                                     long alias) {
    Bstr name;
    EXPECT_EQ((ext_.Get()->*call)(n, alias, name.Put()), S_OK);
    // S_OK with a null string means that no name is given, which is kept apart from a name that is
    // empty.
    if (!name.Get()) return std::nullopt;
    return name.Text();
  }

  // Declared before the interface pointers so that it is destroyed after them: the component was
  // given its address in Init and may use it until it is released.
  ComErrorLog log_;
  ComPtr<IInitDone> init_;
  ComPtr<ILanguageExtender> ext_;
};

// ---------------------------------------------------------------------------------------------
// Native API

class NativeTechnology final : public Technology {
 public:
  // `memory` belongs to the fixture and is shared by the objects of a test, so it must outlive
  // this one. Objects made with `start` false still get the memory manager here, since names and
  // texts cannot cross without it.
  NativeTechnology(native_host::NativeLibrary& library, const char16_t* class_name, native_host::CountingMemory& memory,
                   bool start = true)
      : library_(library), memory_(memory), host_memory_(memory.Manager()) {
    EXPECT_EQ(library.get_class_object(class_name, &object_), 1);
    // Made after get_class_object, as the wrapper takes the pointer by value and would otherwise
    // keep a null one.
    calls_ = std::make_unique<native_host::ObjectCalls>(object_, memory_);
    if (start) Start();  // before the memory manager: either order goes
    EXPECT_TRUE(calls_->SetMemManager());
  }
  // Done comes before destroy_object, and both run while the connection and the call wrapper still
  // exist, because members are destroyed after this body. The library must set the pointer to null
  // itself, which the last line checks.
  ~NativeTechnology() override {
    if (!object_) return;
    calls_->Done();
    EXPECT_EQ(library_.destroy_object(&object_), 0);
    EXPECT_EQ(object_, nullptr);
  }

  const char* Name() const override { return "Native API"; }
  bool Native() const override { return true; }
  // A missing name becomes a visible word, so the comparison fails with something to read instead
  // of an exception.
  std::u16string ExtensionName() override { return calls_->RegisterExtensionAs().value_or(u"(none)"); }
  long Props() override { return calls_->GetNProps(); }
  long Methods() override { return calls_->GetNMethods(); }
  long FindProp(const std::u16string& name) override { return calls_->FindProp(name); }
  long FindMethod(const std::u16string& name) override { return calls_->FindMethod(name); }
  std::optional<std::u16string> PropName(long n, long alias) override { return calls_->GetPropName(n, alias); }
  std::optional<std::u16string> MethodName(long n, long alias) override { return calls_->GetMethodName(n, alias); }
  long Params(long method) override { return calls_->GetNParams(method); }
  bool HasResult(long method) override { return calls_->HasRetVal(method); }
  bool IsReadable(long n) override { return calls_->IsPropReadable(n); }
  bool IsWritable(long n) override { return calls_->IsPropWritable(n); }
  bool Get(long n, Value& out) override {
    nt::tVariant v{};
    const bool ok = calls_->GetPropVal(n, v);
    // Take gives a text result back to the host's memory manager, so a property read leaves no
    // block outstanding even when the call fails.
    out = Take(v);
    return ok;
  }
  bool Set(long n, const Arg& value) override {
    nt::tVariant v = Make(value);
    const bool ok = calls_->SetPropVal(n, v);
    // Called for its freeing: the text Make allocated belongs to the host before and after the
    // call, and the value read from it is dropped.
    Take(v);
    return ok;
  }
  CallOutcome Call(long n, const std::vector<Arg>& params) override {
    std::vector<nt::tVariant> array;
    for (const Arg& a : params) array.push_back(Make(a));
    // A copy of the variants, not of the texts: it remembers which blocks the host allocated, in
    // case the component writes other pointers over them. For PayCardKazKom the third parameter
    // goes in as one block and comes back as another, so the first must be freed through this copy
    // and the second by Take. A pointer that comes back unchanged is freed by Take alone, once.
    const std::vector<nt::tVariant> handed = array;
    nt::tVariant result{};
    // The braces fix the order here too: the call runs first and Take then reads the result it
    // wrote.
    CallOutcome outcome{calls_->CallAsFunc(n, result, array.data(), static_cast<long>(array.size())), Take(result), {}};
    for (std::size_t k = 0; k < array.size(); ++k) {
      // The host's own text, when the component wrote over it, is the host's to free too.
      if (handed[k].vt == nt::VtPwstr && !(array[k].vt == nt::VtPwstr && array[k].pwstrVal == handed[k].pwstrVal))
        memory_.Free(handed[k].pwstrVal);
      outcome.params.push_back(Take(array[k]));
    }
    return outcome;
  }
  // Checks the same two numbers as ComErrorLog::AddError, so reports that compare equal across the
  // technologies also agree in their codes. The strings are copied before the connection's list is
  // cleared.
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
  // Native API answers with a number and COM with a string; as text, 2000 and "2000" compare
  // equal.
  std::string Info() override { return std::to_string(calls_->GetInfo()); }
  bool ParamDefault(long method, long param, Value& out) override {
    nt::tVariant v{};
    const bool told = calls_->GetParamDefValue(method, param, v);
    out = Take(v);
    return told;
  }
  bool CallAsProc(long method) override { return calls_->CallAsProc(method, nullptr, 0); }
  void Start() override { EXPECT_TRUE(calls_->Init(connection_.Get())); }
  void Stop() override { calls_->Done(); }

 private:
  nt::tVariant Make(const Arg& arg) {
    nt::tVariant v{};
    if (const auto* date = std::get_if<DateArg>(&arg)) {
      v.vt = nt::VtDate;
      v.date = date->ole_date;
    } else if (std::holds_alternative<ObjectArg>(arg)) {
      v.vt = nt::VtInterface;
      // A pointer that is not null and that no row expects to be used: the component should refuse
      // the value by its type alone.
      v.pInterfaceVal = this;
    } else {
      const Value& value = std::get<Value>(arg);
      if (value.Kind() == ValueKind::Text) {  // a text in the host's own memory
        v.vt = nt::VtPwstr;
        // Allocated straight from the counting manager, so the block is counted and Take or Call
        // can give it back.
        v.pwstrVal = memory_.Text(value.AsText());
        // The length is in characters and leaves out the terminating zero: "12" gives 2.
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
    // An interface is turned into the same Other value that COM's conversion gives for an object,
    // so the parameters of a refused call compare equal. The value is read before the text is
    // freed in the next step, as the variant still points into that block.
    const Value got = v.vt == nt::VtInterface ? Value::Other(u"Объект") : nt::FromNative(v, intake);
    if (v.vt == nt::VtPwstr) memory_.Free(v.pwstrVal);
    // Emptied so that a second Take of the same variant finds no text and frees nothing twice.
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
  // COM is started before the library is loaded and closed after it is deleted. The copy keeps the
  // name Terminals.dll because the extension name COM's side gives follows the module's file name,
  // and the table of rows expects "Terminals".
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
    // The class factory is taken from the loaded module itself and not through the registry.
    // Nothing has to be registered, and both technologies are sure to talk to the same copy of the
    // library.
    auto get_class =
        reinterpret_cast<GetClass>(reinterpret_cast<void*>(GetProcAddress(library_->Module(), "DllGetClassObject")));
    ASSERT_NE(get_class, nullptr);
    ASSERT_EQ(get_class(CLSID_AddInObject, IID_IClassFactory, component_factory_.PutVoid()), S_OK);
    ASSERT_EQ(get_class(CLSID_DriverObject, IID_IClassFactory, driver_factory_.PutVoid()), S_OK);
  }
  // Runs after the test body, when the objects made there are gone, so whatever is still
  // outstanding was lost by a call. The text after the second check is evaluated just when that
  // check fails, so front() is not reached on an empty list.
  void TearDown() override {
    EXPECT_EQ(memory_.Outstanding(), 0u) << "a text the component handed back was not the host's to free";
    EXPECT_TRUE(memory_.Errors().empty()) << memory_.Errors().front();
  }

  // The factories are made anew for each test in SetUp, while the library is shared by the suite.
  // An object made here must be gone before TearDown counts the memory.
  std::unique_ptr<Technology> Make(Class c, bool native, bool start = true) {
    if (native)
      return std::make_unique<NativeTechnology>(*library_, c == Class::Component ? u"Terminals" : u"TerminalsDriver",
                                                memory_, start);
    return std::make_unique<ComTechnology>(*(c == Class::Component ? component_factory_ : driver_factory_).Get(),
                                           start);
  }

  static inline std::wstring dll_;
  static inline native_host::NativeLibrary* library_ = nullptr;
  ComPtr<IClassFactory> component_factory_, driver_factory_;
  native_host::CountingMemory memory_;
};

enum class Op { Counts, PropNames, MethodNames, Params, Set, Get, Call };

// `op` decides which of the later members are read; the others keep their defaults. The members
// are filled by position, so a new one belongs at the end, or every row that reaches past it
// shifts.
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
  // The methods are counted once for each technology, because COM's count leaves out a method that
  // its hosts find by name.
  long props = 0, methods_com = 0, methods_native = 0;  // Counts
  long count = 0;                                       // Params
  // Beginnings of the error reports this row makes, in order.
  std::vector<std::u16string> errors = {};
  // Get and Call without `want`: the result is a text with this in it.
  std::u16string text_with = {};
};

// OLE dates count days from 30 December 1899: 46388 is 1 January 2027, so 46389 is the 2nd and the
// half is noon. The row that reads it back looks just for "2027", as the rest of the text depends
// on the system's date format.
constexpr double kNewYear = 46389.5;  // 02.01.2027 12:00

// The order matters, for the rows run on the same objects. PortNumber is set to 12 and read, then
// refuses "abc" and must still read 12; Field2 and Field1 are likewise written by one row and read
// by the next.
std::vector<Row> Rows() {
  using C = Class;
  const Value empty;
  // The zeros are there to reach a later member by position. In "component counts", 40, 16, 17 are
  // the properties, COM's methods and Native API's; in "AddInTable params", 0, 0, 0, 1 skips those
  // three so that 1 lands in `count`.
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
  // Made once and kept for the whole table, so a value set by one row is there for the next. The
  // second index is 0 for COM and 1 for Native API, as in the arrays of results below.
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
          // One pair of lambdas serves properties and methods: `find` goes from a name to its
          // number and `name` from the number back to one of its two names.
          auto find = [&](const std::u16string& name) { return property ? t.FindProp(name) : t.FindMethod(name); };
          auto name = [&](long alias) { return property ? t.PropName(row.number, alias) : t.MethodName(row.number, alias); };
          // Both languages' names must lead to the same number, also through COM, which finds
          // members by name although it lists no names.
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
      // Taken after each row in both technologies, including rows that expect no report, so an
      // unexpected one fails the row that made it and not a later one.
      errors[native] = t.TakeErrors();
      // An ASSERT, since the loop below indexes the reports by the row's list and would run past
      // the end of a shorter one.
      ASSERT_EQ(errors[native].size(), row.errors.size());
      for (std::size_t k = 0; k < row.errors.size(); ++k) {
        EXPECT_EQ(errors[native][k].source, row.cls == Class::Component ? u"Terminals" : u"TerminalsDriver");
        // Compared by its beginning, since the rest may carry details of the refused value; the
        // whole texts are compared between the technologies further down.
        EXPECT_TRUE(errors[native][k].description.starts_with(row.errors[k]))
            << common::ToUtf8(errors[native][k].description);
        EXPECT_FALSE(errors[native][k].description.empty());
      }
    }
    // The technologies agree on everything they hand back, texts of the error log included.
    EXPECT_EQ(results[0], results[1]) << common::ToUtf8(KindName(results[0])) << " / " << common::ToUtf8(KindName(results[1]));
    EXPECT_EQ(params[0], params[1]);
    EXPECT_EQ(errors[0], errors[1]);
    // The results have just been compared with each other, so checking Native API's against the
    // row covers COM's too.
    if (row.want) {
      EXPECT_EQ(results[1], *row.want);
    }
    if (!row.params_after.empty()) {
      EXPECT_EQ(params[1], row.params_after);
    }
    if (!row.text_with.empty()) {
      // AsText is used in the next line, so the test stops here if the value is of another kind.
      ASSERT_EQ(results[1].Kind(), ValueKind::Text);
      EXPECT_NE(results[1].AsText().find(row.text_with), std::u16string::npos) << common::ToUtf8(results[1].AsText());
    }
  }
}

TEST_F(BothTechnologies, TheExportsAnswerAsTheHostExpects) {
  EXPECT_EQ(std::u16string(library_->get_class_names()), u"Terminals|TerminalsDriver");
  EXPECT_EQ(library_->get_attach_type(), nt::AttachAny);
  EXPECT_EQ(library_->set_platform_capabilities(nt::CapabilitiesLevel3), nt::CapabilitiesLevel3);

  // Starts as an address that is not null and not a component, so the check for null after an
  // unknown name proves that the library wrote it. The pointer is compared and never followed.
  nt::ComponentObject* object = reinterpret_cast<nt::ComponentObject*>(this);
  EXPECT_EQ(library_->get_class_object(u"AddIn.Terminals", &object), 0);
  EXPECT_EQ(object, nullptr);
  // Class names are matched with their case: "Terminals" is known and "terminals" is not.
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

// ---------------------------------------------------------------------------------------------
// Every member of both classes through both technologies, before Init, while started and after
// Done: each answer is the member table's through both, except where ComChoices names COM's own.

// Where COM's answer may differ from the table's: a fixed answer, or one of the two choices that
// depend on the class.
enum class Choice { None, Fixed, MethodCount };

// The expected choice travels with the answer, so the comparison needs no list of its own. `fixed`
// has a meaning just when `choice` is Fixed; elsewhere its default is not read.
struct Entry {
  std::string answer;
  Choice choice = Choice::None;
  FixedCall fixed = FixedCall::GetInfo;
};
using Sheet = std::map<std::string, Entry>;

// The kind goes in front of the value, so answers that look alike stay apart: the integer 1 shows
// as "I4 1", the double as "R8 1.000000" and the text as "TEXT 1".
std::string Show(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Empty: return "EMPTY";
    case ValueKind::Null: return "NULL";
    case ValueKind::Integer: return "I4 " + std::to_string(v.AsInteger());
    case ValueKind::Double: return "R8 " + std::to_string(v.AsDouble());
    case ValueKind::Boolean: return v.AsBoolean() ? "BOOL true" : "BOOL false";
    case ValueKind::Text: return "TEXT " + common::ToUtf8(v.AsText());
    case ValueKind::Other: return "OTHER " + common::ToUtf8(v.OtherTypeName());
  }
  return "?";
}
std::string Show(const std::optional<std::u16string>& name) { return name ? common::ToUtf8(*name) : "none"; }
std::string Flag(bool b) { return b ? "true" : "false"; }

// COM's answer of a fixed row, in the words of the sheet.
std::string ComAnswerOf(const FixedAnswer& row) {
  // The words must be those Walk writes for the same question, since the two strings are compared
  // as they are; a change to one wording has to be made in both places.
  const std::string code = row.code == Code::Ok ? "ok" : "no";
  switch (row.call) {
    case FixedCall::GetInfo: return common::ToUtf8(row.value.AsText());
    case FixedCall::GetPropName:
    case FixedCall::GetMethodName:
      return row.value.Kind() == ValueKind::Text ? common::ToUtf8(row.value.AsText()) : "none";
    // Walk writes the same form, the success word and then the value, so a default that is refused
    // and empty reads "no EMPTY" in both.
    case FixedCall::GetParamDefValue: return code + " " + Show(row.value);
    case FixedCall::HasRetVal: return Flag(row.value.AsBoolean());
    case FixedCall::CallAsProc: return code;
  }
  return "?";
}

struct Shape {
  Class cls;
  long props, methods;  // every member, also those COM's hosts find by name only
  long proc;            // a method without effects, for CallAsProc
  // Calls with fewer or more parameters than the method takes.
  std::vector<std::pair<long, std::vector<Arg>>> wrong_counts;
};

// The counts are wrong on purpose. Component method 16 takes three parameters and gets none, one
// and four; method 15 takes none and gets one. Driver method 1 takes one and gets none and two.
std::vector<Shape> Shapes() {
  const Value text = Value::Text(u"1");
  return {
      {Class::Component, 40, 17, 15,
       {{16, {}}, {16, {text}}, {16, {text, text, text, text}}, {10, {}}, {15, {text}}}},
      {Class::Driver, 0, 18, 3, {{1, {}}, {1, {text, text}}, {4, {text}}, {7, {}}, {2, {}}}},
  };
}

// The names of every member, as the one technology that lists them gives them while started.
struct Names {
  // Two entries for each member, alias 0 and then alias 1, so member m stands at 2 * m and 2 * m +
  // 1.
  std::vector<std::u16string> props, methods;
};

// Asks everything once and keeps each answer under the text of its question. The questions must
// come out the same for both technologies, or the sheets cannot be matched. Nothing here starts or
// stops the object: the caller does that between walks.
Sheet Walk(Technology& t, const Shape& shape, const Names& names) {
  Sheet s;
  auto put = [&](const std::string& q, std::string a, Choice c = Choice::None, FixedCall f = FixedCall::GetInfo) {
    // A question asked twice would keep just its last answer, so each text has to carry whatever
    // tells it apart: the number, the alias or the count of parameters.
    s[q] = {std::move(a), c, f};
  };
  put("GetNProps", std::to_string(t.Props()));
  put("GetNMethods", std::to_string(t.Methods()), Choice::MethodCount);
  put("GetInfo", t.Info(), Choice::Fixed, FixedCall::GetInfo);
  // Runs from one below the first number to one past the last: -1 to 40 for the component's 40
  // properties, and -1 and 0 for the driver, which has none. Both ends are numbers that name
  // nothing.
  for (long n = -1; n <= shape.props; ++n) {
    const std::string at = "(" + std::to_string(n);
    for (long alias : {0L, 1L})
      put("GetPropName" + at + ", " + std::to_string(alias) + ")", Show(t.PropName(n, alias)), Choice::Fixed,
          FixedCall::GetPropName);
  }
  for (const std::u16string& name : names.props)
    put("FindProp(" + common::ToUtf8(name) + ")", std::to_string(t.FindProp(name)));
  // The same name in small letters: whether it is found is not stated here, just that both
  // technologies agree on it.
  put("FindProp(version)", std::to_string(t.FindProp(u"version")));
  for (long m = -1; m <= shape.methods; ++m) {
    const std::string at = "(" + std::to_string(m);
    for (long alias : {0L, 1L})
      put("GetMethodName" + at + ", " + std::to_string(alias) + ")", Show(t.MethodName(m, alias)), Choice::Fixed,
          FixedCall::GetMethodName);
    const long params = t.Params(m);
    put("GetNParams" + at + ")", std::to_string(params));
    // The range depends on the answer just given, with a step beyond it at both ends: for three
    // parameters, -1 to 4. If the technologies disagreed on a count, the sheets would also differ
    // in size.
    for (long p = -1; p <= params + 1; ++p) {
      Value v = Value::Text(u"untouched");
      const bool told = t.ParamDefault(m, p, v);
      put("GetParamDefValue" + at + ", " + std::to_string(p) + ")", (told ? "ok " : "no ") + Show(v), Choice::Fixed,
          FixedCall::GetParamDefValue);
    }
    put("HasRetVal" + at + ")", Flag(t.HasResult(m)), Choice::Fixed, FixedCall::HasRetVal);
  }
  for (const std::u16string& name : names.methods)
    put("FindMethod(" + common::ToUtf8(name) + ")", std::to_string(t.FindMethod(name)));
  put("FindMethod(НетТакого)", std::to_string(t.FindMethod(u"НетТакого")));
  for (long n = -1; n <= shape.props; ++n) {
    const std::string at = "(" + std::to_string(n) + ")";
    put("IsPropReadable" + at, Flag(t.IsReadable(n)));
    put("IsPropWritable" + at, Flag(t.IsWritable(n)));
  }
  for (const auto& [method, args] : shape.wrong_counts) {
    CallOutcome o = t.Call(method, args);
    std::string answer = (o.ok ? "ok " : "no ") + Show(o.result);
    // The parameters are part of the answer, so a refused call that still wrote over one of them
    // would show.
    for (const Value& v : o.params) answer += " | " + Show(v);
    put("CallAsFunc(" + std::to_string(method) + ") with " + std::to_string(args.size()), answer);
    std::string errors;
    // Taken straight after the call, so the reports stand under the call that made them. The first
    // call's list also holds whatever the questions above it left in the log.
    for (const Report& r : t.TakeErrors()) errors += common::ToUtf8(r.source + u": " + r.description) + "\n";
    put("errors of CallAsFunc(" + std::to_string(method) + ") with " + std::to_string(args.size()), errors);
  }
  put("CallAsProc(" + std::to_string(shape.proc) + ")", t.CallAsProc(shape.proc) ? "ok" : "no", Choice::Fixed,
      FixedCall::CallAsProc);
  std::string errors;
  for (const Report& r : t.TakeErrors()) errors += common::ToUtf8(r.source + u": " + r.description) + "\n";
  put("errors", errors);
  return s;
}

// Before Init and after Done the table answers every question about a member as for a number or a
// name that names none: no names, no parameters, no defaults, no results, nothing to read or write.
void ExpectNoMembers(const Sheet& table) {
  // The opening bracket keeps these beginnings to questions about one member; GetNProps and
  // GetNMethods, asked without a number, are not held to any of them. The answers are in Walk's
  // words.
  const std::pair<const char*, const char*> nothing[] = {
      {"GetPropName(", "none"}, {"GetMethodName(", "none"}, {"FindProp(", "-1"},     {"FindMethod(", "-1"},
      {"GetNParams(", "0"},     {"HasRetVal(", "false"},    {"IsPropReadable(", "false"}, {"IsPropWritable(", "false"},
      {"GetParamDefValue(", "no EMPTY"}};
  for (const auto& [question, entry] : table)
    for (const auto& [head, answer] : nothing)
      if (question.starts_with(head)) EXPECT_EQ(entry.answer, answer) << question;
}

TEST_F(BothTechnologies, EveryMemberAnswersAlikeThroughBothButForCOMsNamedChoices) {
  std::set<FixedCall> fixed_seen;
  bool method_count_seen = false;
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.cls == Class::Component ? "Terminals" : "TerminalsDriver");
    Names names;
    {
      // An object of its own, started by default, because names are given just while the object is
      // started; `com` and `native` below have to begin before Init. The block ends its life
      // before they are made.
      auto lister = Make(shape.cls, true);
      for (long n = 0; n < shape.props; ++n)
        for (long alias : {0L, 1L}) names.props.push_back(lister->PropName(n, alias).value_or(u"?"));
      for (long m = 0; m < shape.methods; ++m)
        for (long alias : {0L, 1L}) names.methods.push_back(lister->MethodName(m, alias).value_or(u"?"));
    }
    // The same two objects go through all three states, so "after Done" is asked of objects that
    // have really been started and answered.
    std::unique_ptr<Technology> com = Make(shape.cls, false, false), native = Make(shape.cls, true, false);
    long listed = 0;
    for (const char* state : {"before Init", "started", "after Done"}) {
      SCOPED_TRACE(state);
      if (std::string(state) == "started") {
        com->Start();
        native->Start();
      } else if (std::string(state) == "after Done") {
        com->Stop();
        native->Stop();
      }
      const Sheet c = Walk(*com, shape, names), n = Walk(*native, shape, names);
      // An ASSERT, because the loop looks up each of Native API's questions in COM's sheet with
      // at(), which throws if one is absent.
      ASSERT_EQ(c.size(), n.size());
      // Checked on Native API's sheet alone, as it shows the member table's own answers. COM's are
      // then held to that sheet or to their fixed rows.
      if (std::string(state) != "started") ExpectNoMembers(n);
      for (const auto& [question, entry] : n) {
        SCOPED_TRACE(question);
        const Entry& com_entry = c.at(question);
        switch (entry.choice) {
          case Choice::None: EXPECT_EQ(com_entry.answer, entry.answer); break;
          case Choice::Fixed:
            // For any number and in every state COM gives the fixed row; the interface version is
            // the one row both technologies agree on.
            EXPECT_EQ(com_entry.answer, ComAnswerOf(AnswerTo(entry.fixed)));
            if (entry.fixed == FixedCall::GetInfo) {
              EXPECT_EQ(com_entry.answer, entry.answer);
            }
            // Noted when the answers really differ in some state of some class; the check after
            // the loops needs this to tell a choice that has an effect from one that has none.
            if (com_entry.answer != entry.answer) fixed_seen.insert(entry.fixed);
            break;
          case Choice::MethodCount:
            // The full count holds in all three states: unlike questions about single members, it
            // does not fall to nothing before Init or after Done.
            EXPECT_EQ(entry.answer, std::to_string(shape.methods));  // Native API: every method
            listed = std::stol(com_entry.answer);
            method_count_seen |= listed != shape.methods;
            break;
        }
      }
    }
    // COM's count leaves out only methods found by name: those beyond it are found all the same.
    for (long m = listed; m < shape.methods; ++m) {
      // A fresh object, since `com` has been through Done by now and would find no names.
      auto started = Make(shape.cls, false);
      EXPECT_EQ(started->FindMethod(names.methods[static_cast<std::size_t>(2 * m)]), m);
    }
  }
  // Every named choice shows: none is left over from an answer that agrees anyway.
  for (const FixedAnswer& row : FixedAnswers()) {
    SCOPED_TRACE(static_cast<int>(row.call));
    // GetInfo must not have been noted, because both technologies give the same version; each
    // other fixed row must have differed somewhere.
    EXPECT_EQ(fixed_seen.count(row.call), row.call == FixedCall::GetInfo ? 0u : 1u);
  }
  EXPECT_TRUE(method_count_seen);
}

// COM's hosts know the classes by the module's file name, Native API's by their fixed words.
TEST_F(BothTechnologies, TheExtensionNameIsTheModulesThroughCOMAndTheClasssThroughNativeApi) {
  // The name has two dots to show where it is cut: "Scanner.old.dll" gives "Scanner", up to the
  // first one. The driver's name is that with "Driver" added.
  const std::wstring copy = FreshFolder(L"renamed") + L"\\Scanner.old.dll";
  ASSERT_TRUE(CopyInto(dll_, copy));
  // Loaded beside the suite's own copy and declared before the factories and objects made from it,
  // so that it outlives them.
  native_host::NativeLibrary renamed(copy);
  ASSERT_TRUE(renamed.Complete());
  using GetClass = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  // Taken from the renamed copy: factories from the suite's library would answer with that
  // module's name.
  auto get_class =
      reinterpret_cast<GetClass>(reinterpret_cast<void*>(GetProcAddress(renamed.Module(), "DllGetClassObject")));
  ASSERT_NE(get_class, nullptr);
  const struct {
    const CLSID* clsid;
    const char16_t *native_class, *com_name;
  } cases[] = {{&CLSID_AddInObject, u"Terminals", u"Scanner"},
               {&CLSID_DriverObject, u"TerminalsDriver", u"ScannerDriver"}};
  for (const auto& k : cases) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(get_class(*k.clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    {
      // In a block of its own, so the COM object is gone before the Native API object of the same
      // class is made.
      ComTechnology com(*factory.Get());
      EXPECT_EQ(com.ExtensionName(), k.com_name);
    }
    // Uses the fixture's memory, so TearDown also checks that the name handed back here was given
    // back.
    NativeTechnology native(renamed, k.native_class, memory_);
    EXPECT_EQ(native.ExtensionName(), k.native_class);
  }
}

}  // namespace
}  // namespace terminals
