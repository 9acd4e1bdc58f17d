#pragma once
// The device test of a Windows-type terminal: what an administrator must put right before the
// exchange server can reach the terminal, each problem as one Russian line saying what to do.
// The facts are observed read-only by the Windows side (DeviceCheck_win.h); the rules are here.
#include <string>
#include <vector>

#include "terminals/exchange/ExchangeFolder.h"

namespace terminals::driver {

// The desktop sync software's two services, by their names in the service manager.
inline constexpr char16_t kRemoteApiManagerService[] = u"RapiMgr";
inline constexpr char16_t kConnectionService[] = u"WcesComm";

enum class ServiceState {
  kRunning,
  kStopped,
  kPaused,
  kChanging,  // starting, stopping, pausing or resuming just now
  kMissing,   // not installed
  kUnknown,   // the service manager would not tell
};

// What the computer shows for one exchange folder.
struct WindowsTerminalFacts {
  bool exchange_server_found = false;  // Kestrel.exe in the exchange folder
  bool remote_api_found = false;       // rapi.dll where the exchange server would load it from
  ServiceState remote_api_manager = ServiceState::kUnknown;
  ServiceState connection_service = ServiceState::kUnknown;
};

// One line per problem, in the order they are best put right; one line when all is well. The
// exchange folder names the places a missing Kestrel.exe was looked for.
std::vector<std::u16string> DeviceCheckLines(const ExchangeFolder& exchange, const WindowsTerminalFacts& facts);

// Whether the lines report problems (DeviceCheckLines gives the single all-well line otherwise).
bool DeviceReady(const WindowsTerminalFacts& facts);

}  // namespace terminals::driver
