#pragma once
// The job file of one run of the exchange server: what the starting component asks of that run
// (the operation and the settings it needs), named on the server's command line and read over
// config.ini, so the administrator's config.ini is never rewritten for a run. Its presence also
// tells the server that its starter holds the exchange folder's lock for the run. It comes from
// outside the server, so the reader accepts only the keys it knows, with values of their kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr char16_t kJobFileName[] = u"exchange-job.ini";
inline constexpr char16_t kJobSwitch[] = u"/job";
// The operator's own start: the window opens and no job runs, whatever config.ini says.
inline constexpr char16_t kManualSwitch[] = u"/manual";

struct JobSetting {
  std::u16string section;
  std::u16string key;
  std::u16string value;
  bool operator==(const JobSetting&) const = default;
};

// The file's bytes (UTF-8 with its mark, CR LF); nothing when a value cannot go on one line.
std::optional<std::string> JobFileBytes(std::int32_t operation, const std::vector<JobSetting>& settings);

// The server's parameters for the job file at `path`.
std::u16string JobCommandLine(std::u16string_view path);

// Files larger than this are no job file of ours.
inline constexpr std::size_t kMaxJobFileBytes = 64 * 1024;

struct JobFileRead {
  std::optional<std::vector<JobSetting>> settings;  // in the file's order; the operation among them
  std::u16string problem;                           // Russian, when there are none
};
// Every line is blank, a comment, a section header or key=value of a known key; [operation]
// value must be there; every value but the device folder is a whole number.
JobFileRead ParseJobFile(std::string_view bytes);

}  // namespace common
