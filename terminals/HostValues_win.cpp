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

}  // namespace

// Follows the portable table of VARIANT rules; only the reading of the contents is done here.
Value FromVariant(const VARIANT& in) {
  const VARTYPE type = V_VT(&in);
  if (type & VT_BYREF) {
    Variant direct;
    if (FAILED(VariantCopyInd(direct.Get(), const_cast<VARIANT*>(&in)))) return Value::Other(UnconvertibleName(type));
    return FromVariant(*direct.Get());
  }
  Variant changed;
  switch (IntakeOf(type)) {
    case Intake::Empty: return Value();
    case Intake::Null: return Value::Null();
    case Intake::Integer:
    case Intake::IntegerOrDouble: {
      long long whole = 0;
      switch (type) {
        case VT_I1: whole = V_I1(&in); break;
        case VT_I2: whole = V_I2(&in); break;
        case VT_I4: whole = V_I4(&in); break;
        case VT_INT: whole = V_INT(&in); break;
        case VT_UI1: whole = V_UI1(&in); break;
        case VT_UI2: whole = V_UI2(&in); break;
        case VT_UI4: whole = V_UI4(&in); break;
        case VT_UINT: whole = V_UINT(&in); break;
        case VT_I8: whole = V_I8(&in); break;
        case VT_UI8:
          if (V_UI8(&in) > static_cast<ULONGLONG>(LLONG_MAX)) return Value::Double(static_cast<double>(V_UI8(&in)));
          whole = static_cast<long long>(V_UI8(&in));
          break;
        default: return Value::Other(UnconvertibleName(type));
      }
      if (whole >= INT_MIN && whole <= INT_MAX) return Value::Integer(static_cast<std::int32_t>(whole));
      return Value::Double(static_cast<double>(whole));
    }
    case Intake::Double: return Value::Double(type == VT_R4 ? V_R4(&in) : V_R8(&in));
    case Intake::SystemDouble:
      if (ChangeTo(in, VT_R8, changed)) return Value::Double(V_R8(changed.Get()));
      break;
    case Intake::Boolean: return Value::Boolean(V_BOOL(&in) != VARIANT_FALSE);
    case Intake::Text: return Value::Text(FromBstr(V_BSTR(&in)));
    case Intake::SystemText:
      if (ChangeTo(in, VT_BSTR, changed)) return Value::Text(FromBstr(V_BSTR(changed.Get())));
      break;
    case Intake::Unconvertible: break;
  }
  return Value::Other(UnconvertibleName(type));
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
