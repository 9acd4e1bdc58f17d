#pragma once
// The load sequence of the library, run on the first call into it: the folders, the exchange
// folder, ComponentName and the log's "config path" line. Nothing in it may keep the component from loading; what goes wrong
// falls back, or waits to be told to the host.
#include <optional>
#include <string>

#include "terminals/exchange/Environment.h"

namespace terminals {

// The steps that ask the system, done by the shell. Each may throw.
class LoadSteps {
 public:
  virtual ~LoadSteps() = default;
  // Folders, number format and code page as the system reports them.
  virtual LoadState Discover() = 0;
  // The long path of the component's own module.
  virtual std::u16string ModulePath() = 0;
  // The exchange folder the installer recorded, as the registry holds it; nothing without one.
  virtual std::optional<std::u16string> InstallerFolder() = 0;
  // What lies at a path.
  virtual FileFacts Facts(const std::u16string& path) = 0;
};

// A failure leaves the portable defaults and the name "Terminals"; a module path that cannot be
// read leaves the folders found and the default name; an exchange folder that cannot be chosen
// is the component's folder.
LoadState LoadStateWithFallbacks(LoadSteps& steps);

// Writes the log's "config path" line and the one saying why that folder. There is no host to tell of a failure yet: its text is
// answered, for the first object the host initialises to hand to the host's error log.
std::optional<std::u16string> WriteConfigPathLine(const Environment& env);

}  // namespace terminals
