#pragma once
// One run of the exchange server for the driver: the job and the settings it needs go into
// config.ini, Kestrel.exe is started from the exchange folder, and the driver waits for that
// process to end. Its exit code says whether the job succeeded; after a failure the reason is
// read from what the run added to exelog.txt (the end of it, across a rotation: RunLog). The settings are put back afterwards, however the
// run ended.
#include <cstdint>
#include <vector>

#include "terminals/driver/ConfigOverride.h"
#include "terminals/driver/DeviceWork.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/ExchangeFolder.h"

namespace terminals::driver {

inline constexpr std::int32_t kSendJob = 1;
inline constexpr std::int32_t kFetchJob = 0;

// `run_log`, when given, receives the end of what the run added to exelog.txt (decoded),
// whatever its end.
WorkResult RunExchangeJob(Environment& env, const ExchangeFolder& exchange, std::int32_t job,
                          const std::vector<ConfigValue>& values, std::u16string* run_log = nullptr);

}  // namespace terminals::driver
