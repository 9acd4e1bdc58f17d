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

std::string EncodeWindows1251(std::u16string_view text) { return common::EncodeAnsi(text); }

LogEncoder& Encoder() {
  static LogEncoder encoder = EncodeWindows1251;
  return encoder;
}
}  // namespace

void SetLogFolder(const std::filesystem::path& folder) { LogFolder() = folder; }

void SetLogEncoder(LogEncoder encoder) { Encoder() = encoder ? encoder : EncodeWindows1251; }

std::u16string FormatLogLine(const common::LocalDateTime& t, const std::u16string& message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d:%02d: ", t.month, t.day, t.hour, t.minute, t.second);
  return common::ToU16(stamp) + message;
}

void WriteLog(const std::u16string& message) {
  try {
    const auto line = Encoder()(FormatLogLine(common::CurrentLocalTime(), message)) + "\r\n";
    common::AppendToFile(LogFolder() / u"exelog.txt", line);  // a lost line is not the caller's concern
  } catch (...) {
  }
}

}  // namespace kestrel
