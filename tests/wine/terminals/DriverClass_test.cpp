// The equipment driver class of Terminals.dll under Wine: registered and unregistered with the
// component's own class, created by its ProgID, every method in both languages with its count,
// out-parameters written back into the host's array with the standard's types, and the two
// classes side by side in one process.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_safearray.h"
#include "common/win32/com_variant.h"
#include "terminals/com/HostInterfaces_win.h"
#include "terminals/driver/DriverMethods.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::SafeArray;
using common::win32::Variant;
using namespace wine_tests;

const std::wstring kClsidKey = L"CLSID\\{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}";
const std::wstring kDriverClsid = L"{8F017F4F-F836-43B5-8CD0-0D0B7033BFAE}";
const std::wstring kDriverClsidKey = L"CLSID\\" + kDriverClsid;

std::wstring Dll() { return FromBuildTree(TERMINALS_DLL); }

TEST(DriverRegistration, RegisteredAndUnregisteredWithTheComponentsClass) {
  const std::wstring dll = ShortPath(FreshFolder(L"driver registration")) + L"\\Terminals.dll";
  ASSERT_TRUE(CopyInto(Dll(), dll));
  ASSERT_EQ(Regsvr32(L"\"" + dll + L"\""), 0);
  EXPECT_EQ(ClassesRootValue(L"AddIn.Terminals\\Clsid"), L"{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}");
  EXPECT_EQ(ClassesRootValue(L"AddIn.TerminalsDriver\\Clsid"), kDriverClsid);
  EXPECT_EQ(ClassesRootValue(kDriverClsidKey + L"\\ProgID"), L"AddIn.TerminalsDriver");
  EXPECT_EQ(ClassesRootValue(kDriverClsidKey), L"V7 AddIn 2.0");
  const auto server = ClassesRootValue(kDriverClsidKey + L"\\InprocServer32");
  ASSERT_TRUE(server);
  EXPECT_TRUE(SamePath(*server, dll)) << WideToUtf8(*server);

  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"AddIn.TerminalsDriver", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DriverObject));

  ASSERT_EQ(Regsvr32(L"/u \"" + dll + L"\""), 0);
  for (const std::wstring& key : {kDriverClsidKey, std::wstring(L"AddIn.TerminalsDriver"), kClsidKey,
                                  std::wstring(L"AddIn.Terminals")})
    EXPECT_FALSE(ClassesRootKeyExists(key)) << WideToUtf8(key);
}

TEST(DriverRegistration, ARenamedCopyRegistersItsOwnPair) {
  const std::wstring dll = ShortPath(FreshFolder(L"driver scanner")) + L"\\Scanner.dll";
  ASSERT_TRUE(CopyInto(Dll(), dll));
  ASSERT_EQ(Regsvr32(dll), 0);
  EXPECT_EQ(ClassesRootValue(L"AddIn.Scanner\\Clsid"), L"{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}");
  EXPECT_EQ(ClassesRootValue(L"AddIn.ScannerDriver\\Clsid"), kDriverClsid);
  EXPECT_EQ(ClassesRootValue(kDriverClsidKey + L"\\ProgID"), L"AddIn.ScannerDriver");
  EXPECT_FALSE(ClassesRootKeyExists(L"AddIn.TerminalsDriver"));
  {
    CoInitialize(nullptr);
    ComPtr<ILanguageExtender> driver;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"AddIn.ScannerDriver", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ILanguageExtender, driver.PutVoid()), S_OK);
    ASSERT_EQ(driver.As<IInitDone>(IID_IInitDone)->Init(nullptr), S_OK);
    Bstr name;
    ASSERT_EQ(driver->RegisterExtensionAs(name.Put()), S_OK);
    EXPECT_EQ(name.Text(), u"ScannerDriver");
    driver.Reset();
    CoUninitialize();
  }
  ASSERT_EQ(Regsvr32(L"/u " + dll), 0);
  EXPECT_FALSE(ClassesRootKeyExists(L"AddIn.ScannerDriver"));
  EXPECT_FALSE(ClassesRootKeyExists(kDriverClsidKey));
  EXPECT_FALSE(ClassesRootKeyExists(L"AddIn.Scanner"));
}

// One registered copy, objects created by ProgID as the equipment library creates them.
class DriverClass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll_ = ShortPath(FreshFolder(L"driver class")) + L"\\Terminals.dll";
    registered_ = CopyInto(Dll(), dll_) && Regsvr32(L"\"" + dll_ + L"\"") == 0;
  }
  static void TearDownTestSuite() { Regsvr32(L"/u \"" + dll_ + L"\""); }
  void SetUp() override {
    ASSERT_TRUE(registered_);
    CoInitialize(nullptr);
  }
  void TearDown() override { CoUninitialize(); }

  static ComPtr<ILanguageExtender> Create(const wchar_t* prog_id) {
    CLSID clsid{};
    ComPtr<ILanguageExtender> object;
    EXPECT_EQ(CLSIDFromProgID(prog_id, &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ILanguageExtender, object.PutVoid()), S_OK);
    if (object) {
      EXPECT_EQ(object.As<IInitDone>(IID_IInitDone)->Init(nullptr), S_OK);
    }
    return object;
  }

  struct Outcome {
    HRESULT hr = E_UNEXPECTED;
    Variant result;
    std::vector<Variant> params;
  };
  // CallAsFunc by name with the host's array of VARIANTs; what the array holds afterwards.
  static Outcome Call(ILanguageExtender& object, const char16_t* name, std::vector<Variant> params = {}) {
    Bstr bname(name);
    long number = -1;
    EXPECT_EQ(object.FindMethod(bname.Get(), &number), S_OK) << common::ToUtf8(name);
    long count = -1;
    object.GetNParams(number, &count);
    EXPECT_EQ(count, static_cast<long>(params.size())) << common::ToUtf8(name);
    SafeArray array;
    if (!params.empty()) array = SafeArray::OfVariants(static_cast<ULONG>(params.size()));
    for (std::size_t k = 0; k < params.size(); ++k) {
      LONG at = static_cast<LONG>(k);
      SafeArrayPutElement(array.Get(), &at, params[k].Get());
    }
    SAFEARRAY* raw = array.Get();
    Outcome out;
    out.hr = object.CallAsFunc(number, out.result.Get(), &raw);
    for (std::size_t k = 0; k < params.size(); ++k) {
      LONG at = static_cast<LONG>(k);
      Variant v;
      SafeArrayGetElement(array.Get(), &at, v.Put());
      out.params.push_back(v);
    }
    return out;
  }
  static bool IsTrue(const Outcome& o) {
    return o.hr == S_OK && o.result.Type() == VT_BOOL && V_BOOL(o.result.Get()) == VARIANT_TRUE;
  }
  static bool IsFalse(const Outcome& o) {
    return o.hr == S_OK && o.result.Type() == VT_BOOL && V_BOOL(o.result.Get()) == VARIANT_FALSE;
  }
  static std::u16string Text(const Variant& v) {
    return v.Type() == VT_BSTR ? common::win32::FromBstr(V_BSTR(v.Get())) : u"(not text)";
  }
  static std::u16string LastError(ILanguageExtender& object, long* code = nullptr) {
    std::vector<Variant> params(1);
    const Outcome got = Call(object, u"ПолучитьОшибку", std::move(params));
    EXPECT_EQ(got.result.Type(), VT_I4);
    if (code) *code = got.result.Type() == VT_I4 ? V_I4(got.result.Get()) : -1;
    return Text(got.params.at(0));
  }

  static inline std::wstring dll_;
  static inline bool registered_ = false;
};

TEST_F(DriverClass, EveryMethodInBothLanguagesWithItsExactCountAndNoProperties) {
  auto driver = Create(L"AddIn.TerminalsDriver");
  ASSERT_TRUE(driver);
  Bstr name;
  ASSERT_EQ(driver->RegisterExtensionAs(name.Put()), S_OK);
  EXPECT_EQ(name.Text(), u"TerminalsDriver");
  long count = -1;
  EXPECT_EQ(driver->GetNProps(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(driver->GetNMethods(&count), S_OK);
  EXPECT_EQ(count, static_cast<long>(driver::DriverMethodTable().size()));
  for (const auto& m : driver::DriverMethodTable()) {
    SCOPED_TRACE(common::ToUtf8(m.english));
    long by_russian = -1, by_english = -1, params = -1;
    Bstr russian{std::u16string(m.russian)}, english{std::u16string(m.english)};
    EXPECT_EQ(driver->FindMethod(russian.Get(), &by_russian), S_OK);
    EXPECT_EQ(driver->FindMethod(english.Get(), &by_english), S_OK);
    EXPECT_EQ(by_russian, static_cast<long>(m.method));
    EXPECT_EQ(by_english, by_russian);
    EXPECT_EQ(driver->GetNParams(by_russian, &params), S_OK);
    EXPECT_EQ(params, m.params);
  }
  Bstr members(u"Version");
  long number = 7;
  EXPECT_EQ(driver->FindProp(members.Get(), &number), S_FALSE);
  EXPECT_EQ(driver->FindMethod(Bstr(u"НачатьЗагрузкуТаблицы").Get(), &number), S_FALSE);
  EXPECT_EQ(number, -1);
}

TEST_F(DriverClass, OutParametersComeBackWithTheStandardsTypes) {
  auto driver = Create(L"AddIn.TerminalsDriver");
  ASSERT_TRUE(driver);
  const Outcome revision = Call(*driver.Get(), u"GetInterfaceRevision");
  ASSERT_EQ(revision.result.Type(), VT_I4);
  EXPECT_EQ(V_I4(revision.result.Get()), 4007);

  const Outcome description = Call(*driver.Get(), u"ПолучитьОписание", std::vector<Variant>(1));
  EXPECT_TRUE(IsTrue(description));
  EXPECT_TRUE(Text(description.params[0]).starts_with(u"<?xml")) << common::ToUtf8(Text(description.params[0]));
  EXPECT_NE(Text(description.params[0]).find(u"ТерминалСбораДанных"), std::u16string::npos);

  const Outcome parameters = Call(*driver.Get(), u"GetParameters", std::vector<Variant>(1));
  EXPECT_TRUE(IsTrue(parameters));
  EXPECT_NE(Text(parameters.params[0]).find(u"<Settings"), std::u16string::npos);
  EXPECT_NE(Text(parameters.params[0]).find(u"TerminalKind"), std::u16string::npos);

  // Numbers of every subtype the host may use, and text.
  std::vector<Variant> values;
  values.push_back(Variant::Int(9600));
  values.push_back(Variant::Double(19200));
  values.push_back(Variant::Text(u"38400"));
  Variant small;
  V_VT(small.Get()) = VT_I2;
  V_I2(small.Get()) = 14400;
  values.push_back(small);
  Variant currency;
  V_VT(currency.Get()) = VT_CY;
  V_CY(currency.Get()).int64 = 576000000;  // 57600.0000
  values.push_back(currency);
  Variant decimal;
  VarDecFromI4(115200, &V_DECIMAL(decimal.Get()));
  V_VT(decimal.Get()) = VT_DECIMAL;
  values.push_back(decimal);
  for (const Variant& value : values) {
    SCOPED_TRACE(value.Type());
    std::vector<Variant> set;
    set.push_back(Variant::Text(u"BaudRate"));
    set.push_back(value);
    EXPECT_TRUE(IsTrue(Call(*driver.Get(), u"SetParameter", std::move(set)))) << common::ToUtf8(LastError(*driver.Get()));
  }
  std::vector<Variant> refused;
  refused.push_back(Variant::Text(u"BaudRate"));
  refused.push_back(Variant::Int(12345));
  EXPECT_TRUE(IsFalse(Call(*driver.Get(), u"УстановитьПараметр", std::move(refused))));
  EXPECT_NE(LastError(*driver.Get()).find(u"BaudRate"), std::u16string::npos);

  const Outcome opened = Call(*driver.Get(), u"Open", std::vector<Variant>(1));
  EXPECT_TRUE(IsFalse(opened));  // the refused value refuses this Open
  const Outcome reopened = Call(*driver.Get(), u"Подключить", std::vector<Variant>(1));
  ASSERT_TRUE(IsTrue(reopened)) << common::ToUtf8(LastError(*driver.Get()));
  const std::u16string classic = Text(reopened.params[0]);
  EXPECT_FALSE(classic.empty());

  std::vector<Variant> connect(3);
  connect[1] = Variant::Text(u"ТерминалСбораДанных");
  connect[2] = Variant::Text(u"");
  const Outcome connected = Call(*driver.Get(), u"ConnectEquipment", std::move(connect));
  ASSERT_TRUE(IsTrue(connected)) << common::ToUtf8(LastError(*driver.Get()));
  const std::u16string device = Text(connected.params[0]);
  EXPECT_NE(device, classic);

  // A malformed packet: false, nothing sent, and the reason in Russian.
  std::vector<Variant> upload;
  upload.push_back(Variant::Text(device));
  upload.push_back(Variant::Text(u"<Table FullLoad=\"true\"><Record BarCode="));
  upload.push_back(Variant::Text(u"last"));
  EXPECT_TRUE(IsFalse(Call(*driver.Get(), u"ВыгрузитьТаблицу", std::move(upload))));
  long code = 0;
  const std::u16string why = LastError(*driver.Get(), &code);
  EXPECT_EQ(code, static_cast<long>(driver::DriverErrorKind::InvalidXml));
  EXPECT_TRUE(std::any_of(why.begin(), why.end(), [](char16_t c) { return c >= u'А' && c <= u'я'; }))
      << common::ToUtf8(why);

  std::vector<Variant> close;
  close.push_back(Variant::Text(classic));
  EXPECT_TRUE(IsTrue(Call(*driver.Get(), u"Close", close)));
  EXPECT_TRUE(IsFalse(Call(*driver.Get(), u"Отключить", close)));
  std::vector<Variant> disconnect;
  disconnect.push_back(Variant::Text(device));
  EXPECT_TRUE(IsTrue(Call(*driver.Get(), u"ОтключитьОборудование", std::move(disconnect))));
}

// The two classes in one process: each object answers with its own members and names.
TEST_F(DriverClass, BothClassesSideBySide) {
  auto component = Create(L"AddIn.Terminals");
  auto driver = Create(L"AddIn.TerminalsDriver");
  ASSERT_TRUE(component && driver);
  Bstr component_name, driver_name;
  component->RegisterExtensionAs(component_name.Put());
  driver->RegisterExtensionAs(driver_name.Put());
  EXPECT_EQ(component_name.Text(), u"Terminals");
  EXPECT_EQ(driver_name.Text(), u"TerminalsDriver");

  // "ЗагрузитьТаблицу" is the component's DownLoadTable and the driver's DownloadTable.
  Bstr shared(u"ЗагрузитьТаблицу");
  long in_component = -1, in_driver = -1, component_params = -1, driver_params = -1;
  EXPECT_EQ(component->FindMethod(shared.Get(), &in_component), S_OK);
  EXPECT_EQ(driver->FindMethod(shared.Get(), &in_driver), S_OK);
  component->GetNParams(in_component, &component_params);
  driver->GetNParams(in_driver, &driver_params);
  EXPECT_EQ(component_params, 0);
  EXPECT_EQ(driver_params, 2);

  long count = 0;
  component->GetNProps(&count);
  EXPECT_EQ(count, 40);
  Variant version;
  long version_number = -1;
  EXPECT_EQ(component->FindProp(Bstr(u"Version").Get(), &version_number), S_OK);
  EXPECT_EQ(component->GetPropVal(version_number, version.Get()), S_OK);
  EXPECT_EQ(version.Type(), VT_BSTR);

  const Outcome revision = Call(*driver.Get(), u"ПолучитьРевизиюИнтерфейса");
  EXPECT_EQ(V_I4(revision.result.Get()), 4007);
  driver.As<IInitDone>(IID_IInitDone)->Done();
  // After Done the driver object answers safely and the component goes on.
  long number = 5;
  EXPECT_EQ(driver->FindMethod(shared.Get(), &number), S_FALSE);
  EXPECT_EQ(component->GetPropVal(version_number, version.Get()), S_OK);
}

}  // namespace
}  // namespace terminals
