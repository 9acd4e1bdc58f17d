#pragma once
// The communication control for a 64-bit component: the vendor's control is a 32-bit in-process
// control, so a 32-bit helper (ControlHost32.exe) hosts it and this side drives it through a pair
// of pipes. The helper is started for each instance and ended with it; its events reach the
// component's thread through a window of its own while the thread processes messages, as the
// control's own events do in a 32-bit process.
#include <memory>
#include <string>
#include <vector>

#include "terminals/exchange/CommControl.h"

namespace terminals {

// Starts the helper found first in `folders` (each ending in a backslash) and has it create the
// control. Throws Error: the helper is missing or does not start, or the control's own creation
// failure in the helper (not installed, no events), with the texts the 32-bit component gives.
std::unique_ptr<CommControl> CreateHostedOseCommCtl(CommEvents* events, const std::vector<std::u16string>& folders);

// Whether the control's class is registered for 32-bit processes, where the helper would find it.
bool OseCommCtlRegisteredFor32Bit();

}  // namespace terminals
