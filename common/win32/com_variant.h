#pragma once
// An owned VARIANT: initialised empty, cleared when the owner goes.
#include <windows.h>
#include <oleauto.h>

#include <string_view>

namespace common::win32 {

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant& o);
  Variant& operator=(const Variant& o);
  ~Variant() { VariantClear(&v_); }

  static Variant Int(LONG value);
  static Variant Double(double value);
  static Variant Boolean(bool value);
  static Variant Text(std::u16string_view text);

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  // Cleared, for an out parameter.
  VARIANT* Put() {
    VariantClear(&v_);
    return &v_;
  }
  VARTYPE Type() const { return V_VT(&v_); }
  // Hands the contents over; this one is left empty.
  void MoveTo(VARIANT* target);

 private:
  VARIANT v_;
};

}  // namespace common::win32
