#include "common/win32/com_safearray.h"

#include <new>

namespace common::win32 {

SafeArray SafeArray::OfVariants(ULONG count, LONG lower_bound) {
  SafeArray a;
  SAFEARRAYBOUND bound{count, lower_bound};
  a.a_ = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (!a.a_) throw std::bad_alloc();
  return a;
}

SafeArray& SafeArray::operator=(SafeArray&& o) noexcept {
  if (this != &o) {
    Reset();
    a_ = std::exchange(o.a_, nullptr);
  }
  return *this;
}

void SafeArray::Reset() {
  if (SAFEARRAY* a = std::exchange(a_, nullptr)) SafeArrayDestroy(a);
}

}  // namespace common::win32
