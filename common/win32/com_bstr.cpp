#include "common/win32/com_bstr.h"

#include <new>

namespace common::win32 {

std::u16string FromBstr(BSTR b) { return b ? FromWide(b, SysStringLen(b)) : std::u16string(); }

Bstr::Bstr(std::u16string_view text)
    : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {
  if (!b_) throw std::bad_alloc();
}

Bstr& Bstr::operator=(Bstr&& o) noexcept {
  if (this != &o) {
    Reset();
    b_ = std::exchange(o.b_, nullptr);
  }
  return *this;
}

void Bstr::Reset() {
  if (BSTR b = std::exchange(b_, nullptr)) SysFreeString(b);
}

}  // namespace common::win32
