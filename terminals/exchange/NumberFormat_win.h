#pragma once
// The user's number format as the system's regional settings give it.
#include "terminals/exchange/NumberFormat.h"

namespace terminals {

NumberFormat ReadUserNumberFormat();

}  // namespace terminals
