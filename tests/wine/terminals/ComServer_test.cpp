// Terminals.dll as a COM server under Wine: registration through regsvr32, the exports, the
// counts behind DllCanUnloadNow, the load sequence and answers before Init.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "terminals/com/ComChoices.h"
#include "terminals/com/HostInterfaces_win.h"
#include "terminals/com/HostValues_win.h"
#include "tests/wine/terminals/WineFiles_win.h"

namespace terminals {
namespace {

using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::Variant;
using namespace wine_tests;

const std::wstring kClsid = L"{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}";
const std::wstring kClsidKey = L"CLSID\\" + kClsid;

std::wstring Dll() { return FromBuildTree(TERMINALS_DLL); }

// The progress window of this process, if there is one (other test programs may show theirs).
HWND OwnForm1() {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"TForm1", nullptr); w; w = FindWindowExW(nullptr, w, L"TForm1", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

using Export = HRESULT(STDAPICALLTYPE*)();
Export ExportOf(HMODULE module, const char* name) {
  return reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Every key of the component, whatever a tool may have added below them.
const std::wstring kComponentKeys[] = {kClsidKey, L"AddIn.Terminals"};

TEST(Registration, AFolderWithABlankRegistersItsShortPathAndUnregisterRemovesEveryKey) {
  const std::wstring folder = FreshFolder(L"terminals with blank");
  const std::wstring dll = folder + L"\\Terminals.dll";
  ASSERT_TRUE(CopyInto(Dll(), dll));
  ASSERT_EQ(Regsvr32(L"\"" + dll + L"\""), 0);

  EXPECT_EQ(ClassesRootValue(kClsidKey), L"V7 AddIn 2.0");
  const auto server = ClassesRootValue(kClsidKey + L"\\InprocServer32");
  ASSERT_TRUE(server);
  EXPECT_EQ(server->find(L' '), std::wstring::npos) << WideToUtf8(*server);
  EXPECT_TRUE(SamePath(*server, ShortPath(dll))) << WideToUtf8(*server);
  EXPECT_FALSE(ClassesRootValue(kClsidKey + L"\\InprocServer32", L"ThreadingModel"));
  EXPECT_EQ(ClassesRootValue(kClsidKey + L"\\ProgID"), L"AddIn.Terminals");
  EXPECT_EQ(ClassesRootValue(L"AddIn.Terminals"), L"V7 AddIn 2.0");
  EXPECT_EQ(ClassesRootValue(L"AddIn.Terminals\\Clsid"), kClsid);
  EXPECT_FALSE(ClassesRootKeyExists(kClsidKey + L"\\TypeLib"));

  // Keys that a tool adds below the class's own go with them.
  for (const std::wstring& extra : {kClsidKey + L"\\Implemented Categories\\{00000000-0000-0000-0000-000000000001}",
                                    std::wstring(L"AddIn.Terminals\\CurVer")}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, extra.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  ASSERT_EQ(Regsvr32(L"/u \"" + dll + L"\""), 0);
  for (const std::wstring& key : {kClsidKey + L"\\ProgID", std::wstring(L"AddIn.Terminals\\Clsid"),
                                  std::wstring(L"AddIn.Terminals"), kClsidKey + L"\\InprocServer32", kClsidKey})
    EXPECT_FALSE(ClassesRootKeyExists(key)) << WideToUtf8(key);
  // A second unregistration finds nothing to delete and still succeeds.
  EXPECT_EQ(Regsvr32(L"/u \"" + dll + L"\""), 0);
}

TEST(Registration, ACopyNamedScannerRegistersAddInScanner) {
  const std::wstring folder = FreshFolder(L"scanner");
  const std::wstring plain = ShortPath(folder);  // no blank in the folder
  const std::wstring dll = plain + L"\\Scanner.dll";
  ASSERT_TRUE(CopyInto(Dll(), dll));
  ASSERT_EQ(Regsvr32(dll), 0);
  EXPECT_EQ(ClassesRootValue(L"AddIn.Scanner\\Clsid"), kClsid);
  EXPECT_EQ(ClassesRootValue(kClsidKey + L"\\ProgID"), L"AddIn.Scanner");
  const auto server = ClassesRootValue(kClsidKey + L"\\InprocServer32");
  ASSERT_TRUE(server);
  EXPECT_TRUE(SamePath(*server, dll)) << WideToUtf8(*server);

  ASSERT_EQ(Regsvr32(L"/u " + dll), 0);
  EXPECT_FALSE(ClassesRootKeyExists(L"AddIn.Scanner"));
  EXPECT_FALSE(ClassesRootKeyExists(kClsidKey));
}

// A module path longer than MAX_PATH is registered whole, never cut.
TEST(Registration, AModulePathLongerThanMaxPathIsRegisteredWhole) {
  std::wstring folder = ShortPath(FreshFolder(L"long"));
  while (folder.size() < MAX_PATH + 20) {
    folder += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << GetLastError();
  }
  const std::wstring dll = folder + L"\\Terminals.dll";
  ASSERT_TRUE(CopyFileW(Dll().c_str(), (L"\\\\?\\" + dll).c_str(), FALSE));
  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  ASSERT_EQ(ExportOf(module, "DllRegisterServer")(), S_OK);
  const auto server = ClassesRootValue(kClsidKey + L"\\InprocServer32");
  ASSERT_TRUE(server);
  EXPECT_GT(server->size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_TRUE(SamePath(*server, dll)) << WideToUtf8(*server);
  EXPECT_EQ(ExportOf(module, "DllUnregisterServer")(), S_OK);
  for (const std::wstring& key : kComponentKeys) EXPECT_FALSE(ClassesRootKeyExists(key)) << WideToUtf8(key);
  FreeLibrary(module);
}

// Loading runs under the system's loader lock: nothing is made or written there. The first call
// into the library writes the "config path" lines, once per load.
TEST(Loading, NothingHappensAtLoadAndTheFirstCallLogsTheConfigPath) {
  const std::wstring folder = FreshFolder(L"журнал компонента");
  const std::wstring dll = folder + L"\\Terminals.dll";
  const auto log = common::ToPath(std::u16string(folder.begin(), folder.end()) + u"\\log.txt");
  ASSERT_TRUE(CopyInto(Dll(), dll));
  for (int k = 0; k < 2; ++k) {
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OwnForm1(), nullptr);
    if (k == 0) {
      EXPECT_FALSE(common::FileExists(log));
    }
    using GetClass = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get_class = reinterpret_cast<GetClass>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    for (int call = 0; call < 2; ++call) {
      ComPtr<IClassFactory> factory;
      ASSERT_EQ(get_class(CLSID_AddInObject, IID_IClassFactory, factory.PutVoid()), S_OK);
    }
    FreeLibrary(module);
  }
  const auto bytes = common::ReadFileBytes(log);
  ASSERT_TRUE(bytes);
  const auto lines = common::SplitLines(common::DecodeAnsi(*bytes));
  ASSERT_EQ(lines.size(), 4u);  // per load the folder and why it is the exchange folder
  const std::u16string path = std::u16string(folder.begin(), folder.end()) + u"\\";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::u16string tail = i % 2 == 0 ? u" - config path - " + path
                                           : u" - Папка обмена - " + path +
                                                 u" (папка компоненты: рядом нет Kestrel.exe, установщик папку не записал)";
    EXPECT_TRUE(lines[i].ends_with(tail)) << common::ToUtf8(lines[i]);
  }
  EXPECT_TRUE(bytes->ends_with("\r\n"));
}

class LoadedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    folder_ = FreshFolder(L"server");
    dll_ = folder_ + L"\\Terminals.dll";
    ASSERT_TRUE(CopyInto(Dll(), dll_));
    module_ = LoadLibraryW(dll_.c_str());
    ASSERT_NE(module_, nullptr);
    get_class_ = reinterpret_cast<GetClass>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    can_unload_ = reinterpret_cast<Plain>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_TRUE(get_class_ && can_unload_);
    ASSERT_EQ(get_class_(CLSID_AddInObject, IID_IClassFactory, factory_.PutVoid()), S_OK);
  }
  void TearDown() override {
    factory_.Reset();
    if (module_) FreeLibrary(module_);
    CoUninitialize();
  }
  ComPtr<IInitDone> NewObject() {
    ComPtr<IInitDone> object;
    EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IInitDone, object.PutVoid()), S_OK);
    return object;
  }

  using GetClass = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using Plain = HRESULT(STDAPICALLTYPE*)();
  std::wstring folder_, dll_;
  HMODULE module_ = nullptr;
  GetClass get_class_ = nullptr;
  Plain can_unload_ = nullptr;
  ComPtr<IClassFactory> factory_;
};

// The four of the COM server and the five of Native API, nothing else.
TEST_F(LoadedServer, ExactlyTheComAndNativeApiExports) {
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                           "GetClassNames", "GetClassObject", "DestroyObject", "SetPlatformCapabilities",
                           "GetAttachType"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module_);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(reinterpret_cast<BYTE*>(module_) + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(reinterpret_cast<BYTE*>(module_) + dir.VirtualAddress);
  EXPECT_EQ(exports->NumberOfNames, 9u);
  EXPECT_EQ(exports->NumberOfFunctions, 9u);
}

TEST_F(LoadedServer, ClassObjectOnlyForItsOwnClass) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class_(IID_IDispatch, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class_(CLSID_AddInObject, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(get_class_(CLSID_AddInObject, IID_IUnknown, unknown.PutVoid()), S_OK);
}

TEST_F(LoadedServer, ObjectsAndLocksKeepTheServerLoaded) {
  EXPECT_EQ(can_unload_(), S_OK);
  ComPtr<IInitDone> first = NewObject();
  ComPtr<IInitDone> second = NewObject();
  EXPECT_NE(first.Get(), second.Get());  // every request gets a new object
  EXPECT_EQ(can_unload_(), S_FALSE);
  first.Reset();
  EXPECT_EQ(can_unload_(), S_FALSE);
  second.Reset();
  EXPECT_EQ(can_unload_(), S_OK);
  factory_->LockServer(TRUE);
  EXPECT_EQ(can_unload_(), S_FALSE);
  factory_->LockServer(FALSE);
  EXPECT_EQ(can_unload_(), S_OK);
  ComPtr<IUnknown> aggregated;
  EXPECT_EQ(factory_->CreateInstance(reinterpret_cast<IUnknown*>(factory_.Get()), IID_IUnknown, aggregated.PutVoid()),
            CLASS_E_NOAGGREGATION);
}

TEST_F(LoadedServer, InterfacesOfTheObject) {
  ComPtr<IInitDone> object = NewObject();
  EXPECT_TRUE(object.As<ILanguageExtender>(IID_ILanguageExtender));
  EXPECT_TRUE(object.As<ISupportErrorInfo>(IID_ISupportErrorInfo));
  auto dispatch = object.As<IDispatch>(IID_IDispatch);
  ASSERT_TRUE(dispatch);
  UINT count = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"Version");
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), E_NOTIMPL);
  EXPECT_EQ(dispatch->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_FALSE(object.As<IClassFactory>(IID_IClassFactory));
}

TEST_F(LoadedServer, CallsBeforeInitAndAfterDoneAnswerSafely) {
  ComPtr<IInitDone> object = NewObject();
  auto ext = object.As<ILanguageExtender>(IID_ILanguageExtender);
  const auto probe = [&](HRESULT expected_find) {
    Bstr name(u"Version");
    long number = 5;
    EXPECT_EQ(ext->FindProp(name.Get(), &number), expected_find);
    Variant value;
    EXPECT_EQ(ext->GetPropVal(3, value.Get()), expected_find);
    Variant result;
    EXPECT_EQ(ext->CallAsFunc(15, result.Get(), nullptr), expected_find);
    long params = 9;
    EXPECT_EQ(ext->GetNParams(16, &params), S_OK);
    EXPECT_EQ(params, expected_find == S_OK ? 3 : 0);
  };
  probe(S_FALSE);
  ASSERT_EQ(object->Init(nullptr), S_OK);  // a host that offers nothing
  probe(S_OK);
  ASSERT_EQ(object->Done(), S_OK);
  probe(S_FALSE);
  EXPECT_EQ(object->Done(), S_OK);  // twice is harmless
}

// The progress window waits for its first use; an object that only answers the host makes none.
TEST_F(LoadedServer, NoProgressWindowUntilItIsUsed) {
  ComPtr<IInitDone> object = NewObject();
  ASSERT_EQ(object->Init(nullptr), S_OK);
  EXPECT_EQ(OwnForm1(), nullptr);
  object.Reset();
  EXPECT_EQ(can_unload_(), S_OK);
  factory_.Reset();
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_EQ(OwnForm1(), nullptr);
}

// The shell gives the fixed answers of the portable table, row by row, for any number asked about.
TEST_F(LoadedServer, FixedAnswersComeFromTheTable) {
  ComPtr<IInitDone> object = NewObject();
  ASSERT_EQ(object->Init(nullptr), S_OK);
  auto ext = object.As<ILanguageExtender>(IID_ILanguageExtender);
  for (const FixedAnswer& row : FixedAnswers()) {
    for (long number : {0L, 3L, 16L, 99L}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(row.call)) + " number " + std::to_string(number));
      HRESULT hr = E_UNEXPECTED;
      Value got = Value::Text(u"unset");
      switch (row.call) {
        case FixedCall::GetInfo: {
          SAFEARRAYBOUND bound{1, 0};
          SAFEARRAY* info = SafeArrayCreate(VT_VARIANT, 1, &bound);
          hr = object->GetInfo(&info);
          LONG at = 0;
          Variant element;
          ASSERT_EQ(SafeArrayGetElement(info, &at, element.Get()), S_OK);
          SafeArrayDestroy(info);
          EXPECT_EQ(element.Type(), OutgoingVartype(row.value.Kind()));
          got = FromVariant(*element.Get());
          break;
        }
        case FixedCall::GetPropName:
        case FixedCall::GetMethodName: {
          BSTR name = SysAllocString(L"unset");
          BSTR before = name;
          hr = row.call == FixedCall::GetPropName ? ext->GetPropName(number, 0, &name) : ext->GetMethodName(number, 1, &name);
          got = name ? Value::Text(common::win32::FromBstr(name)) : Value();
          if (name != before) SysFreeString(name);
          SysFreeString(before);
          break;
        }
        case FixedCall::GetParamDefValue: {
          Variant value = Variant::Text(u"unset");
          hr = ext->GetParamDefValue(number, 0, value.Get());
          EXPECT_EQ(value.Type(), OutgoingVartype(row.value.Kind()));
          got = FromVariant(*value.Get());
          break;
        }
        case FixedCall::HasRetVal: {
          BOOL has = 2;
          hr = ext->HasRetVal(number, &has);
          got = Value::Boolean(has == TRUE);
          break;
        }
        case FixedCall::CallAsProc: {
          SAFEARRAYBOUND bound{1, 0};
          SAFEARRAY* params = SafeArrayCreate(VT_VARIANT, 1, &bound);
          hr = ext->CallAsProc(number, &params);
          SafeArrayDestroy(params);
          got = Value();
          break;
        }
      }
      EXPECT_EQ(hr, row.code == Code::Ok ? S_OK : S_FALSE);
      EXPECT_EQ(got, row.value) << common::ToUtf8(KindName(got));
    }
  }
}

}  // namespace
}  // namespace terminals
