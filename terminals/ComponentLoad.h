#pragma once
// The load sequence of the library, run on the first call into it: the folders, the log's
// "config path" line, the report state and ComponentName. Nothing in it may keep the component
// from loading; what goes wrong falls back or waits to be told.
#include <optional>
#include <string>
#include <string_view>

#include "terminals/Registration.h"

namespace terminals {

// The steps that touch the system, done by the shell. Each may throw.
class LoadSteps {
 public:
  virtual ~LoadSteps() = default;
  // Fixes ComponentFolder, HostFolder and TempFolder; answers ComponentFolder.
  virtual std::u16string FixFolders() = 0;
  virtual void WriteLog(std::u16string_view message) = 0;
  virtual void ResetReportState() = 0;
  // The long path of the component's own module.
  virtual std::u16string ModulePath() = 0;
};

class LoadOutcome {
 public:
  std::u16string component_name = kDefaultComponentName;
  // A log line the load could not write. There is no host to tell yet: the first object the host
  // initialises hands it to the host's error log, once.
  std::optional<std::u16string> TakeLogFailure();

 private:
  friend LoadOutcome LoadComponent(LoadSteps& steps);
  std::optional<std::u16string> log_failure_;
};

// A failure before ComponentName is known leaves the default name "Terminals".
LoadOutcome LoadComponent(LoadSteps& steps);

}  // namespace terminals
