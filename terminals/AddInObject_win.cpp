// The COM object the host creates (AddInObject), its class factory, the library's load
// sequence and the four exports of the in-process server. What COM needs of the whole process
// lives here and only here, as globals: the exports are plain functions that COM calls with no
// object to hold state, so the module handle, the object and lock counts, the class factory and
// the loaded component they hand out cannot be anywhere else.
#include <windows.h>

#include <atomic>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "common/win32/module_path.h"
#include "terminals/HostInterfaces_win.h"
#include "terminals/AddInRules.h"
#include "terminals/ComponentLoad.h"
#include "terminals/HostCallGuard.h"
#include "terminals/HostValues_win.h"
#include "terminals/LoadedComponent_win.h"
#include "terminals/Registration.h"

namespace terminals {
namespace {

using common::win32::AsWide;
using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::FromBstr;
using common::win32::Variant;

HMODULE g_module = nullptr;
// Made on the first call into the library and kept to the end of the process: at process end
// the terminal control's own library may be gone already, so the link is not torn down then.
LoadedComponent* g_component = nullptr;
// The log line the load could not write, for the first object the host initialises to tell.
std::optional<std::u16string> g_load_log_failure;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

HRESULT ToHresult(HostAnswer answer) {
  switch (answer) {
    case HostAnswer::Ok: return S_OK;
    case HostAnswer::False: return S_FALSE;
    case HostAnswer::NullPointer: return E_POINTER;
    case HostAnswer::OutOfMemory: return E_OUTOFMEMORY;
    case HostAnswer::Failed: break;
  }
  return E_FAIL;
}
HRESULT ToHresult(Code code) { return ToHresult(AnswerFor(code)); }

std::u16string ComponentName() { return g_component ? g_component->Env().ComponentName() : kDefaultComponentName; }

class AddInObject final : public ILanguageExtender, public IInitDone, public IDispatch, public ISupportErrorInfo,
                          private HostSink {
 public:
  explicit AddInObject(LoadedComponent& component) : component_(component), rules_(component.Env()) { ++g_objects; }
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
    if (auto failure = std::exchange(g_load_log_failure, std::nullopt)) {
      try {
        rules_.ReportError(*failure);
      } catch (...) {
        // Telling the host must not fail its call.
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Done() override {
    iStatus_.Reset();
    iExtWindows_.Reset();
    iError_.Reset();
    iEvent_.Reset();
    rules_.Done();
    component_.ReleaseControl();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override {
    const FixedAnswer& answer = AnswerTo(FixedCall::GetInfo);
    if (info && *info) {
      Variant version;
      ToVariant(answer.value, version.Get());
      LONG index = 0;
      SafeArrayPutElement(*info, &index, version.Get());  // the host's answer is not examined
    }
    return ToHresult(answer.code);
  }

  // ILanguageExtender
  HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override {
    return Guard(name, [&] { *name = Bstr(rules_.ExtensionName()).Detach(); });
  }
  HRESULT STDMETHODCALLTYPE GetNProps(long* count) override {
    return Guard(count, [&] { *count = rules_.GetNProps(); });
  }
  HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) override {
    return Guard(number, [&] {
      std::int32_t n = -1;
      const Code code = rules_.FindProp(FromBstr(name), n);
      *number = n;
      return code;
    });
  }
  HRESULT STDMETHODCALLTYPE GetPropName(long, long, BSTR* name) override {
    return FixedName(FixedCall::GetPropName, name);
  }
  HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) override {
    return Guard(value, [&] {
      Value v;
      const Code code = rules_.GetPropVal(number, v);
      ToVariant(v, value);
      return code;
    });
  }
  HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) override {
    return Guard(value, [&] { return rules_.SetPropVal(number, FromVariant(*value)); });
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
    return Guard(number, [&] {
      std::int32_t n = -1;
      const Code code = rules_.FindMethod(FromBstr(name), n);
      *number = n;
      return code;
    });
  }
  HRESULT STDMETHODCALLTYPE GetMethodName(long, long, BSTR* name) override {
    return FixedName(FixedCall::GetMethodName, name);
  }
  HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) override {
    return Guard(count, [&] { *count = rules_.GetNParams(number); });
  }
  HRESULT STDMETHODCALLTYPE GetParamDefValue(long, long, VARIANT* value) override {
    return Guard(value, [&] {
      const FixedAnswer& answer = AnswerTo(FixedCall::GetParamDefValue);
      ToVariant(answer.value, value);
      return answer.code;
    });
  }
  HRESULT STDMETHODCALLTYPE HasRetVal(long, BOOL* has_result) override {
    return Guard(has_result, [&] {
      const FixedAnswer& answer = AnswerTo(FixedCall::HasRetVal);
      *has_result = answer.value.AsBoolean() ? TRUE : FALSE;
      return answer.code;
    });
  }
  HRESULT STDMETHODCALLTYPE CallAsProc(long, SAFEARRAY**) override {
    return ToHresult(AnswerTo(FixedCall::CallAsProc).code);
  }
  HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) override {
    return Guard(result, [&] {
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
    if (FAILED(hr)) throw Error(ErrorKind::HostRefused, u"Хост отклонил внешнее событие " + message);
  }

  // A name the host asks for by number: an Empty answer is no name at all (a null string).
  HRESULT FixedName(FixedCall call, BSTR* name) {
    return Guard(name, [&] {
      const FixedAnswer& answer = AnswerTo(call);
      *name = answer.value.Kind() == ValueKind::Text ? Bstr(answer.value.AsText()).Detach() : nullptr;
      return answer.code;
    });
  }

  void ReleaseHostInterfaces() {
    iStatus_.Reset();
    iExtWindows_.Reset();
    iError_.Reset();
    iEvent_.Reset();
    i1cv7_.Reset();
  }

  template <class P, class F>
  HRESULT Guard(P* out, F body) {
    HostRouter::CallScope reports_to_this_host(component_.Host(), *this);
    return ToHresult(GuardHostCall(out != nullptr, body));
  }

  std::atomic<long> refs_{1};
  LoadedComponent& component_;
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
    if (!g_component) return E_OUTOFMEMORY;
    auto* object = new (std::nothrow) AddInObject(*g_component);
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
  const auto path = common::win32::ModuleFileName(g_module);
  if (!path) return E_FAIL;  // a path the system cannot give whole is never registered
  std::u16string server = common::win32::FromWide(path->c_str());
  if (NeedsShortPath(server)) {
    if (const auto short_path = common::win32::ShortPathOf(*path)) server = common::win32::FromWide(short_path->c_str());
  }
  for (const RegistryEntry& entry : RegistrationEntries(ProgIdFor(ComponentName()), server)) {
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

HRESULT DeleteRegistry() {
  std::vector<KeyRemoval> outcomes;
  for (const auto& key : UnregistrationKeys(ProgIdFor(ComponentName()))) {
    const wchar_t* name = AsWide(key);
    // Whatever a tool put below one of our keys goes with it.
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, name);
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, name);
    outcomes.push_back(rc == ERROR_SUCCESS ? KeyRemoval::Deleted
                       : rc == ERROR_FILE_NOT_FOUND ? KeyRemoval::Missing
                                                   : KeyRemoval::Failed);
  }
  return UnregistrationSucceeded(outcomes) ? S_OK : E_FAIL;
}

class WindowsLoadSteps final : public LoadSteps {
 public:
  LoadState Discover() override { return DiscoverLoadState(g_module); }
  std::u16string ModulePath() override { return LongModulePath(g_module); }
};

// The state that loading the library sets up, made on the first call into it rather than while
// the system holds its loader lock: the folders, ComponentName and the component log's
// "config path" line. The progress window waits for its own first use.
BOOL CALLBACK LoadOnce(PINIT_ONCE, PVOID, PVOID*) {
  try {
    WindowsLoadSteps steps;
    g_component = new LoadedComponent(LoadStateWithFallbacks(steps));
    g_load_log_failure = WriteConfigPathLine(g_component->Env());
  } catch (...) {
    // Without memory for it, the factory refuses every object; nothing may unwind into the system.
  }
  return TRUE;
}

INIT_ONCE g_loaded = INIT_ONCE_STATIC_INIT;
void EnsureLoaded() { InitOnceExecuteOnce(&g_loaded, &LoadOnce, nullptr, nullptr); }

}  // namespace
}  // namespace terminals

extern "C" {

// Only what is safe under the loader lock: the module handle is kept. Everything else waits for
// the first call (EnsureLoaded) and for the first use of the progress window.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    terminals::g_module = module;
    DisableThreadLibraryCalls(module);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    // A FreeLibrary without a DllCanUnloadNow that let the window go: the window must not call
    // into the library any more. (At process end there is nothing to do.)
    if (terminals::g_component) terminals::g_component->DetachProgressWindow();
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  terminals::EnsureLoaded();
  if (!IsEqualCLSID(clsid, terminals::CLSID_AddInObject)) return CLASS_E_CLASSNOTAVAILABLE;
  return terminals::g_factory.QueryInterface(iid, out);
}

// COM asks on the thread that uses the library before it frees it: the progress window, made on
// that thread, goes now, while its own thread can destroy it. (Asked on another thread, the
// window stays; the unload then detaches it.)
HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (terminals::g_objects != 0 || terminals::g_locks != 0) return S_FALSE;
  if (terminals::g_component) terminals::g_component->DestroyProgressWindow();
  return S_OK;
}

HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    terminals::EnsureLoaded();
    return terminals::WriteRegistry();
  } catch (...) {
    return E_FAIL;
  }
}

// A key that is not there is passed over; one that is there and cannot be deleted is a failure.
HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    terminals::EnsureLoaded();
    return terminals::DeleteRegistry();
  } catch (...) {
    return E_FAIL;
  }
}

}  // extern "C"
