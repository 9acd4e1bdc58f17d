/*
 * Carries values between the host's VARIANTs and the portable Value, singly or as elements of a
 * call's parameter array. FromVariant lets IntakeOf choose the treatment of each type, and
 * ToVariant goes the other way. SafeArrayParams checks the array's shape before every access and
 * converts elements with these two functions, except in GetText, which copies the text straight
 * out.
 */
#include "terminals/com/HostValues_win.h"

#include <windows.h>

#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"
#include "terminals/WholeNumbers.h"

namespace terminals {

using common::win32::Bstr;
using common::win32::FromBstr;
using common::win32::Variant;

namespace {

// The user's locale shapes the text, so one date can read day first on one machine and month first
// on another. False means the system has no conversion for the value.
bool ChangeTo(const VARIANT& in, VARTYPE type, Variant& out) {
  return SUCCEEDED(VariantChangeTypeEx(out.Put(), const_cast<VARIANT*>(&in), LOCALE_USER_DEFAULT, 0, type));
}

// Hands element `index` of the array to `read` in place, the array locked meanwhile: a copy of the
// element would copy its text once more.
template <class Read>
bool ReadElement(SAFEARRAY* array, std::int32_t index, Read read) {
  if (FAILED(SafeArrayLock(array))) return false;
  // Releases the lock on every way out, also when `read` throws; a lock left behind would keep the
  // host from freeing its array.
  struct Unlock {
    SAFEARRAY* a;
    ~Unlock() { SafeArrayUnlock(a); }
  } unlock{array};
  // Taken as the array's own index with no lower bound added: in an array that starts at 1, index
  // 0 is out of bounds and the read gives false.
  LONG at = index;
  void* element = nullptr;
  if (FAILED(SafeArrayPtrOfIndex(array, &at, &element)) || !element) return false;
  return read(*static_cast<const VARIANT*>(element));
}

}  // namespace

// Follows the portable table of VARIANT rules; only the reading of the contents is done here.
Value FromVariant(const VARIANT& in) {
  const VARTYPE type = V_VT(&in);
  // VariantCopyInd strips VT_BYREF, so the recursion goes one level deep: a reference to a VT_I4
  // of 7 becomes a plain VT_I4 of 7 and takes the integer path.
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
    case Intake::IntegerOrDouble:
      switch (type) {
        case VT_I1: return WholeNumberValue(V_I1(&in));
        case VT_I2: return WholeNumberValue(V_I2(&in));
        case VT_I4: return WholeNumberValue(V_I4(&in));
        case VT_INT: return WholeNumberValue(V_INT(&in));
        // Unsigned types have their own helper, so a VT_UI4 of 4294967295 is read as that number
        // and not as -1.
        case VT_UI1: return UnsignedWholeNumberValue(V_UI1(&in));
        case VT_UI2: return UnsignedWholeNumberValue(V_UI2(&in));
        case VT_UI4: return UnsignedWholeNumberValue(V_UI4(&in));
        case VT_UINT: return UnsignedWholeNumberValue(V_UINT(&in));
        case VT_I8: return WholeNumberValue(V_I8(&in));
        case VT_UI8: return UnsignedWholeNumberValue(V_UI8(&in));
        default: break;
      }
      break;
    // A VT_R4 fills only four bytes of the union; read as V_R8 it would give a wrong number.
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
  // Failed system conversions end here as well, so the caller gets a Value naming the type and not
  // an error.
  return Value::Other(UnconvertibleName(type));
}

void ToVariant(const Value& value, VARIANT* target) {
  Variant v;
  switch (value.Kind()) {
    case ValueKind::Empty:
    // Other has no host form, so it goes back just as Empty does.
    case ValueKind::Other: break;
    case ValueKind::Null: V_VT(v.Get()) = VT_NULL; break;
    case ValueKind::Integer: v = Variant::Int(value.AsInteger()); break;
    case ValueKind::Double: v = Variant::Double(value.AsDouble()); break;
    case ValueKind::Boolean: v = Variant::Boolean(value.AsBoolean()); break;
    case ValueKind::Text: v = Variant::Text(value.AsText()); break;
  }
  // The target is touched last, so an exception while the text is being built leaves it as it was.
  v.MoveTo(target);
}

// ReadElement casts each element to VARIANT and passes a single index, so another element type or
// a second dimension must be refused first.
bool SafeArrayParams::HoldsVariants() const {
  VARTYPE type = VT_EMPTY;
  return array_ && SafeArrayGetDim(array_) == 1 && SUCCEEDED(SafeArrayGetVartype(array_, &type)) &&
         type == VT_VARIANT;
}

bool SafeArrayParams::Get(std::int32_t index, Value& out) const {
  return HoldsVariants() && ReadElement(array_, index, [&](const VARIANT& v) {
           out = FromVariant(v);
           return true;
         });
}

bool SafeArrayParams::GetText(std::int32_t index, std::u16string& out) const {
  return HoldsVariants() && ReadElement(array_, index, [&](const VARIANT& v) {
           // Nothing is converted or dereferenced: a number or a VT_BYREF string gives false here,
           // though Get would read it.
           if (V_VT(&v) != VT_BSTR) return false;
           const BSTR text = V_BSTR(&v);
           // A null BSTR means empty text. SysStringLen uses the stored length, so embedded null
           // characters are kept.
           out.assign(reinterpret_cast<const char16_t*>(text), text ? SysStringLen(text) : 0);
           return true;
         });
}

bool SafeArrayParams::Put(std::int32_t index, const Value& value) {
  if (!HoldsVariants()) return false;
  LONG at = index;
  Variant element;
  ToVariant(value, element.Get());
  // The array receives its own copy, so `element` still owns what it holds.
  return SUCCEEDED(SafeArrayPutElement(array_, &at, element.Get()));
}

}  // namespace terminals
