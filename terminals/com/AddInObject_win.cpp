#include "terminals/com/AddInObject_win.h"

#include <optional>
#include <utility>

#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"
#include "terminals/com/HostValues_win.h"

namespace terminals {

using common::win32::Bstr;
using common::win32::Variant;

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

HostObject::HostObject(LoadedComponent& component, std::atomic<long>& objects)
    : component_(component), objects_(objects) {
  ++objects_;
}

HostObject::~HostObject() {
  ReleaseHostInterfaces();
  --objects_;
}

HRESULT STDMETHODCALLTYPE HostObject::QueryInterface(REFIID iid, void** out) {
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

ULONG STDMETHODCALLTYPE HostObject::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG STDMETHODCALLTYPE HostObject::Release() {
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE HostObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_ILanguageExtender) || IsEqualIID(iid, IID_IInitDone) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE HostObject::Init(IDispatch* connection) {
  ReleaseHostInterfaces();
  i1cv7_ = common::win32::ComPtr<IDispatch>(connection);
  if (connection) {
    connection->QueryInterface(IID_IErrorLogStd, iError_.PutVoid());
    connection->QueryInterface(IID_IStatusLine, iStatus_.PutVoid());
    connection->QueryInterface(IID_IAsyncEvent, iEvent_.PutVoid());
    connection->QueryInterface(IID_IExtWndsSupport, iExtWindows_.PutVoid());
  }
  StartRules();
  if (auto failure = component_.TakeLoadLogFailure()) {
    try {
      HostRouter::CallScope reports_to_this_host(component_.Host(), *this);
      TellLoadFailure(*failure);
    } catch (...) {
      // Telling the host must not fail its call.
    }
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostObject::Done() {
  iStatus_.Reset();
  iExtWindows_.Reset();
  iError_.Reset();
  iEvent_.Reset();
  StopRules();
  component_.ReleaseControl();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostObject::GetInfo(SAFEARRAY** info) {
  const FixedAnswer& answer = AnswerTo(FixedCall::GetInfo);
  if (info && *info) {
    Variant version;
    ToVariant(answer.value, version.Get());
    LONG index = 0;
    SafeArrayPutElement(*info, &index, version.Get());  // the host's answer is not examined
  }
  return ToHresult(answer.code);
}

HRESULT STDMETHODCALLTYPE HostObject::GetPropName(long, long, BSTR* name) {
  return FixedName(FixedCall::GetPropName, name);
}

HRESULT STDMETHODCALLTYPE HostObject::GetMethodName(long, long, BSTR* name) {
  return FixedName(FixedCall::GetMethodName, name);
}

HRESULT STDMETHODCALLTYPE HostObject::GetParamDefValue(long, long, VARIANT* value) {
  return Guard(value, [&] {
    const FixedAnswer& answer = AnswerTo(FixedCall::GetParamDefValue);
    ToVariant(answer.value, value);
    return answer.code;
  });
}

HRESULT STDMETHODCALLTYPE HostObject::HasRetVal(long, BOOL* has_result) {
  return Guard(has_result, [&] {
    const FixedAnswer& answer = AnswerTo(FixedCall::HasRetVal);
    *has_result = answer.value.AsBoolean() ? TRUE : FALSE;
    return answer.code;
  });
}

HRESULT STDMETHODCALLTYPE HostObject::CallAsProc(long, SAFEARRAY**) {
  return ToHresult(AnswerTo(FixedCall::CallAsProc).code);
}

void HostObject::ReportError(const std::u16string& source, const std::u16string& description) {
  if (!iError_) return;
  EXCEPINFO info{};
  Bstr bsource(source), bdescription(description);
  info.wCode = 1006;
  info.bstrSource = bsource.Get();
  info.bstrDescription = bdescription.Get();
  info.scode = E_FAIL;
  iError_->AddError(nullptr, &info);  // the answer is not examined; the texts stay ours to free
}

void HostObject::ExternalEvent(const std::u16string& source, const std::u16string& message,
                               const std::u16string& data) {
  if (!iEvent_) return;
  Bstr s(source), m(message), d(data);
  const HRESULT hr = iEvent_->ExternalEvent(s.Get(), m.Get(), d.Get());
  if (FAILED(hr)) throw Error(ErrorKind::HostRefused, u"Хост отклонил внешнее событие " + message);
}

// A name the host asks for by number: an Empty answer is no name at all (a null string).
HRESULT HostObject::FixedName(FixedCall call, BSTR* name) {
  return Guard(name, [&] {
    const FixedAnswer& answer = AnswerTo(call);
    *name = answer.value.Kind() == ValueKind::Text ? Bstr(answer.value.AsText()).Detach() : nullptr;
    return answer.code;
  });
}

void HostObject::ReleaseHostInterfaces() {
  iStatus_.Reset();
  iExtWindows_.Reset();
  iError_.Reset();
  iEvent_.Reset();
  i1cv7_.Reset();
}

}  // namespace terminals
