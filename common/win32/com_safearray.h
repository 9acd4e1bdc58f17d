#pragma once
// An owned one-dimensional SAFEARRAY of VARIANT, destroyed when the owner goes.
#include <windows.h>
#include <oleauto.h>

#include <utility>

namespace common::win32 {

class SafeArray {
 public:
  SafeArray() = default;
  // count elements of VT_VARIANT from lower bound 0, all empty.
  static SafeArray OfVariants(ULONG count, LONG lower_bound = 0);
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  SafeArray(SafeArray&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
  SafeArray& operator=(SafeArray&& o) noexcept;
  ~SafeArray() { Reset(); }

  SAFEARRAY* Get() const { return a_; }
  SAFEARRAY** Put() {
    Reset();
    return &a_;
  }
  SAFEARRAY* Detach() { return std::exchange(a_, nullptr); }
  void Reset();

 private:
  SAFEARRAY* a_ = nullptr;
};

}  // namespace common::win32
