#pragma once
// The launch contract: what config.ini beside the executable asks of this run.
#include <filesystem>
#include <string>

#include "kestrel/Environment.h"
#include "kestrel/Files.h"

namespace kestrel {

inline constexpr char16_t kExecutableFileName[] = u"Kestrel.exe";
inline constexpr char16_t kDefaultDeviceFolder[] = u"\\Program Files\\ZEMTA_TSD_V2.2\\";

struct LaunchSettings {
  bool config_found = false;  // false: manual mode, nothing runs at start
  LaunchParameters params;    // device_folder is what Edit2 starts with
  CheckBoxes boxes;           // what the window's check boxes start with
  std::u16string database_password = kDefaultDatabasePassword;
};

// Reads config.ini in the executable's folder and logs as it goes. The password is read in
// both modes and never logged. A config.ini that is there but cannot be read throws Failure.
LaunchSettings ReadLaunchSettings(Files& files, const std::filesystem::path& executable, Log& log);

}  // namespace kestrel
