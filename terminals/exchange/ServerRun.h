#pragma once
// One run of the exchange server Kestrel.exe for a job of either class, under the exchange
// folder's lock: the run's settings go into a job file of that run named on the server's command
// line, the server is started and its own process waited for, and its exit code says whether the
// job succeeded; after a failure the reason is what the run added to exelog.txt. The job file goes
// afterwards; config.ini is not touched here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/exchange_lock.h"
#include "common/job_file.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/ExchangeFolder.h"

namespace terminals {

inline constexpr std::int32_t kSendJob = 1;
inline constexpr std::int32_t kFetchJob = 0;

struct ServerOutcome {
  bool ok = false;
  std::u16string text;     // why not, in Russian
  std::u16string run_log;  // what the run added to exelog.txt (decoded), when asked for
};

// The folder's lock for a job, or the text of why the job may not run (busy: the folder is held).
common::FolderLockOrText LockForJob(Environment& env, const ExchangeFolder& exchange);

// Runs the server once for `job` with the settings; the caller holds `lock`, which the server
// shares while it runs. `want_log` asks for the run's log lines also after a success.
ServerOutcome RunServer(Environment& env, const ExchangeFolder& exchange, common::ExchangeLock& lock, std::int32_t job,
                        const std::vector<common::JobSetting>& settings, bool want_log = false);

// A fetch whose server ended well but left no out.tsd of its own: told alike by both classes.
std::u16string NoNewDocumentsText(const std::u16string& out);

// Whether out.tsd as it is after a fetch that succeeded is that fetch's: there, and not the file
// that lay there before it (same size and time of writing).
bool BroughtByRun(const FileFacts& before, const FileFacts& after);

}  // namespace terminals
