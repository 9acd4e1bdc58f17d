#pragma once
// What the loaded component lends each object of either class, whatever the host's technology.
#include <optional>
#include <string>

#include "terminals/HostRouter.h"

namespace terminals {

class ComponentServices {
 public:
  virtual ~ComponentServices() = default;
  // The host port the members report to; it follows the object whose call runs.
  virtual HostRouter& Host() = 0;
  // The log line the load could not write; taken once.
  virtual std::optional<std::u16string> TakeLoadLogFailure() = 0;
  // Lets the terminal's control go between members (the host is done with an object).
  virtual void ReleaseControl() = 0;
};

}  // namespace terminals
