#include "terminals/ComponentState.h"

namespace terminals {

ComponentState& Component() {
  static ComponentState state;
  return state;
}

void ResetComponentState() { Component() = ComponentState{}; }

}  // namespace terminals
