#pragma once
// The rules of the emulated terminal behind our own rapi.dll: where device paths lie in the
// served folder, and which faults to inject, as rapi-emulator.ini beside the program that loaded
// the DLL sets them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ini.h"

namespace device_emulator {

inline constexpr char16_t kConfigName[] = u"rapi-emulator.ini";
inline constexpr char16_t kCallLogName[] = u"rapi-emulator.log";
// The call log's first line: this prefix and the full path of the loaded DLL.
inline constexpr char kLoadedFrom[] = "loaded from ";

// A fault injected at one chosen call.
enum class CallFault {
  Fail,     // the call fails as the remote API reports failures
  Short,    // a read or write moves half the bytes and says it succeeded; a start is signalled
            // with a failed result; any other call fails
  Nothing,  // a read or write moves nothing and says it succeeded; a start never answers; any
            // other call fails
};

struct EmulatorConfig {
  std::u16string root = u"device";   // [device] root: served folder, relative to the program's folder
  std::uint32_t connect_delay_ms = 50;  // [device] connect_delay_ms: until the device answers
  bool refuse = false;                // [faults] refuse: CeRapiInitEx fails
  int absent_attempts = 0;            // [faults] absent_attempts: starts that see no device
  bool never_connect = false;         // [faults] never_connect
  std::vector<std::u16string> unopenable;  // [faults] unopenable: device paths, ";"-separated, "*" all
  std::uint32_t read_cap = 0;         // [faults] read_cap: most bytes one read delivers (0: no cap)
  long long drop_after = -1;          // [faults] drop_after: the link breaks after this many bytes
  bool reconnect_after_drop = false;  // [faults] reconnect_after_drop: a start after the break connects
                                      // again, and the link holds from then on
  bool write_fails = false;           // [faults] write_fails
  int fail_call = 0;                  // [faults] fail_call: the number of the call (from 1) that fails
  CallFault fail_kind = CallFault::Fail;  // [faults] fail_kind: fail, short or nothing
  bool log_calls = true;              // [log] calls: one line per call in rapi-emulator.log
};

EmulatorConfig ReadEmulatorConfig(const common::IniFile& ini);

// The file under root that a device path names, or nothing for a path that would leave root
// (".." parts, drive letters) or names no file.
std::optional<std::filesystem::path> MapDevicePath(const std::filesystem::path& root, std::u16string_view device_path);

bool IsUnopenable(const EmulatorConfig& config, std::u16string_view device_path);

enum class StartOutcome { Refused, NoDevice, Connected };

// Counts starts and moved bytes across one loaded DLL.
class LinkFaults {
 public:
  explicit LinkFaults(const EmulatorConfig& config) : config_(config) {}
  StartOutcome Start();
  // How many of `count` bytes may move before the link breaks.
  std::uint32_t Allow(std::uint32_t count);
  // How many bytes one read may deliver out of `available`.
  std::uint32_t ReadSize(std::uint32_t available) const;
  bool Dropped() const { return dropped_; }
  // Counts one call of the remote API; the fault when it is the chosen one.
  std::optional<CallFault> NextCall();

 private:
  const EmulatorConfig& config_;
  int calls_ = 0;
  int starts_ = 0;
  long long moved_ = 0;
  bool dropped_ = false;
  bool recovered_ = false;
};

}  // namespace device_emulator
