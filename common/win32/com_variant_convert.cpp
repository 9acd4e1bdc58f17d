#include "common/win32/com_variant_convert.h"

#include "common/win32/com_bstr.h"
#include "common/win32/com_variant.h"

namespace common::win32 {

LONG IntegerOfVariant(const VARIANT& v) {
  Variant converted;
  if (FAILED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(&v), 0, VT_I4))) return 0;
  return V_I4(converted.Get());
}

std::u16string TextOfVariant(const VARIANT& v) {
  Variant converted;
  if (FAILED(VariantChangeType(converted.Put(), const_cast<VARIANT*>(&v), 0, VT_BSTR))) return {};
  return FromBstr(V_BSTR(converted.Get()));
}

}  // namespace common::win32
