#pragma once
// The loaded component on Windows: its environment, built once from the system's ports, with the
// progress window they share and the host port that follows the calling object.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "terminals/ComponentLoad.h"
#include "terminals/HostRouter.h"
#include "terminals/exchange/Environment.h"

namespace terminals {

namespace driver {
class DeviceWork;
struct DescriptionFacts;
}

// The module's full path in its long form, cut at its first NUL; empty when the system cannot
// give it whole.
std::u16string LongModulePath(HMODULE module);
// ComponentFolder, HostFolder, TempFolder, the user's number format and the system's ANSI code
// page, as the system reports them for the module.
LoadState DiscoverLoadState(HMODULE module);

// The load steps of the module on this system, for LoadStateWithFallbacks: the installer's
// exchange folder is read in the registry's 32-bit view, which 32- and 64-bit processes share.
class SystemLoadSteps final : public LoadSteps {
 public:
  explicit SystemLoadSteps(HMODULE module) : module_(module) {}
  LoadState Discover() override { return DiscoverLoadState(module_); }
  std::u16string ModulePath() override { return LongModulePath(module_); }
  std::optional<std::u16string> InstallerFolder() override;
  FileFacts Facts(const std::u16string& path) override;

 private:
  HMODULE module_;
};

class LoadedComponent {
 public:
  explicit LoadedComponent(LoadState load);
  ~LoadedComponent();
  LoadedComponent(const LoadedComponent&) = delete;
  LoadedComponent& operator=(const LoadedComponent&) = delete;

  Environment& Env();
  HostRouter& Host();
  // What the driver class's objects do on devices, on this environment.
  driver::DeviceWork& DriverWork();
  // What the driver class tells of itself: the product's version and the log it writes.
  driver::DescriptionFacts DriverFacts();

  // The log line the load could not write, kept for the first object the host initialises to
  // tell; taken once.
  void KeepLoadLogFailure(std::optional<std::u16string> text) { load_log_failure_ = std::move(text); }
  std::optional<std::u16string> TakeLoadLogFailure() { return std::exchange(load_log_failure_, std::nullopt); }

  // Lets the terminal's control go between members (the host is done with an object).
  void ReleaseControl();
  // The progress window goes when the library may be unloaded; false when another thread owns it.
  bool DestroyProgressWindow();
  // While the library unloads with the window still there.
  void DetachProgressWindow();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::optional<std::u16string> load_log_failure_;
};

}  // namespace terminals
