#include "terminals/ComponentLoad.h"

#include <utility>

#include "terminals/Error.h"

namespace terminals {

std::optional<std::u16string> LoadOutcome::TakeLogFailure() { return std::exchange(log_failure_, std::nullopt); }

LoadOutcome LoadComponent(LoadSteps& steps) {
  LoadOutcome outcome;
  try {
    const std::u16string folder = steps.FixFolders();
    try {
      steps.WriteLog(u"config path - " + folder);
    } catch (const Error& e) {
      outcome.log_failure_ = e.Text();
    } catch (...) {
      // Out of memory for one log line: the load itself goes on.
    }
    steps.ResetReportState();
    outcome.component_name = ComponentNameFromPath(steps.ModulePath());
  } catch (...) {
    // The name keeps its default; the component works on with what was fixed.
  }
  return outcome;
}

}  // namespace terminals
