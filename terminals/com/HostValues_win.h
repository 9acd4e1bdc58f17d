#pragma once
// Host VARIANTs and parameter arrays in the terms of the portable object model.
#include <windows.h>
#include <oaidl.h>

#include "terminals/Value.h"
#include "terminals/ObjectModel.h"

namespace terminals {

// Kinds beyond the portable ones are brought to them by the system's own conversion: smaller
// integers to integers, currency and decimals to doubles, dates to their text; references are
// followed; objects and arrays stay unconvertible.
Value FromVariant(const VARIANT& v);
// Clears the target and stores the value in it.
void ToVariant(const Value& value, VARIANT* target);

// The host's one-dimensional SAFEARRAY of VARIANT during one call.
class SafeArrayParams : public ParamArray {
 public:
  explicit SafeArrayParams(SAFEARRAY* array) : array_(array) {}
  bool Get(std::int32_t index, Value& out) const override;
  bool Put(std::int32_t index, const Value& value) override;
  bool GetText(std::int32_t index, std::u16string& out) const override;

 private:
  bool HoldsVariants() const;
  SAFEARRAY* array_;
};

}  // namespace terminals
