#include "common/win32/com_variant.h"

#include <new>

#include "common/win32/com_bstr.h"

namespace common::win32 {

Variant::Variant(const Variant& o) {
  VariantInit(&v_);
  if (FAILED(VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)))) throw std::bad_alloc();
}

Variant& Variant::operator=(const Variant& o) {
  if (this != &o && FAILED(VariantCopy(&v_, const_cast<VARIANT*>(&o.v_)))) throw std::bad_alloc();
  return *this;
}

Variant Variant::Int(LONG value) {
  Variant v;
  V_VT(&v.v_) = VT_I4;
  V_I4(&v.v_) = value;
  return v;
}

Variant Variant::Double(double value) {
  Variant v;
  V_VT(&v.v_) = VT_R8;
  V_R8(&v.v_) = value;
  return v;
}

Variant Variant::Boolean(bool value) {
  Variant v;
  V_VT(&v.v_) = VT_BOOL;
  V_BOOL(&v.v_) = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Text(std::u16string_view text) {
  Bstr b(text);
  Variant v;
  V_VT(&v.v_) = VT_BSTR;
  V_BSTR(&v.v_) = b.Detach();
  return v;
}

void Variant::MoveTo(VARIANT* target) {
  VariantClear(target);
  *target = v_;  // a bitwise move: the contents now belong to the target
  VariantInit(&v_);
}

}  // namespace common::win32
