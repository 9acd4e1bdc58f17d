#pragma once
// The launch contract: what config.ini beside the executable asks of this run.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// What the command line asks: `/manual` opens the window with no job; `/job "file"` names the job
// file of a run that the component started. Words it does not know are kept for the log.
struct CommandLine {
  bool manual = false;
  std::optional<std::u16string> job_file;  // empty text when /job came without a file
  std::vector<std::u16string> unknown;
};
CommandLine ParseCommandLine(const std::vector<std::u16string>& arguments);

// Reads config.ini in the executable's folder and logs as it goes; a job file, when named, is read
// over it key by key, and the run is then automated even without a config.ini, its starter holding
// the exchange folder's lock. The password is read in both modes and never logged. A config.ini
// that is there but cannot be read, and a job file that is missing, unreadable or not one of
// ours, throw Failure.
LaunchSettings ReadLaunchSettings(Files& files, const std::filesystem::path& executable, Log& log,
                                  const std::optional<std::u16string>& job_file = std::nullopt);

}  // namespace kestrel
