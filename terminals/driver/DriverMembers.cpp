#include "terminals/driver/DriverMembers.h"

#include <utility>

#include "terminals/ClassNames.h"
#include "terminals/driver/DriverMethods.h"

namespace terminals::driver {

// The word the equipment library finds the driver by, whatever the unpacked file is called.
DriverMembers::DriverMembers(DeviceWork& work, DescriptionFacts facts, AnsiCodec codec, HostSink& host)
    : DriverMembers(work, std::move(facts), codec, host, DriverNameFor(kDefaultComponentName)) {}
DriverMembers::DriverMembers(DeviceWork& work, DescriptionFacts facts, AnsiCodec codec, HostSink& host,
                             std::u16string name)
    : work_(work), facts_(std::move(facts)), codec_(codec), host_(host), name_(std::move(name)) {}

void DriverMembers::Start() { driver_ = std::make_unique<TerminalsDriver>(work_, facts_, codec_); }

bool DriverMembers::GetProperty(std::int32_t, Value& out) {
  out = Value();
  return false;
}

std::int32_t DriverMembers::MethodCount() const { return static_cast<std::int32_t>(DriverMethodTable().size()); }

std::int32_t DriverMembers::FindMethod(const std::u16string& name) { return driver_ ? FindDriverMethod(name) : -1; }

// Like the search, the names by number wait for the driver: before Init and after Done the class
// has no members to name.
std::optional<std::u16string> DriverMembers::MethodName(std::int32_t number, Alias alias) {
  const auto& table = DriverMethodTable();
  if (!driver_ || number < 0 || number >= MethodCount()) return std::nullopt;
  const DriverMethodInfo& info = table[static_cast<std::size_t>(number)];
  return std::u16string(alias == Alias::English ? info.english : info.russian);
}

std::int32_t DriverMembers::ParamCount(std::int32_t method) { return driver_ ? DriverMethodParams(method) : 0; }

// No parameter has a default of its own: a missing one reads as empty.
bool DriverMembers::ParamDefault(std::int32_t method, std::int32_t param, Value& out) {
  if (param < 0 || param >= ParamCount(method)) return false;
  out = Value();
  return true;
}

// Every driver method answers: a flag, a number or a text.
bool DriverMembers::HasResult(std::int32_t method) { return driver_ && method >= 0 && method < MethodCount(); }

bool DriverMembers::Call(std::int32_t method, ParamArray* params, Value& result) {
  return driver_ && CallDriverMethod(*driver_, method, params, result);
}

}  // namespace terminals::driver
