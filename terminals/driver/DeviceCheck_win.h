#pragma once
// The facts of the device test of a Windows-type terminal, observed read-only: files are looked
// for, not loaded, and the service manager is only asked, never told.
#include <string>

#include "terminals/driver/DeviceCheck.h"

namespace terminals::driver {

// `component_folder`: the library's folder with its trailing backslash (ComponentFolder).
WindowsTerminalFacts ObserveWindowsTerminal(const std::u16string& component_folder);

// The state of one service as the service manager reports it.
ServiceState ObserveService(const std::u16string& name);

}  // namespace terminals::driver
