#pragma once
// exelog.txt beside the executable: "MM.DD HH:mm:ss: " and the text in the ANSI code page, CR LF.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/rotating_log.h"
#include "kestrel/Clock.h"

namespace kestrel {

// Where the log's bytes go. Never fails towards its caller.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Append(std::string_view line) = 0;
};

// exelog.txt in a folder, kept within the limit config.ini beside it sets, the older part in
// exelog.old.txt (common::RotatingLog tells what two writers at once can rely on). The file stays
// open between lines: opening and closing it for every line costs more than the work being
// logged. Every line is handed to the system before Append returns, so it is in the file for
// readers at once and survives a crash of the program; others may read the file while it is
// open. A line that cannot be written is lost; the next line opens the file afresh.
class FileLogSink final : public LogSink {
 public:
  explicit FileLogSink(const std::filesystem::path& folder);
  // `files` outlives the sink.
  FileLogSink(common::LogFileSystem& files, const std::filesystem::path& folder, std::uint64_t limit);
  void Append(std::string_view line) override;

 private:
  common::SystemLogFiles system_;
  common::RotatingLog log_;
};

// How a line becomes bytes: Windows-1251 in the portable build, the system's ANSI code page on Windows.
using LogEncoder = std::string (*)(std::u16string_view text);
std::string EncodeWindows1251(std::u16string_view text);

std::u16string FormatLogLine(const common::LocalDateTime& time, const std::u16string& message);

class Log {
 public:
  Log(LogSink& sink, const Clock& clock, LogEncoder encoder = EncodeWindows1251)
      : sink_(sink), clock_(clock), encoder_(encoder ? encoder : EncodeWindows1251) {}

  // Appends one line; never fails towards its caller.
  void WriteLog(const std::u16string& message);

 private:
  LogSink& sink_;
  const Clock& clock_;
  LogEncoder encoder_;
};

}  // namespace kestrel
