#pragma once
// Arguments and results of late-bound calls, read through the system's own conversion (no locale
// flags): what does not convert reads as 0 or as empty text.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace common::win32 {

LONG IntegerOfVariant(const VARIANT& v);
std::u16string TextOfVariant(const VARIANT& v);

}  // namespace common::win32
