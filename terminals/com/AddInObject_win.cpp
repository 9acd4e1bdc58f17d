#include "terminals/com/AddInObject_win.h"

#include <optional>
#include <utility>

#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"
#include "terminals/com/HostValues_win.h"

namespace terminals {

using common::win32::Bstr;
using common::win32::FromBstr;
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

AddInObject::AddInObject(ComponentServices& services, std::atomic<long>& objects, std::unique_ptr<MemberTable> members)
    : services_(services), members_(std::move(members)), objects_(objects) {
  ++objects_;
}

AddInObject::~AddInObject() {
  members_.reset();  // the class's rules go first, before the count lets the library go
  ReleaseHostInterfaces();
  --objects_;
}

HRESULT STDMETHODCALLTYPE AddInObject::QueryInterface(REFIID iid, void** out) {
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

ULONG STDMETHODCALLTYPE AddInObject::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG STDMETHODCALLTYPE AddInObject::Release() {
  const long left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE AddInObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return IsEqualIID(iid, IID_ILanguageExtender) || IsEqualIID(iid, IID_IInitDone) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE AddInObject::Init(IDispatch* connection) {
  ReleaseHostInterfaces();
  i1cv7_ = common::win32::ComPtr<IDispatch>(connection);
  if (connection) {
    connection->QueryInterface(IID_IErrorLogStd, iError_.PutVoid());
    connection->QueryInterface(IID_IStatusLine, iStatus_.PutVoid());
    connection->QueryInterface(IID_IAsyncEvent, iEvent_.PutVoid());
    connection->QueryInterface(IID_IExtWndsSupport, iExtWindows_.PutVoid());
  }
  members_->Start();
  if (auto failure = services_.TakeLoadLogFailure()) {
    try {
      HostRouter::CallScope reports_to_this_host(services_.Host(), *this);
      members_->TellLoadFailure(*failure);
    } catch (...) {
      // Telling the host must not fail its call.
    }
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::Done() {
  iStatus_.Reset();
  iExtWindows_.Reset();
  iError_.Reset();
  iEvent_.Reset();
  members_->Stop();
  services_.ReleaseControl();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE AddInObject::GetInfo(SAFEARRAY** info) {
  const FixedAnswer& answer = AnswerTo(FixedCall::GetInfo);
  if (info && *info) {
    Variant version;
    ToVariant(answer.value, version.Get());
    LONG index = 0;
    SafeArrayPutElement(*info, &index, version.Get());  // the host's answer is not examined
  }
  return ToHresult(answer.code);
}

HRESULT STDMETHODCALLTYPE AddInObject::RegisterExtensionAs(BSTR* name) {
  return Guard(name, [&] { *name = Bstr(members_->ExtensionName()).Detach(); });
}

HRESULT STDMETHODCALLTYPE AddInObject::GetNProps(long* count) {
  return Guard(count, [&] { *count = members_->PropertyCount(); });
}

HRESULT STDMETHODCALLTYPE AddInObject::FindProp(BSTR name, long* number) {
  return Find(&MemberTable::FindProperty, name, number);
}

HRESULT STDMETHODCALLTYPE AddInObject::GetPropName(long, long, BSTR* name) {
  return FixedName(FixedCall::GetPropName, name);
}

HRESULT STDMETHODCALLTYPE AddInObject::GetPropVal(long number, VARIANT* value) {
  return Guard(value, [&] {
    Value v;
    const bool ok = members_->GetProperty(number, v);
    ToVariant(v, value);
    return ok ? Code::Ok : Code::False;
  });
}

HRESULT STDMETHODCALLTYPE AddInObject::SetPropVal(long number, VARIANT* value) {
  return Guard(value, [&] { return members_->SetProperty(number, FromVariant(*value)) ? Code::Ok : Code::False; });
}

HRESULT STDMETHODCALLTYPE AddInObject::IsPropReadable(long number, BOOL* readable) {
  return Guard(readable, [&] { *readable = members_->IsReadable(number) ? TRUE : FALSE; });
}

HRESULT STDMETHODCALLTYPE AddInObject::IsPropWritable(long number, BOOL* writable) {
  return Guard(writable, [&] { *writable = members_->IsWritable(number) ? TRUE : FALSE; });
}

HRESULT STDMETHODCALLTYPE AddInObject::GetNMethods(long* count) {
  return Guard(count, [&] { *count = ComMethodCount(*members_); });
}

HRESULT STDMETHODCALLTYPE AddInObject::FindMethod(BSTR name, long* number) {
  return Find(&MemberTable::FindMethod, name, number);
}

HRESULT STDMETHODCALLTYPE AddInObject::GetMethodName(long, long, BSTR* name) {
  return FixedName(FixedCall::GetMethodName, name);
}

HRESULT STDMETHODCALLTYPE AddInObject::GetNParams(long number, long* count) {
  return Guard(count, [&] { *count = members_->ParamCount(number); });
}

HRESULT STDMETHODCALLTYPE AddInObject::GetParamDefValue(long, long, VARIANT* value) {
  return Guard(value, [&] {
    const FixedAnswer& answer = AnswerTo(FixedCall::GetParamDefValue);
    ToVariant(answer.value, value);
    return answer.code;
  });
}

HRESULT STDMETHODCALLTYPE AddInObject::HasRetVal(long, BOOL* has_result) {
  return Guard(has_result, [&] {
    const FixedAnswer& answer = AnswerTo(FixedCall::HasRetVal);
    *has_result = answer.value.AsBoolean() ? TRUE : FALSE;
    return answer.code;
  });
}

HRESULT STDMETHODCALLTYPE AddInObject::CallAsProc(long, SAFEARRAY**) {
  return ToHresult(AnswerTo(FixedCall::CallAsProc).code);
}

HRESULT STDMETHODCALLTYPE AddInObject::CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) {
  return Guard(result, [&] {
    SafeArrayParams host_params(params ? *params : nullptr);
    Value v;
    const bool ok = members_->Call(number, params && *params ? &host_params : nullptr, v);
    ToVariant(v, result);
    return ok ? Code::Ok : Code::False;
  });
}

void AddInObject::ReportError(const std::u16string& source, const std::u16string& description) {
  if (!iError_) return;
  EXCEPINFO info{};
  Bstr bsource(source), bdescription(description);
  info.wCode = 1006;
  info.bstrSource = bsource.Get();
  info.bstrDescription = bdescription.Get();
  info.scode = E_FAIL;
  iError_->AddError(nullptr, &info);  // the answer is not examined; the texts stay ours to free
}

void AddInObject::ExternalEvent(const std::u16string& source, const std::u16string& message,
                                const std::u16string& data) {
  if (!iEvent_) return;
  Bstr s(source), m(message), d(data);
  const HRESULT hr = iEvent_->ExternalEvent(s.Get(), m.Get(), d.Get());
  if (FAILED(hr)) throw Error(ErrorKind::HostRefused, u"Хост отклонил внешнее событие " + message);
}

HRESULT AddInObject::Find(std::int32_t (MemberTable::*find)(const std::u16string&), BSTR name,
                          long* number) {
  return Guard(number, [&] {
    *number = ((*members_).*find)(FromBstr(name));
    return *number >= 0 ? Code::Ok : Code::False;
  });
}

// A name the host asks for by number: an Empty answer is no name at all (a null string).
HRESULT AddInObject::FixedName(FixedCall call, BSTR* name) {
  return Guard(name, [&] {
    const FixedAnswer& answer = AnswerTo(call);
    *name = answer.value.Kind() == ValueKind::Text ? Bstr(answer.value.AsText()).Detach() : nullptr;
    return answer.code;
  });
}

void AddInObject::ReleaseHostInterfaces() {
  iStatus_.Reset();
  iExtWindows_.Reset();
  iError_.Reset();
  iEvent_.Reset();
  i1cv7_.Reset();
}

}  // namespace terminals
