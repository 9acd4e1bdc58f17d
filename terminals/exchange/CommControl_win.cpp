#include "terminals/exchange/CommControl_win.h"

#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "common/win32/com_variant_convert.h"
#include "common/win32/window_text.h"
#include "terminals/exchange/CommControlFailures.h"
#include "terminals/exchange/Error.h"

namespace terminals {

const CLSID CLSID_OseCommCtl = {0x79025617, 0x3F93, 0x4671, {0xAC, 0xB6, 0x27, 0xB2, 0x4B, 0x7E, 0xF2, 0xEA}};
const IID IID_IOseCommCtl = {0x1124101A, 0x77CD, 0x4B05, {0xB2, 0xA4, 0x62, 0x02, 0xED, 0xFC, 0x5C, 0x02}};
const IID DIID_IOseCommCtlEvents = {0xC09319DB, 0x6CA5, 0x4B1B, {0xBF, 0xC2, 0x14, 0x01, 0x00, 0x58, 0x7D, 0x9C}};

namespace {

using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::FromBstr;
using common::win32::IntegerOfVariant;
using common::win32::TextOfVariant;
using common::win32::Variant;

// The portable codes are the system's.
static_assert(static_cast<std::uint32_t>(REGDB_E_CLASSNOTREG) == kClassNotRegistered);
static_assert(static_cast<std::uint32_t>(REGDB_E_READREGDB) == kRegistryUnreadable);
static_assert(static_cast<std::uint32_t>(CO_E_DLLNOTFOUND) == kServerDllNotFound);
static_assert(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)) == kModuleNotFound);
static_assert(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) == kFileNotFound);

std::uint32_t Code(HRESULT hr) { return static_cast<std::uint32_t>(hr); }

// The properties keep fixed dispatch numbers; methods and events are looked up by name.
constexpr DISPID kDispComport = 1;
constexpr DISPID kDispBaudrate = 2;
constexpr DISPID kDispIrDADevice = 3;

Variant Typed(VARTYPE type, LONG value) {
  Variant v = Variant::Int(value);
  VARIANT* raw = v.Get();
  switch (type) {
    case VT_I2: V_VT(raw) = VT_I2; V_I2(raw) = static_cast<SHORT>(value); break;
    case VT_UI1: V_VT(raw) = VT_UI1; V_UI1(raw) = static_cast<BYTE>(value); break;
    default: break;
  }
  return v;
}

// Receives the control's events and hands them to the component on its own thread.
class EventSink final : public IDispatch {
 public:
  EventSink(CommEvents* events, DISPID progress, DISPID status)
      : events_(events), progress_(progress), status_(status) {}

  void Detach() { events_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, DIID_IOseCommCtlEvents))
      return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return count ? S_OK : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (!events_ || !params) return S_OK;
    // Arguments arrive last first: rgvarg[0] is the event's last parameter.
    const UINT n = params->cArgs;
    try {
      if (id == progress_ && n >= 1) {
        events_->OnProgress(static_cast<std::int16_t>(IntegerOfVariant(params->rgvarg[0])));
      } else if (id == status_ && n >= 2) {
        events_->OnStatusInformation(static_cast<std::int16_t>(IntegerOfVariant(params->rgvarg[1])),
                                     TextOfVariant(params->rgvarg[0]));
      }
    } catch (...) {
      // A failure of the component (its log) must not unwind into the control.
    }
    return S_OK;
  }

 private:
  ~EventSink() = default;
  std::atomic<long> refs_{1};
  CommEvents* events_;
  DISPID progress_, status_;
};

// The type information of the control's event interface: through the class information the
// control offers, or through the type library of its own interface.
ComPtr<ITypeInfo> EventTypeInfo(IDispatch* control) {
  ComPtr<IProvideClassInfo> provide;
  control->QueryInterface(IID_IProvideClassInfo, provide.PutVoid());
  if (provide) {
    ComPtr<ITypeInfo> coclass;
    if (SUCCEEDED(provide->GetClassInfo(coclass.Put())) && coclass) {
      TYPEATTR* attr = nullptr;
      WORD impl_count = 0;
      if (SUCCEEDED(coclass->GetTypeAttr(&attr)) && attr) {
        impl_count = attr->cImplTypes;
        coclass->ReleaseTypeAttr(attr);
      }
      for (UINT k = 0; k < impl_count; ++k) {
        INT flags = 0;
        HREFTYPE ref = 0;
        if (FAILED(coclass->GetImplTypeFlags(k, &flags)) || !(flags & IMPLTYPEFLAG_FSOURCE)) continue;
        if (FAILED(coclass->GetRefTypeOfImplType(k, &ref))) continue;
        ComPtr<ITypeInfo> events;
        if (FAILED(coclass->GetRefTypeInfo(ref, events.Put())) || !events) continue;
        TYPEATTR* events_attr = nullptr;
        bool ours = false;
        if (SUCCEEDED(events->GetTypeAttr(&events_attr)) && events_attr) {
          ours = IsEqualIID(events_attr->guid, DIID_IOseCommCtlEvents);
          events->ReleaseTypeAttr(events_attr);
        }
        if (ours) return events;
      }
    }
  }
  ComPtr<ITypeInfo> own;
  if (SUCCEEDED(control->GetTypeInfo(0, LOCALE_USER_DEFAULT, own.Put())) && own) {
    ComPtr<ITypeLib> library;
    UINT index = 0;
    if (SUCCEEDED(own->GetContainingTypeLib(library.Put(), &index)) && library) {
      ComPtr<ITypeInfo> events;
      if (SUCCEEDED(library->GetTypeInfoOfGuid(DIID_IOseCommCtlEvents, events.Put()))) return events;
    }
  }
  return {};
}

DISPID MemberId(ITypeInfo* info, const wchar_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  MEMBERID id = MEMBERID_NIL;
  if (FAILED(info->GetIDsOfNames(names, 1, &id))) return MEMBERID_NIL;
  return id;
}

class OseCommCtl final : public CommControl {
 public:
  OseCommCtl(CommEvents* events, bool in_process_only) {
    const DWORD context = in_process_only ? CLSCTX_INPROC_SERVER : CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
    HRESULT hr = CoCreateInstance(CLSID_OseCommCtl, nullptr, context, IID_IDispatch, control_.PutVoid());
    if (FAILED(hr) || !control_) throw CreationFailure(Code(hr));
    if (events) Connect(events);
  }

  ~OseCommCtl() override {
    if (sink_) sink_->Detach();
    if (point_) point_->Unadvise(cookie_);  // the control's answer changes nothing here
  }

  void SetComport(std::int16_t port) override { Put(kDispComport, L"Comport", Typed(VT_I2, port)); }
  void SetBaudrate(std::int32_t baud) override { Put(kDispBaudrate, L"Baudrate", Typed(VT_I4, baud)); }
  void SetIrDADevice(std::int32_t device) override { Put(kDispIrDADevice, L"IrDADevice", Typed(VT_I4, device)); }
  void ClearProtocolOptionsList() override { Call(L"ClearProtocolOptionsList", {}); }
  std::int16_t AddReceiveFileFromTerminal(const std::u16string& pc_file, std::int32_t down_type,
                                          const std::u16string& terminal_file, std::int16_t terminal_drive,
                                          std::uint8_t cont_on_not_avail) override {
    std::vector<Variant> args;
    args.push_back(Variant::Text(pc_file));
    args.push_back(Typed(VT_I4, down_type));
    args.push_back(Variant::Text(terminal_file));
    args.push_back(Typed(VT_I2, terminal_drive));
    args.push_back(Typed(VT_UI1, cont_on_not_avail));
    return Short(Call(L"AddReceiveFileFromTerminal", std::move(args)));
  }
  std::int16_t StartProtocol(std::int32_t comm_type, std::int16_t times_count) override {
    std::vector<Variant> args;
    args.push_back(Typed(VT_I4, comm_type));
    args.push_back(Typed(VT_I2, times_count));
    return Short(Call(L"StartProtocol", std::move(args)));
  }
  std::int16_t AddGetTerminalTimeDate(std::int32_t fmt_time_date) override {
    std::vector<Variant> args;
    args.push_back(Typed(VT_I4, fmt_time_date));
    return Short(Call(L"AddGetTerminalTimeDate", std::move(args)));
  }
  void StopProtocol() override { Call(L"StopProtocol", {}); }

 private:
  static std::int16_t Short(const Variant& v) { return static_cast<std::int16_t>(IntegerOfVariant(*v.Get())); }

  void Connect(CommEvents* events) {
    const ComPtr<ITypeInfo> info = EventTypeInfo(control_.Get());
    if (!info) throw NoEventDescription();
    const DISPID progress = MemberId(info.Get(), L"OnProgress");
    const DISPID status = MemberId(info.Get(), L"OnStatusInformation");
    if (progress == MEMBERID_NIL || status == MEMBERID_NIL) throw NoProgressOrStatusEvents();
    ComPtr<IConnectionPointContainer> container;
    control_->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
    HRESULT hr = container ? container->FindConnectionPoint(DIID_IOseCommCtlEvents, point_.Put()) : E_NOINTERFACE;
    if (FAILED(hr) || !point_) throw EventConnectionFailure(Code(hr));
    sink_ = ComPtr<EventSink>::Adopt(new EventSink(events, progress, status));
    hr = point_->Advise(sink_.Get(), &cookie_);
    if (FAILED(hr)) {
      point_.Reset();
      throw EventConnectionFailure(Code(hr));
    }
  }

  DISPID Id(const wchar_t* name) {
    for (const auto& [known, id] : ids_)
      if (known == name) return id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = control_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) throw MissingMethod(common::win32::FromWide(name), Code(hr));
    ids_.emplace_back(name, id);
    return id;
  }

  Variant Invoke(DISPID id, const wchar_t* name, WORD flags, std::vector<Variant> args) {
    // DISPPARAMS carries the arguments last first.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->Get());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID named = DISPID_PROPERTYPUT;
    if (flags == DISPATCH_PROPERTYPUT) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO info{};
    UINT bad_arg = 0;
    const HRESULT hr = control_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                        flags == DISPATCH_PROPERTYPUT ? nullptr : result.Put(), &info, &bad_arg);
    if (FAILED(hr)) {
      if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
      std::u16string text = FromBstr(info.bstrDescription);
      SysFreeString(info.bstrDescription);
      SysFreeString(info.bstrSource);
      SysFreeString(info.bstrHelpFile);
      throw CallFailure(common::win32::FromWide(name), text, Code(hr));
    }
    return result;
  }

  Variant Call(const wchar_t* name, std::vector<Variant> args) {
    return Invoke(Id(name), name, DISPATCH_METHOD, std::move(args));
  }
  void Put(DISPID id, const wchar_t* name, Variant value) {
    std::vector<Variant> args;
    args.push_back(std::move(value));
    Invoke(id, name, DISPATCH_PROPERTYPUT, std::move(args));
  }

  ComPtr<IDispatch> control_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  ComPtr<EventSink> sink_;
  std::vector<std::pair<std::wstring, DISPID>> ids_;
};

}  // namespace

std::unique_ptr<CommControl> CreateOseCommCtl(CommEvents* events, bool in_process_only) {
  return std::make_unique<OseCommCtl>(events, in_process_only);
}

}  // namespace terminals
