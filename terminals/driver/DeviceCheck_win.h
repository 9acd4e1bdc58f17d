#pragma once
// The facts of the device test of a Windows-type terminal, observed read-only: files are looked
// for, not loaded, and the service manager is only asked, never told.
#include <string>

#include "terminals/driver/DeviceCheck.h"

namespace terminals::driver {

// `exchange_folder`: where Kestrel.exe should lie, with its trailing backslash.
WindowsTerminalFacts ObserveWindowsTerminal(const std::u16string& exchange_folder);

// The state of one service as the service manager reports it.
ServiceState ObserveService(const std::u16string& name);

}  // namespace terminals::driver
