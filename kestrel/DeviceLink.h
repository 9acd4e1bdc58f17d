#pragma once
// The device link: connecting to the terminal, pushing the terminal database onto it and pulling
// its documents file back.
#include <cstdint>
#include <string>

#include "kestrel/Environment.h"
#include "kestrel/RemoteApi.h"

namespace kestrel {

inline constexpr std::uint32_t kConnectWaitMs = 5000;
inline constexpr std::uint32_t kPushBlockSize = 100000;
inline constexpr std::uint32_t kPullBlockSize = 10000;
inline constexpr std::uint32_t kMarkerPollMs = 50;

// Copies local_folder + "dbtsd_v2.2.sdf" onto the device as device_folder + "dbtsd_v2.2.sdf".
bool SendDatabase(Environment& env, const std::u16string& local_folder, const std::u16string& device_folder);

// Copies Edit2 + "out.tsd" from the device into ProgramFolder, or runs the startOUT.txt handshake.
bool ReceiveDocuments(Environment& env);

// The same operations over a given link; the two above use the system's.
bool ConnectDevice(Environment& env, const DeviceLink& link);
bool SendDatabase(Environment& env, const DeviceLink& link, const std::u16string& local_folder,
                  const std::u16string& device_folder);
bool ReceiveDocuments(Environment& env, const DeviceLink& link);

// The system's link. The Windows shell installs the one bound to rapi.dll; until then (and in
// builds without it) the remote API refuses every start, as on a PC without the sync software.
DeviceLink SystemDeviceLink();
void InstallSystemDeviceLink(RemoteApi* api, LinkWaits* waits);

}  // namespace kestrel
