#include "terminals/exchange/NumberFormat_win.h"

#include <windows.h>

namespace terminals {

NumberFormat ReadUserNumberFormat() {
  NumberFormat f;
  wchar_t buf[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1) f.decimal = static_cast<char16_t>(buf[0]);
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, 8) > 1) f.thousands = static_cast<char16_t>(buf[0]);
  return f;
}

}  // namespace terminals
