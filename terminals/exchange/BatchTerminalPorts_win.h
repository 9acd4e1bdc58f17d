#pragma once
// The batch-terminal link of the loaded component with its Windows ports: the control, the
// message wait, the progress window TForm1, message boxes and the settings dialog.
#include "terminals/exchange/ReportReceiver.h"

namespace terminals {

// The one link of the loaded component, made on first use.
BatchTerminalLink& ComponentBatchTerminal();
// Lets the control go between members (the host is done with an object).
void ReleaseBatchTerminalControl();

}  // namespace terminals
