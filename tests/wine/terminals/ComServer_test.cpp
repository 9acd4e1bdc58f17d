// Terminals.dll as a COM server under Wine: registration through regsvr32, the exports, the
// counts behind DllCanUnloadNow, the load sequence and answers before Init.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "terminals/HostInterfaces_win.h"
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

int Regsvr32(const std::wstring& args) { return Run(L"regsvr32.exe /s " + args); }

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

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

TEST(Loading, EveryLoadLogsTheConfigPath) {
  const std::wstring folder = FreshFolder(L"журнал компонента");
  const std::wstring dll = folder + L"\\Terminals.dll";
  ASSERT_TRUE(CopyInto(Dll(), dll));
  for (int k = 0; k < 2; ++k) {
    HMODULE module = LoadLibraryW(dll.c_str());
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
  }
  const auto bytes = common::ReadFileBytes(common::ToPath(std::u16string(folder.begin(), folder.end()) + u"\\log.txt"));
  ASSERT_TRUE(bytes);
  const auto lines = common::SplitLines(common::DecodeAnsi(*bytes));
  ASSERT_EQ(lines.size(), 2u);
  const std::u16string tail = u" - config path - " + std::u16string(folder.begin(), folder.end()) + u"\\";
  for (const auto& line : lines) EXPECT_TRUE(line.ends_with(tail)) << common::ToUtf8(line);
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

TEST_F(LoadedServer, ExactlyTheFourExports) {
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module_);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(reinterpret_cast<BYTE*>(module_) + dos->e_lfanew);
  const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(reinterpret_cast<BYTE*>(module_) + dir.VirtualAddress);
  EXPECT_EQ(exports->NumberOfNames, 4u);
  EXPECT_EQ(exports->NumberOfFunctions, 4u);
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

TEST_F(LoadedServer, TheProgressWindowLivesWithTheLibrary) {
  HWND form = FindWindowW(L"TForm1", nullptr);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(IsWindowVisible(form));
  RECT client{};
  GetClientRect(form, &client);
  EXPECT_EQ(client.right - client.left, 281);
  EXPECT_EQ(client.bottom - client.top, 33);
  EXPECT_NE(FindWindowExW(form, nullptr, L"msctls_progress32", nullptr), nullptr);
  factory_.Reset();
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_EQ(FindWindowW(L"TForm1", nullptr), nullptr);
}

}  // namespace
}  // namespace terminals
