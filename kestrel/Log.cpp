#include "kestrel/Log.h"

#include <cstdio>

#include "common/text.h"

namespace kestrel {

std::string EncodeWindows1251(std::u16string_view text) { return common::EncodeAnsi(text); }

FileLogSink::FileLogSink(const std::filesystem::path& folder) : file_(folder / u"exelog.txt") {}

void FileLogSink::Append(std::string_view line) {
  try {
    if (!out_.is_open()) {
      out_.clear();
      out_.open(file_, std::ios::binary | std::ios::app);
      if (!out_.is_open()) return;  // tried again at the next line
    }
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.flush();
    if (!out_) out_.close();  // a file that refuses a line is opened afresh for the next one
  } catch (...) {
    // a lost line is not the caller's concern
  }
}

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
