#include "kestrel/conversion/Dispatch_win.h"

#include <cstdio>

#include "common/win32/com_bstr.h"

namespace kestrel::conversion {
namespace {

using common::win32::FromBstr;
using common::win32::FromWide;
using common::win32::Variant;

// The error description and code that the object left in EXCEPINFO; its strings are freed here.
std::u16string TakeDescription(EXCEPINFO& info, HRESULT& code) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  code = info.scode;
  std::u16string text = FromBstr(info.bstrDescription);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  info = EXCEPINFO{};
  return text;
}

// The system's own text for a failure code, without its line break.
std::u16string SystemText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text = length ? FromWide(buffer, length) : std::u16string();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  return text;
}

[[noreturn]] void ThrowCallError(const wchar_t* name, HRESULT hr, std::u16string description,
                                 HRESULT code = S_OK) {
  if (description.empty()) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
    description = u"Ошибка вызова " + FromWide(name);
    const std::u16string system = SystemText(hr);
    if (!system.empty()) description += u": " + system;
    description += u" (";
    for (const char* c = hex; *c; ++c) description += static_cast<char16_t>(*c);
    description += u")";
  }
  throw DispatchError(std::move(description), static_cast<FailureCode>(code));
}

}  // namespace

VARIANT MissingArgument() {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_ERROR;
  V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
  return v;
}

DispObject DispObject::From(const Variant& value, const wchar_t* what) {
  const VARIANT* v = value.Get();
  if (V_VT(v) != VT_DISPATCH || !V_DISPATCH(v))
    throw DatabaseError(u"Объект " + FromWide(what) + u" не получен");
  return DispObject(common::win32::ComPtr<IDispatch>(V_DISPATCH(v)));
}

DISPID DispObject::Id(const wchar_t* name) {
  for (const auto& [known, id] : ids_)
    if (known == name) return id;
  if (!object_) ThrowCallError(name, E_POINTER, {});
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  const HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) ThrowCallError(name, hr, {});
  ids_.emplace_back(name, id);
  return id;
}

Variant DispObject::Invoke(const wchar_t* name, WORD flags, std::initializer_list<const VARIANT*> args,
                           const VARIANT* put_value) {
  const DISPID id = Id(name);
  // IDispatch takes the arguments last to first; the values are borrowed, not copied.
  std::vector<VARIANTARG> reversed;
  reversed.reserve(args.size() + 1);
  if (put_value) reversed.push_back(*put_value);
  for (auto it = args.end(); it != args.begin();) reversed.push_back(**--it);
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), put_value ? &put_id : nullptr, static_cast<UINT>(reversed.size()),
                    put_value ? 1u : 0u};
  Variant result;
  EXCEPINFO info{};
  UINT bad_argument = 0;
  const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                     put_value ? nullptr : result.Put(), &info, &bad_argument);
  if (hr == DISP_E_EXCEPTION) {
    HRESULT code = S_OK;
    std::u16string description = TakeDescription(info, code);
    ThrowCallError(name, hr, std::move(description), code);
  }
  if (FAILED(hr)) ThrowCallError(name, hr, {});
  return result;
}

Variant DispObject::Call(const wchar_t* name, std::initializer_list<const VARIANT*> args) {
  return Invoke(name, DISPATCH_METHOD, args, nullptr);
}

Variant DispObject::GetProperty(const wchar_t* name, std::initializer_list<const VARIANT*> args) {
  return Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, nullptr);
}

void DispObject::PutProperty(const wchar_t* name, const VARIANT& value) {
  Invoke(name, DISPATCH_PROPERTYPUT, {}, &value);
}

void DispObject::PutRefProperty(const wchar_t* name, IDispatch* value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = value;  // borrowed for the call
  Invoke(name, DISPATCH_PROPERTYPUTREF, {}, &v);
}

}  // namespace kestrel::conversion
