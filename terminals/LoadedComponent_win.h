#pragma once
// The loaded component on Windows: its environment, built once from the system's ports, with the
// progress window they share and the host port that follows the calling object; the member tables
// of both classes are made over it for either host technology.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminals/ClassNames.h"
#include "terminals/ComponentLoad.h"
#include "terminals/ComponentServices.h"
#include "terminals/HostRouter.h"
#include "terminals/MemberTable.h"
#include "terminals/exchange/Environment.h"

namespace terminals {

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

class LoadedComponent final : public ComponentServices {
 public:
  explicit LoadedComponent(LoadState load);
  ~LoadedComponent() override;
  LoadedComponent(const LoadedComponent&) = delete;
  LoadedComponent& operator=(const LoadedComponent&) = delete;

  Environment& Env();
  HostRouter& Host() override;
  // The member table of one object of class `c`, known by `base_name` (the driver by it with the
  // driver's suffix).
  std::unique_ptr<MemberTable> Members(ObjectClass c, std::u16string_view base_name);

  // The log line the load could not write, kept for the first object the host initialises to
  // tell; taken once.
  void KeepLoadLogFailure(std::optional<std::u16string> text) { load_log_failure_ = std::move(text); }
  std::optional<std::u16string> TakeLoadLogFailure() override {
    return std::exchange(load_log_failure_, std::nullopt);
  }

  void ReleaseControl() override;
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
