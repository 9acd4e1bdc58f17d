// The emulated batch-terminal control: an in-process COM server under the class of the vendor's
// communication control. It answers IDispatch by names, describes its methods and events with
// type information built in memory, fires its events through a connection point on the caller's
// thread (from timers, so only a caller that processes messages hears them), and plays the
// scenario of Scenario_win.h.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant_convert.h"
#include "common/win32/module_path.h"
#include "common/win32/window_text.h"
#include "testbed/batch-terminal-emulator/Scenario_win.h"

namespace batch_terminal_emulator {
namespace {

using common::win32::ComPtr;

const CLSID CLSID_Control = {0x79025617, 0x3F93, 0x4671, {0xAC, 0xB6, 0x27, 0xB2, 0x4B, 0x7E, 0xF2, 0xEA}};
const IID IID_Control = {0x1124101A, 0x77CD, 0x4B05, {0xB2, 0xA4, 0x62, 0x02, 0xED, 0xFC, 0x5C, 0x02}};
const IID DIID_Events = {0xC09319DB, 0x6CA5, 0x4B1B, {0xBF, 0xC2, 0x14, 0x01, 0x00, 0x58, 0x7D, 0x9C}};
// The emulator's own type library.
const GUID LIBID_Emulator = {0x5d0b7c1e, 0x2a41, 0x4f3e, {0x9b, 0x57, 0x1c, 0x6e, 0x83, 0x0a, 0x44, 0x21}};

HMODULE g_module = nullptr;

// Dispatch numbers: the properties' are fixed; methods and events carry numbers that a caller
// can only learn by name.
enum : DISPID {
  kComport = 1,
  kBaudrate = 2,
  kIrDADevice = 3,
  kClearProtocolOptionsList = 0x60020010,
  kAddReceiveFileFromTerminal,
  kStartProtocol,
  kAddGetTerminalTimeDate,
  kStopProtocol,
  kOnProgress = 0x201,
  kOnStatusInformation,
  kOnConnected,
};

struct Member {
  const wchar_t* name;
  DISPID id;
  std::vector<const wchar_t*> params;
  std::vector<VARTYPE> types;
  VARTYPE result;
};

const std::vector<Member>& Methods() {
  static const std::vector<Member> methods{
      {L"ClearProtocolOptionsList", kClearProtocolOptionsList, {}, {}, VT_EMPTY},
      {L"AddReceiveFileFromTerminal", kAddReceiveFileFromTerminal,
       {L"pcFile", L"downType", L"terminalFile", L"terminalDrive", L"contOnNotAvail"},
       {VT_BSTR, VT_I4, VT_BSTR, VT_I2, VT_UI1}, VT_I2},
      {L"StartProtocol", kStartProtocol, {L"commType", L"timesCount"}, {VT_I4, VT_I2}, VT_I2},
      {L"AddGetTerminalTimeDate", kAddGetTerminalTimeDate, {L"fmtTimeDate"}, {VT_I4}, VT_I2},
      {L"StopProtocol", kStopProtocol, {}, {}, VT_EMPTY},
  };
  return methods;
}

const std::vector<Member>& Events() {
  static const std::vector<Member> events{
      {L"OnProgress", kOnProgress, {L"sender", L"percentage"}, {VT_DISPATCH, VT_I2}, VT_EMPTY},
      {L"OnStatusInformation", kOnStatusInformation, {L"sender", L"status", L"message"},
       {VT_DISPATCH, VT_I2, VT_BSTR}, VT_EMPTY},
      {L"OnConnected", kOnConnected, {L"sender", L"terminalID"}, {VT_DISPATCH, VT_I4}, VT_EMPTY},
  };
  return events;
}

// --- type information, built once in memory ---------------------------------------------------

struct TypeInfos {
  ComPtr<ITypeInfo> control, events, coclass;
};

HRESULT AddMembers(ICreateTypeInfo* info, const std::vector<Member>& members, UINT first_index) {
  UINT index = first_index;
  for (const Member& m : members) {
    std::vector<ELEMDESC> params(m.types.size());
    for (std::size_t k = 0; k < m.types.size(); ++k) params[k].tdesc.vt = m.types[k];
    FUNCDESC fd{};
    fd.memid = m.id;
    fd.funckind = FUNC_DISPATCH;
    fd.invkind = INVOKE_FUNC;
    fd.callconv = CC_STDCALL;
    fd.cParams = static_cast<SHORT>(params.size());
    fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
    fd.elemdescFunc.tdesc.vt = m.result == VT_EMPTY ? static_cast<VARTYPE>(VT_VOID) : m.result;
    HRESULT hr = info->AddFuncDesc(index, &fd);
    if (FAILED(hr)) return hr;
    std::vector<LPOLESTR> names{const_cast<LPOLESTR>(m.name)};
    for (const wchar_t* p : m.params) names.push_back(const_cast<LPOLESTR>(p));
    hr = info->SetFuncAndParamNames(index, names.data(), static_cast<UINT>(names.size()));
    if (FAILED(hr)) return hr;
    ++index;
  }
  return S_OK;
}

HRESULT AddProperty(ICreateTypeInfo* info, UINT index, const wchar_t* name, DISPID id, VARTYPE type) {
  VARDESC vd{};
  vd.memid = id;
  vd.varkind = VAR_DISPATCH;
  vd.elemdescVar.tdesc.vt = type;
  HRESULT hr = info->AddVarDesc(index, &vd);
  if (FAILED(hr)) return hr;
  return info->SetVarName(index, const_cast<LPOLESTR>(name));
}

TypeInfos BuildTypeInfos() {
  TypeInfos t;
  ComPtr<ICreateTypeLib2> lib;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"batch-terminal-emulator.tlb";  // never saved
  if (FAILED(CreateTypeLib2(sizeof(void*) == 8 ? static_cast<SYSKIND>(SYS_WIN64) : static_cast<SYSKIND>(SYS_WIN32), file.c_str(), lib.Put()))) return t;
  lib->SetGuid(LIBID_Emulator);
  lib->SetName(const_cast<LPOLESTR>(L"OseCommLib"));
  lib->SetVersion(1, 0);
  lib->SetLcid(LOCALE_NEUTRAL);

  ComPtr<ITypeLib> stdole;
  LoadRegTypeLib(IID_StdOle, STDOLE2_MAJORVERNUM, STDOLE2_MINORVERNUM, STDOLE2_LCID, stdole.Put());
  ComPtr<ITypeInfo> dispatch_info;
  if (stdole) stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatch_info.Put());

  auto dispinterface = [&](const wchar_t* name, REFIID iid, ComPtr<ICreateTypeInfo>& out) {
    if (FAILED(lib->CreateTypeInfo(const_cast<LPOLESTR>(name), TKIND_DISPATCH, out.Put()))) return false;
    out->SetGuid(iid);
    if (dispatch_info) {
      HREFTYPE ref = 0;
      if (SUCCEEDED(out->AddRefTypeInfo(dispatch_info.Get(), &ref))) out->AddImplType(0, ref);
    }
    return true;
  };
  ComPtr<ICreateTypeInfo> control, events, coclass;
  if (!dispinterface(L"IOseCommCtl", IID_Control, control)) return t;
  AddProperty(control.Get(), 0, L"Comport", kComport, VT_I2);
  AddProperty(control.Get(), 1, L"Baudrate", kBaudrate, VT_I4);
  AddProperty(control.Get(), 2, L"IrDADevice", kIrDADevice, VT_I4);
  if (FAILED(AddMembers(control.Get(), Methods(), 0)) || FAILED(control->LayOut())) return t;
  if (!dispinterface(L"IOseCommCtlEvents", DIID_Events, events)) return t;
  if (FAILED(AddMembers(events.Get(), Events(), 0)) || FAILED(events->LayOut())) return t;

  t.control = control.As<ITypeInfo>(IID_ITypeInfo);
  t.events = events.As<ITypeInfo>(IID_ITypeInfo);
  if (FAILED(lib->CreateTypeInfo(const_cast<LPOLESTR>(L"OseCommCtl"), TKIND_COCLASS, coclass.Put()))) return t;
  coclass->SetGuid(CLSID_Control);
  HREFTYPE control_ref = 0, events_ref = 0;
  coclass->AddRefTypeInfo(t.control.Get(), &control_ref);
  coclass->AddRefTypeInfo(t.events.Get(), &events_ref);
  coclass->AddImplType(0, control_ref);
  coclass->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT);
  coclass->AddImplType(1, events_ref);
  coclass->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  coclass->LayOut();
  t.coclass = coclass.As<ITypeInfo>(IID_ITypeInfo);
  return t;
}

const TypeInfos& Types() {
  static const TypeInfos types = BuildTypeInfos();
  return types;
}

// --- helpers ----------------------------------------------------------------------------------

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

LONG IntegerArg(const VARIANT& v) { return common::win32::IntegerOfVariant(v); }
std::wstring TextArg(const VARIANT& v) { return common::win32::ToWide(common::win32::TextOfVariant(v)); }

constexpr wchar_t kTimerWindowClass[] = L"BatchTerminalEmulatorTimer";
constexpr UINT_PTR kStepTimer = 1;

class Control;

class ConnectionPoint final : public IConnectionPoint {
 public:
  explicit ConnectionPoint(Control* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = DIID_Events;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    ComPtr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())) || !dispatch) return CONNECT_E_CANNOTCONNECT;
    sinks_.emplace_back(++last_cookie_, dispatch);
    *cookie = last_cookie_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        sinks_.erase(it);
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  void Fire(DISPID id, std::vector<VARIANT> args_in_order) {
    std::vector<VARIANT> reversed(args_in_order.rbegin(), args_in_order.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    const auto sinks = sinks_;  // a sink may go while it hears the event
    for (const auto& [cookie, sink] : sinks) sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                          nullptr, nullptr, nullptr);
  }
  void DropAll() { sinks_.clear(); }

 private:
  Control* owner_;
  std::vector<std::pair<DWORD, ComPtr<IDispatch>>> sinks_;
  DWORD last_cookie_ = 0;
};

class Control final : public IDispatch, public IProvideClassInfo, public IConnectionPointContainer {
 public:
  Control() : scenario_(LoadScenario()), point_(this) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Control::TimerProc;
    wc.hInstance = g_module;
    wc.lpszClassName = kTimerWindowClass;
    RegisterClassW(&wc);
    timer_window_ = CreateWindowExW(0, kTimerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
    SetWindowLongPtrW(timer_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Log(L"create");
  }
  ~Control() {
    if (timer_window_) DestroyWindow(timer_window_);
    Log(L"release");
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_Control))
      *out = static_cast<IDispatch*>(this);
    else if (IsEqualIID(iid, IID_IProvideClassInfo))
      *out = static_cast<IProvideClassInfo*>(this);
    else if (IsEqualIID(iid, IID_IConnectionPointContainer))
      *out = static_cast<IConnectionPointContainer*>(this);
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

  // IProvideClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = Types().coclass.Get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
  }

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, DIID_Events)) return CONNECT_E_NOCONNECTION;
    *out = &point_;
    point_.AddRef();
    return S_OK;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = Types().control ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0 || !Types().control) return DISP_E_BADINDEX;
    *out = Types().control.Get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT k = 0; k < count; ++k) {
      ids[k] = DISPID_UNKNOWN;
      const std::wstring name = names[k];
      if (_wcsicmp(name.c_str(), L"Comport") == 0) ids[k] = kComport;
      if (_wcsicmp(name.c_str(), L"Baudrate") == 0) ids[k] = kBaudrate;
      if (_wcsicmp(name.c_str(), L"IrDADevice") == 0) ids[k] = kIrDADevice;
      for (const Member& m : Methods())
        if (_wcsicmp(name.c_str(), m.name) == 0) ids[k] = m.id;
      if (ids[k] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    if (!params) return E_POINTER;
    const UINT n = params->cArgs;
    auto arg = [&](UINT k) -> const VARIANT& { return params->rgvarg[n - 1 - k]; };  // k-th in order
    if (id == kComport || id == kBaudrate || id == kIrDADevice) {
      if (!(flags & DISPATCH_PROPERTYPUT) || n != 1) return DISP_E_MEMBERNOTFOUND;
      const wchar_t* name = id == kComport ? L"Comport" : id == kBaudrate ? L"Baudrate" : L"IrDADevice";
      Log(std::wstring(name) + L" " + std::to_wstring(IntegerArg(arg(0))));
      return S_OK;
    }
    const Member* member = nullptr;
    for (const Member& m : Methods())
      if (m.id == id) member = &m;
    if (!member) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (n != member->params.size()) return DISP_E_BADPARAMCOUNT;
    for (const auto& [method, text] : scenario_.failures) {
      if (method == member->name) {
        Log(std::wstring(member->name) + L" fails");
        if (info) {
          *info = EXCEPINFO{};
          info->bstrSource = SysAllocString(L"OseComm");
          info->bstrDescription = SysAllocString(text.c_str());
          info->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
      }
    }
    short answer = 0;
    switch (id) {
      case kClearProtocolOptionsList:
        queue_.clear();
        Log(L"ClearProtocolOptionsList");
        break;
      case kAddReceiveFileFromTerminal:
        queue_.emplace_back(TextArg(arg(0)), TextArg(arg(2)));
        Log(L"AddReceiveFileFromTerminal " + TextArg(arg(0)) + L" " + std::to_wstring(IntegerArg(arg(1))) + L" " +
            TextArg(arg(2)) + L" " + std::to_wstring(IntegerArg(arg(3))) + L" " + std::to_wstring(IntegerArg(arg(4))));
        break;
      case kStartProtocol:
        Log(L"StartProtocol " + std::to_wstring(IntegerArg(arg(0))) + L" " + std::to_wstring(IntegerArg(arg(1))));
        Start();
        break;
      case kAddGetTerminalTimeDate:
        Log(L"AddGetTerminalTimeDate " + std::to_wstring(IntegerArg(arg(0))));
        answer = static_cast<short>(scenario_.time_date);
        break;
      case kStopProtocol:
        Log(L"StopProtocol");
        Stop();
        break;
      default:
        break;
    }
    if (result && member->result == VT_I2) {
      VariantInit(result);
      V_VT(result) = VT_I2;
      V_I2(result) = answer;
    }
    return S_OK;
  }

 private:
  void Log(const std::wstring& line) {
    if (scenario_.calls_file.empty()) return;
    std::ofstream(std::filesystem::path(scenario_.calls_file), std::ios::app | std::ios::binary) << Utf8(line) << "\r\n";
  }

  void Start() {
    started_ = GetTickCount();
    next_step_ = 0;
    running_ = true;
    Schedule();
  }
  void Stop() {
    running_ = false;
    KillTimer(timer_window_, kStepTimer);
  }
  void Schedule() {
    if (!running_ || next_step_ >= scenario_.steps.size()) {
      KillTimer(timer_window_, kStepTimer);
      return;
    }
    const DWORD elapsed = GetTickCount() - started_;
    const DWORD at = scenario_.steps[next_step_].at_ms;
    SetTimer(timer_window_, kStepTimer, at > elapsed ? at - elapsed : USER_TIMER_MINIMUM, nullptr);
  }
  void OnTimer() {
    KillTimer(timer_window_, kStepTimer);
    AddRef();  // a sink may let the control go while it hears an event
    const DWORD elapsed = GetTickCount() - started_;
    while (running_ && next_step_ < scenario_.steps.size() && scenario_.steps[next_step_].at_ms <= elapsed) {
      const Step step = scenario_.steps[next_step_++];
      Play(step);
    }
    Schedule();
    Release();
  }
  void Play(const Step& step) {
    VARIANT sender;
    VariantInit(&sender);
    V_VT(&sender) = VT_DISPATCH;
    V_DISPATCH(&sender) = static_cast<IDispatch*>(this);  // borrowed for the call
    if (step.kind == Step::Progress) {
      VARIANT p;
      VariantInit(&p);
      V_VT(&p) = VT_I2;
      V_I2(&p) = static_cast<SHORT>(step.value);
      point_.Fire(kOnProgress, {sender, p});
    } else if (step.kind == Step::Status) {
      VARIANT s, m;
      VariantInit(&s);
      V_VT(&s) = VT_I2;
      V_I2(&s) = static_cast<SHORT>(step.value);
      common::win32::Bstr text(std::u16string(step.text.begin(), step.text.end()));
      VariantInit(&m);
      V_VT(&m) = VT_BSTR;
      V_BSTR(&m) = text.Get();
      point_.Fire(kOnStatusInformation, {sender, s, m});
    } else if (step.kind == Step::Crash) {
      Log(L"crash");
      TerminateProcess(GetCurrentProcess(), 9);
    } else if (step.kind == Step::Hang) {
      Log(L"hang");
      Sleep(120000);
    } else {
      for (const auto& [pc_file, terminal_file] : queue_) {
        const std::wstring source = scenario_.terminal_folder + L"\\" + terminal_file;
        bool copied = false;
        if (step.kind == Step::DeliverHalf) {
          std::ifstream in(std::filesystem::path(source), std::ios::binary);
          copied = in.is_open();
          if (copied) {
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::ofstream(std::filesystem::path(pc_file), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
          }
        } else {
          copied = CopyFileW(source.c_str(), pc_file.c_str(), FALSE) != 0;
        }
        Log(L"deliver " + terminal_file + (copied ? L" copied" : L" missing"));
      }
    }
  }

  static LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == kStepTimer) {
      if (auto* self = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) self->OnTimer();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  friend class ConnectionPoint;
  std::atomic<long> refs_{1};
  Scenario scenario_;
  ConnectionPoint point_;
  HWND timer_window_ = nullptr;
  std::vector<std::pair<std::wstring, std::wstring>> queue_;  // pc file, terminal file
  DWORD started_ = 0;
  std::size_t next_step_ = 0;
  bool running_ = false;
};

// The connection point lives inside the control and keeps it alive while held.
ULONG STDMETHODCALLTYPE ConnectionPoint::AddRef() { return owner_->AddRef(); }
ULONG STDMETHODCALLTYPE ConnectionPoint::Release() { return owner_->Release(); }
HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = static_cast<IConnectionPointContainer*>(owner_);
  owner_->AddRef();
  return S_OK;
}

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* control = new Control();
    const HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

std::wstring ClassKey() {
  wchar_t clsid[64] = {};
  StringFromGUID2(CLSID_Control, clsid, 64);
  return std::wstring(L"CLSID\\") + clsid;
}

bool SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

}  // namespace
}  // namespace batch_terminal_emulator

using namespace batch_terminal_emulator;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_Control)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

// Kept loaded: its type information and window class live for the process.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

HRESULT STDAPICALLTYPE DllRegisterServer() {
  const auto path = common::win32::ModuleFileName(g_module);  // never registered cut short
  if (!path) return SELFREG_E_CLASS;
  const std::wstring key = ClassKey();
  const bool ok = SetValue(key, nullptr, L"OseComm batch terminal control (emulator)") &&
                  SetValue(key + L"\\InprocServer32", nullptr, *path) &&
                  SetValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const std::wstring key = ClassKey();
  RegDeleteKeyW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
  return S_OK;
}

}  // extern "C"
