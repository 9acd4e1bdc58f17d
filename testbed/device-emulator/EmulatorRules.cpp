#include "testbed/device-emulator/EmulatorRules.h"

#include <algorithm>

#include "common/text.h"

namespace device_emulator {

EmulatorConfig ReadEmulatorConfig(const common::IniFile& ini) {
  EmulatorConfig c;
  c.root = ini.ReadString(u"device", u"root", c.root);
  c.connect_delay_ms = static_cast<std::uint32_t>(std::max(0, ini.ReadInteger(u"device", u"connect_delay_ms", 50)));
  c.refuse = ini.ReadInteger(u"faults", u"refuse", 0) == 1;
  c.absent_attempts = std::max(0, ini.ReadInteger(u"faults", u"absent_attempts", 0));
  c.never_connect = ini.ReadInteger(u"faults", u"never_connect", 0) == 1;
  const std::u16string unopenable = ini.ReadString(u"faults", u"unopenable", u"");
  std::size_t from = 0;
  while (from <= unopenable.size()) {
    const std::size_t to = std::min(unopenable.find(u';', from), unopenable.size());
    auto item = common::Trim(std::u16string_view(unopenable).substr(from, to - from));
    if (!item.empty()) c.unopenable.push_back(item);
    from = to + 1;
  }
  c.read_cap = static_cast<std::uint32_t>(std::max(0, ini.ReadInteger(u"faults", u"read_cap", 0)));
  c.drop_after = ini.ReadInteger(u"faults", u"drop_after", -1);
  c.reconnect_after_drop = ini.ReadInteger(u"faults", u"reconnect_after_drop", 0) == 1;
  c.write_fails = ini.ReadInteger(u"faults", u"write_fails", 0) == 1;
  c.fail_call = std::max(0, ini.ReadInteger(u"faults", u"fail_call", 0));
  const std::u16string kind = ini.ReadString(u"faults", u"fail_kind", u"fail");
  c.fail_kind = common::EqualsNoCase(kind, u"short")     ? CallFault::Short
                : common::EqualsNoCase(kind, u"nothing") ? CallFault::Nothing
                                                          : CallFault::Fail;
  c.log_calls = ini.ReadInteger(u"log", u"calls", 1) == 1;
  return c;
}

std::optional<std::filesystem::path> MapDevicePath(const std::filesystem::path& root, std::u16string_view device_path) {
  std::filesystem::path out = root;
  bool any = false;
  std::size_t from = 0;
  while (from <= device_path.size()) {
    std::size_t to = device_path.find_first_of(u"\\/", from);
    if (to == std::u16string_view::npos) to = device_path.size();
    const auto part = device_path.substr(from, to - from);
    from = to + 1;
    if (part.empty()) continue;
    if (part == u"." || part == u".." || part.find(u':') != std::u16string_view::npos) return std::nullopt;
    out /= std::filesystem::path(std::u16string(part));
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

bool IsUnopenable(const EmulatorConfig& config, std::u16string_view device_path) {
  return std::any_of(config.unopenable.begin(), config.unopenable.end(), [&](const std::u16string& p) {
    return p == u"*" || common::EqualsNoCase(p, device_path);
  });
}

StartOutcome LinkFaults::Start() {
  if (config_.refuse) return StartOutcome::Refused;
  ++starts_;
  if (dropped_ && config_.reconnect_after_drop) {
    dropped_ = false;
    recovered_ = true;
  }
  if (config_.never_connect || starts_ <= config_.absent_attempts) return StartOutcome::NoDevice;
  return StartOutcome::Connected;
}

std::uint32_t LinkFaults::Allow(std::uint32_t count) {
  if (recovered_) return count;
  if (config_.drop_after < 0 || dropped_) return dropped_ ? 0 : count;
  const long long left = config_.drop_after - moved_;
  if (left >= count) {
    moved_ += count;
    return count;
  }
  dropped_ = true;
  moved_ = config_.drop_after;
  return static_cast<std::uint32_t>(std::max(0LL, left));
}

std::uint32_t LinkFaults::ReadSize(std::uint32_t available) const {
  return config_.read_cap ? std::min(available, config_.read_cap) : available;
}

std::optional<CallFault> LinkFaults::NextCall() {
  if (++calls_ != config_.fail_call) return std::nullopt;
  return config_.fail_kind;
}

}  // namespace device_emulator
