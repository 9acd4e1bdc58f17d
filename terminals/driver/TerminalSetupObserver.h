#pragma once
// The port through which the device test looks at a Windows-type terminal's setup on this
// computer: read-only, it changes nothing. The shell binds it to the system; tests script it.
#include <string>

#include "terminals/driver/DeviceCheck.h"

namespace terminals::driver {

class TerminalSetupObserver {
 public:
  virtual ~TerminalSetupObserver() = default;
  // `exchange_folder` ends with a backslash.
  virtual WindowsTerminalFacts Observe(const std::u16string& exchange_folder) = 0;
};

}  // namespace terminals::driver
