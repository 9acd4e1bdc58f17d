#include "kestrel/Log.h"

#include <cstdio>

#include "common/text.h"

namespace kestrel {

std::string EncodeWindows1251(std::u16string_view text) { return common::EncodeAnsi(text); }

namespace {
// A writer that keeps its file follows another writer's rotation within this many bytes.
constexpr std::uint64_t kReopenAfterBytes = 64 * 1024;
}  // namespace

FileLogSink::FileLogSink(const std::filesystem::path& folder)
    : log_(system_, folder / u"exelog.txt", common::LogLimitInFolder(folder), kReopenAfterBytes) {}

FileLogSink::FileLogSink(common::LogFileSystem& files, const std::filesystem::path& folder, std::uint64_t limit)
    : log_(files, folder / u"exelog.txt", limit, kReopenAfterBytes) {}

void FileLogSink::Append(std::string_view line) { log_.Append(line); }  // a lost line is not the caller's concern

std::u16string FormatLogLine(const common::LocalDateTime& t, const std::u16string& message) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d:%02d: ", t.month, t.day, t.hour, t.minute, t.second);
  return common::ToU16(stamp) + message;
}

void Log::WriteLog(const std::u16string& message) {
  try {
    sink_.Append(encoder_(FormatLogLine(clock_.Now(), message)) + "\r\n");
  } catch (...) {
    // a lost line is not the caller's concern
  }
}

}  // namespace kestrel
