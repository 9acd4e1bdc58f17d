#pragma once
// The facts of the device test of a Windows-type terminal, observed read-only: files are looked
// for, not loaded, and the service manager is only asked, never told.
#include <string>

#include "terminals/driver/DeviceCheck.h"

namespace terminals::driver {

// `exchange_folder`: where Kestrel.exe should lie, with its trailing backslash.
WindowsTerminalFacts ObserveWindowsTerminal(const std::u16string& exchange_folder);

// Where the exchange server in that folder takes the sync software's rapi.dll from: the system
// folder of the server's bitness (on 64-bit Windows the 32-bit one for the shipped 32-bit server),
// never its own folder. Empty when the system does not tell its folder.
std::u16string RemoteApiFile(const std::u16string& exchange_folder);

// The state of one service as the service manager reports it.
ServiceState ObserveService(const std::u16string& name);

}  // namespace terminals::driver
