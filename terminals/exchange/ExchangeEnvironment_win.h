#pragma once
// The exchange members' surroundings on Windows: the component log, files, the shell's "open"
// verb, the process list, sleeping, and the document list window.
#include "terminals/exchange/ExchangeEnvironment.h"

namespace terminals {

// The one environment of the loaded component; it lives until the library is unloaded.
ExchangeEnvironment& WindowsExchangeEnvironment();

}  // namespace terminals
