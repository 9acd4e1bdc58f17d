#include "terminals/HostValues_win.h"

#include <windows.h>

#include <climits>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"

namespace terminals {

using common::win32::Bstr;
using common::win32::FromBstr;
using common::win32::Variant;

NumberFormat ReadUserNumberFormat() {
  NumberFormat f;
  wchar_t buf[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1) f.decimal = static_cast<char16_t>(buf[0]);
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, 8) > 1) f.thousands = static_cast<char16_t>(buf[0]);
  return f;
}

namespace {

bool ChangeTo(const VARIANT& in, VARTYPE type, Variant& out) {
  return SUCCEEDED(VariantChangeTypeEx(out.Put(), const_cast<VARIANT*>(&in), LOCALE_USER_DEFAULT, 0, type));
}

Value Unconvertible(VARTYPE type) {
  if (type & VT_ARRAY) return Value::Other(u"Массив");
  switch (type) {
    case VT_DISPATCH:
    case VT_UNKNOWN: return Value::Other(u"Объект");
    case VT_ERROR: return Value::Other(u"Ошибка");
    default: return Value::Other(u"Тип " + common::ToU16(static_cast<long long>(type)));
  }
}

}  // namespace

Value FromVariant(const VARIANT& in) {
  if (V_VT(&in) & VT_BYREF) {
    Variant direct;
    if (FAILED(VariantCopyInd(direct.Get(), const_cast<VARIANT*>(&in)))) return Unconvertible(V_VT(&in));
    return FromVariant(*direct.Get());
  }
  switch (V_VT(&in)) {
    case VT_EMPTY: return Value();
    case VT_NULL: return Value::Null();
    case VT_I4: return Value::Integer(V_I4(&in));
    case VT_INT: return Value::Integer(V_INT(&in));
    case VT_I2: return Value::Integer(V_I2(&in));
    case VT_I1: return Value::Integer(V_I1(&in));
    case VT_UI1: return Value::Integer(V_UI1(&in));
    case VT_UI2: return Value::Integer(V_UI2(&in));
    case VT_UI4:
      return V_UI4(&in) <= INT_MAX ? Value::Integer(static_cast<std::int32_t>(V_UI4(&in))) : Value::Double(V_UI4(&in));
    case VT_UINT:
      return V_UINT(&in) <= INT_MAX ? Value::Integer(static_cast<std::int32_t>(V_UINT(&in))) : Value::Double(V_UINT(&in));
    case VT_I8:
      return V_I8(&in) >= INT_MIN && V_I8(&in) <= INT_MAX ? Value::Integer(static_cast<std::int32_t>(V_I8(&in)))
                                                           : Value::Double(static_cast<double>(V_I8(&in)));
    case VT_UI8:
      return V_UI8(&in) <= INT_MAX ? Value::Integer(static_cast<std::int32_t>(V_UI8(&in)))
                                   : Value::Double(static_cast<double>(V_UI8(&in)));
    case VT_R8: return Value::Double(V_R8(&in));
    case VT_R4: return Value::Double(V_R4(&in));
    case VT_BOOL: return Value::Boolean(V_BOOL(&in) != VARIANT_FALSE);
    case VT_BSTR: return Value::Text(FromBstr(V_BSTR(&in)));
    case VT_CY:
    case VT_DECIMAL: {
      Variant d;
      if (ChangeTo(in, VT_R8, d)) return Value::Double(V_R8(d.Get()));
      break;
    }
    case VT_DATE: {
      Variant text;
      if (ChangeTo(in, VT_BSTR, text)) return Value::Text(FromBstr(V_BSTR(text.Get())));
      break;
    }
    default: break;
  }
  return Unconvertible(V_VT(&in));
}

void ToVariant(const Value& value, VARIANT* target) {
  Variant v;
  switch (value.Kind()) {
    case ValueKind::Empty:
    case ValueKind::Other: break;
    case ValueKind::Null: V_VT(v.Get()) = VT_NULL; break;
    case ValueKind::Integer: v = Variant::Int(value.AsInteger()); break;
    case ValueKind::Double: v = Variant::Double(value.AsDouble()); break;
    case ValueKind::Boolean: v = Variant::Boolean(value.AsBoolean()); break;
    case ValueKind::Text: v = Variant::Text(value.AsText()); break;
  }
  v.MoveTo(target);
}

bool SafeArrayParams::HoldsVariants() const {
  VARTYPE type = VT_EMPTY;
  return array_ && SafeArrayGetDim(array_) == 1 && SUCCEEDED(SafeArrayGetVartype(array_, &type)) &&
         type == VT_VARIANT;
}

bool SafeArrayParams::Get(std::int32_t index, Value& out) const {
  if (!HoldsVariants()) return false;
  // Read in place: a copy of the element would copy its text once more.
  if (FAILED(SafeArrayLock(array_))) return false;
  struct Unlock {
    SAFEARRAY* a;
    ~Unlock() { SafeArrayUnlock(a); }
  } unlock{array_};
  LONG at = index;
  void* element = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(array_, &at, &element)) || !element) return false;
  out = FromVariant(*static_cast<const VARIANT*>(element));
  return true;
}

bool SafeArrayParams::GetText(std::int32_t index, std::u16string& out) const {
  if (!HoldsVariants() || FAILED(SafeArrayLock(array_))) return false;
  struct Unlock {
    SAFEARRAY* a;
    ~Unlock() { SafeArrayUnlock(a); }
  } unlock{array_};
  LONG at = index;
  void* element = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(array_, &at, &element)) || !element) return false;
  const VARIANT& v = *static_cast<const VARIANT*>(element);
  if (V_VT(&v) != VT_BSTR) return false;
  const BSTR text = V_BSTR(&v);
  out.assign(reinterpret_cast<const char16_t*>(text), text ? SysStringLen(text) : 0);
  return true;
}

bool SafeArrayParams::Put(std::int32_t index, const Value& value) {
  if (!HoldsVariants()) return false;
  LONG at = index;
  Variant element;
  ToVariant(value, element.Get());
  return SUCCEEDED(SafeArrayPutElement(array_, &at, element.Get()));
}

}  // namespace terminals
