#pragma once
// Late-bound calls on an automation object through IDispatch, with the names looked up once per
// object. A failed call throws DispatchError with the object's own error description and code.
#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/win32/com_ptr.h"
#include "common/win32/com_variant.h"
#include "kestrel/conversion/AdoRules.h"

namespace kestrel::conversion {

// A failed call: the object's text, and the code that the object reported with it (0 when the
// call failed in IDispatch itself); what the code means is for the caller's rules to say.
class DispatchError : public DatabaseError {
 public:
  DispatchError(std::u16string message, FailureCode code) : DatabaseError(std::move(message)), code_(code) {}
  FailureCode code() const { return code_; }

 private:
  FailureCode code_;
};

class DispObject {
 public:
  DispObject() = default;
  explicit DispObject(common::win32::ComPtr<IDispatch> object) : object_(std::move(object)) {}
  // The object held in a VARIANT of type VT_DISPATCH; throws when it holds none.
  static DispObject From(const common::win32::Variant& value, const wchar_t* what);

  IDispatch* Get() const { return object_.Get(); }
  explicit operator bool() const { return static_cast<bool>(object_); }

  // Arguments in their natural order; an argument of VT_ERROR/DISP_E_PARAMNOTFOUND is omitted.
  common::win32::Variant Call(const wchar_t* name, std::initializer_list<const VARIANT*> args = {});
  common::win32::Variant GetProperty(const wchar_t* name, std::initializer_list<const VARIANT*> args = {});
  void PutProperty(const wchar_t* name, const VARIANT& value);
  void PutRefProperty(const wchar_t* name, IDispatch* value);

 private:
  DISPID Id(const wchar_t* name);
  common::win32::Variant Invoke(const wchar_t* name, WORD flags, std::initializer_list<const VARIANT*> args,
                                const VARIANT* put_value);

  common::win32::ComPtr<IDispatch> object_;
  std::vector<std::pair<std::wstring, DISPID>> ids_;
};

// An omitted optional argument.
VARIANT MissingArgument();

}  // namespace kestrel::conversion
