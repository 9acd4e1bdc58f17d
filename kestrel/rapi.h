#pragma once
#include <string>

#include "kestrel/Environment.h"

namespace kestrel {

// Copies local_folder + "dbtsd_v2.2.sdf" onto the device as device_folder + "dbtsd_v2.2.sdf".
bool SendDatabase(Environment& env, const std::u16string& local_folder, const std::u16string& device_folder);

// Copies Edit2 + "out.tsd" from the device into ProgramFolder, or runs the startOUT.txt handshake.
bool ReceiveDocuments(Environment& env);

}  // namespace kestrel
