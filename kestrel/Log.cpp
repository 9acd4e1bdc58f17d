#include "kestrel/Log.h"

#include <cstdio>

#include "common/files.h"
#include "common/text.h"

namespace kestrel {
namespace {
std::filesystem::path& LogFolder() {
  static std::filesystem::path folder;
  return folder;
}
}  // namespace

void SetLogFolder(const std::filesystem::path& folder) { LogFolder() = folder; }

std::u16string FormatLogLine(const common::LocalDateTime& t, const std::u16string& message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d:%02d: ", t.month, t.day, t.hour, t.minute, t.second);
  return common::ToU16(stamp) + message;
}

void WriteLog(const std::u16string& message) {
  try {
    const auto line = common::EncodeAnsi(FormatLogLine(common::CurrentLocalTime(), message)) + "\r\n";
    common::AppendToFile(LogFolder() / u"exelog.txt", line);  // a lost line is not the caller's concern
  } catch (...) {
  }
}

}  // namespace kestrel
