// The COM object the host creates (AddInObject), its class factory, the library's load
// sequence and the four exports of the in-process server.
#include <windows.h>

#include <atomic>
#include <new>
#include <string>

#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "terminals/HostInterfaces_win.h"
#include "terminals/AddInRules.h"
#include "terminals/ComponentState.h"
#include "terminals/HostValues_win.h"
#include "terminals/Registration.h"
#include "terminals/exchange/ComponentEnvironment.h"
#include "terminals/exchange/BatchTerminalPorts_win.h"
#include "terminals/exchange/ComponentEnvironment_win.h"
#include "terminals/exchange/ExchangeEnvironment_win.h"

namespace terminals {
namespace {

using common::win32::AsWide;
using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::FromBstr;
using common::win32::Variant;

HMODULE g_module = nullptr;
std::u16string g_component_name;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

HRESULT ToHresult(Code code) { return code == Code::Ok ? S_OK : S_FALSE; }

class AddInObject final : public ILanguageExtender, public IInitDone, public IDispatch, public ISupportErrorInfo,
                          private HostSink {
 public:
  AddInObject() : rules_(g_component_name, *this, &WindowsExchangeEnvironment()) { ++g_objects; }
  ~AddInObject() {
    ReleaseHostInterfaces();
    --g_objects;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ILanguageExtender))
      *out = static_cast<ILanguageExtender*>(this);
    else if (IsEqualIID(iid, IID_IInitDone))
      *out = static_cast<IInitDone*>(this);
    else if (IsEqualIID(iid, IID_IDispatch))
      *out = static_cast<IDispatch*>(this);
    else if (IsEqualIID(iid, IID_ISupportErrorInfo))
      *out = static_cast<ISupportErrorInfo*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, IID_ILanguageExtender) || IsEqualIID(iid, IID_IInitDone) ? S_OK : S_FALSE;
  }

  // IInitDone
  HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override {
    ReleaseHostInterfaces();
    i1cv7_ = ComPtr<IDispatch>(connection);
    if (connection) {
      connection->QueryInterface(IID_IErrorLogStd, iError_.PutVoid());
      connection->QueryInterface(IID_IStatusLine, iStatus_.PutVoid());
      connection->QueryInterface(IID_IAsyncEvent, iEvent_.PutVoid());
      connection->QueryInterface(IID_IExtWndsSupport, iExtWindows_.PutVoid());
    }
    rules_.Init();
    if (T_vk_object* object = rules_.Object()) object->batch_terminal = &ComponentBatchTerminal();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Done() override {
    iStatus_.Reset();
    iExtWindows_.Reset();
    iError_.Reset();
    iEvent_.Reset();
    rules_.Done();
    ReleaseBatchTerminalControl();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override {
    if (info && *info) {
      Variant version = Variant::Text(u"2000");
      LONG index = 0;
      SafeArrayPutElement(*info, &index, version.Get());  // the host's answer is not examined
    }
    return S_OK;
  }

  // ILanguageExtender
  HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override {
    return Guard(name, [&] { *name = Bstr(rules_.ExtensionName()).Detach(); });
  }
  HRESULT STDMETHODCALLTYPE GetNProps(long* count) override {
    return Guard(count, [&] { *count = rules_.GetNProps(); });
  }
  HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) override {
    return GuardCode(number, [&] {
      std::int32_t n = -1;
      const Code code = rules_.FindProp(FromBstr(name), n);
      *number = n;
      return code;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPropName(long, long, BSTR* name) override {
    return Guard(name, [&] { *name = nullptr; });
  }
  HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) override {
    return GuardCode(value, [&] {
      Value v;
      const Code code = rules_.GetPropVal(number, v);
      ToVariant(v, value);
      return code;
    });
  }
  HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) override {
    return GuardCode(value, [&] { return rules_.SetPropVal(number, FromVariant(*value)); });
  }
  HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* readable) override {
    return Guard(readable, [&] { *readable = rules_.IsPropReadable(number) ? TRUE : FALSE; });
  }
  HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* writable) override {
    return Guard(writable, [&] { *writable = rules_.IsPropWritable(number) ? TRUE : FALSE; });
  }
  HRESULT STDMETHODCALLTYPE GetNMethods(long* count) override {
    return Guard(count, [&] { *count = rules_.GetNMethods(); });
  }
  HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) override {
    return GuardCode(number, [&] {
      std::int32_t n = -1;
      const Code code = rules_.FindMethod(FromBstr(name), n);
      *number = n;
      return code;
    });
  }
  HRESULT STDMETHODCALLTYPE GetMethodName(long, long, BSTR* name) override {
    return Guard(name, [&] { *name = nullptr; });
  }
  HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) override {
    return Guard(count, [&] { *count = rules_.GetNParams(number); });
  }
  HRESULT STDMETHODCALLTYPE GetParamDefValue(long, long, VARIANT* value) override {
    return Guard(value, [&] { VariantClear(value); });
  }
  HRESULT STDMETHODCALLTYPE HasRetVal(long, BOOL* has_result) override {
    return Guard(has_result, [&] { *has_result = TRUE; });
  }
  HRESULT STDMETHODCALLTYPE CallAsProc(long, SAFEARRAY**) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) override {
    return GuardCode(result, [&] {
      SafeArrayParams host_params(params ? *params : nullptr);
      Value v;
      const Code code = rules_.CallAsFunc(number, params && *params ? &host_params : nullptr, v);
      ToVariant(v, result);
      return code;
    });
  }

  // IDispatch: the host talks through ILanguageExtender only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  // HostSink
  void ReportError(const std::u16string& source, const std::u16string& description) override {
    if (!iError_) return;
    EXCEPINFO info{};
    Bstr bsource(source), bdescription(description);
    info.wCode = 1006;
    info.bstrSource = bsource.Get();
    info.bstrDescription = bdescription.Get();
    info.scode = E_FAIL;
    iError_->AddError(nullptr, &info);  // the answer is not examined; the texts stay ours to free
  }
  void ExternalEvent(const std::u16string& source, const std::u16string& message,
                     const std::u16string& data) override {
    if (!iEvent_) return;
    Bstr s(source), m(message), d(data);
    const HRESULT hr = iEvent_->ExternalEvent(s.Get(), m.Get(), d.Get());
    if (FAILED(hr)) throw Error(u"Хост отклонил внешнее событие " + message);
  }

  void ReleaseHostInterfaces() {
    iStatus_.Reset();
    iExtWindows_.Reset();
    iError_.Reset();
    iEvent_.Reset();
    i1cv7_.Reset();
  }

  // Null out-pointers are refused; nothing escapes towards the host.
  template <class P, class F>
  HRESULT Guard(P* out, F body) {
    if (!out) return E_POINTER;
    try {
      body();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  template <class P, class F>
  HRESULT GuardCode(P* out, F body) {
    if (!out) return E_POINTER;
    try {
      return ToHresult(body());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  std::atomic<long> refs_{1};
  AddInRules rules_;
  ComPtr<IDispatch> i1cv7_;
  ComPtr<IStatusLine> iStatus_;
  ComPtr<IExtWndsSupport> iExtWindows_;
  ComPtr<IErrorLog> iError_;
  ComPtr<IAsyncEvent> iEvent_;
};

// One static factory per loaded library; only LockServer counts towards the unload answer.
class AddInFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new (std::nothrow) AddInObject();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();  // the creation reference; the caller holds its own on success
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }
};

AddInFactory g_factory;

HRESULT WriteRegistry() {
  wchar_t path[MAX_PATH + 1] = {};
  if (!GetModuleFileNameW(g_module, path, MAX_PATH)) return E_FAIL;
  std::u16string server = common::win32::FromWide(path);
  if (NeedsShortPath(server)) {
    wchar_t short_path[MAX_PATH + 1] = {};
    const DWORD n = GetShortPathNameW(path, short_path, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH) server = common::win32::FromWide(short_path);
  }
  for (const RegistryEntry& entry : RegistrationEntries(ProgIdFor(g_component_name), server)) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, AsWide(entry.key), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return E_FAIL;
    const auto bytes = static_cast<DWORD>((entry.value.size() + 1) * sizeof(wchar_t));
    const LONG set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(AsWide(entry.value)), bytes);
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) return E_FAIL;
  }
  return S_OK;
}

void OnLoad(HMODULE module) {
  g_module = module;
  CreateForm1(module);
  DetermineFolders(module);
  try {
    WriteDriverLog(u"config path - " + ComponentFolder());
  } catch (...) {
    // A log that cannot be written must not stop the library from loading.
  }
  ResetComponentState();
  g_component_name = ComponentNameFromPath(LongModulePath(module));
}

}  // namespace
}  // namespace terminals

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(module);
    try {
      terminals::OnLoad(module);
    } catch (...) {
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // On a FreeLibrary; at process end the windows are gone already.
    terminals::DestroyForm1();
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, terminals::CLSID_AddInObject)) return CLASS_E_CLASSNOTAVAILABLE;
  return terminals::g_factory.QueryInterface(iid, out);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return terminals::g_objects == 0 && terminals::g_locks == 0 ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    return terminals::WriteRegistry();
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    for (const auto& key : terminals::UnregistrationKeys(terminals::ProgIdFor(terminals::g_component_name)))
      RegDeleteKeyW(HKEY_CLASSES_ROOT, common::win32::AsWide(key));  // a key that cannot go is passed over
  } catch (...) {
  }
  return S_OK;
}

}  // extern "C"
