#include "terminals/ComponentLoad.h"

#include "terminals/ClassNames.h"

namespace terminals {

LoadState LoadStateWithFallbacks(LoadSteps& steps) {
  LoadState load;
  try {
    load = steps.Discover();
  } catch (...) {
    return LoadState{};
  }
  try {
    load.component_name = ComponentNameFromPath(steps.ModulePath());
  } catch (...) {
    load.component_name = kDefaultComponentName;
  }
  try {
    load.exchange = ChooseExchangeFolder(load.component_folder, steps.InstallerFolder(),
                                         [&steps](const std::u16string& path) { return steps.Facts(path); });
  } catch (...) {
    load.exchange = ModuleExchangeFolder(load.component_folder);
  }
  return load;
}

std::optional<std::u16string> WriteConfigPathLine(const Environment& env) {
  try {
    // Told once, at load: afterwards a line that cannot be written is lost without a word.
    if (!env.WriteDriverLog(u"config path - " + env.ExchangeFolderPath())) return env.LogUnwritableText();
    env.WriteDriverLog(ExchangeFolderLogLine(env.Exchange()));
    return std::nullopt;
  } catch (...) {
    // Out of memory for one log line: the load itself goes on.
    return std::nullopt;
  }
}

}  // namespace terminals
