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

// Opens the link to the terminal, asking the operator whether to try again when none answers.
bool ConnectDevice(Environment& env);

// Copies local_folder + "dbtsd_v2.2.sdf" onto the device as device_folder + "dbtsd_v2.2.sdf".
bool SendDatabase(Environment& env, const std::u16string& local_folder, const std::u16string& device_folder);

// Copies inputs.device_folder + "out.tsd" from the device into ProgramFolder, or runs the
// startOUT.txt handshake.
bool ReceiveDocuments(Environment& env, const JobInputs& inputs);

}  // namespace kestrel
