#include "common/rotating_log.h"

#include "common/files.h"

namespace common {

std::uint64_t LogLimitOf(const IniFile& settings) {
  const std::int32_t kb = settings.ReadInteger(kLogSection, kLogLimitKey, 0);
  if (kb <= 0) return kDefaultLogLimitBytes;
  const std::uint64_t bytes = static_cast<std::uint64_t>(kb) * 1024;
  return bytes < kSmallestLogLimitBytes ? kSmallestLogLimitBytes : bytes;
}

std::uint64_t LogLimitInFolder(const std::filesystem::path& folder) {
  try {
    return LogLimitOf(IniFile(folder / u"config.ini"));
  } catch (...) {
    return kDefaultLogLimitBytes;
  }
}

std::u16string PreviousLogName(std::u16string_view log) {
  // Windows paths are cut at either delimiter, so the portable build reads them as Windows does.
  const std::size_t slash = log.find_last_of(u"\\/");
  const std::size_t name = slash == std::u16string_view::npos ? 0 : slash + 1;
  const std::size_t dot = log.rfind(u'.');
  const std::size_t at = dot == std::u16string_view::npos || dot <= name ? log.size() : dot;
  return std::u16string(log.substr(0, at)) + u".old" + std::u16string(log.substr(at));
}

std::filesystem::path PreviousLogPath(const std::filesystem::path& log) {
  return ToPath(PreviousLogName(FromPath(log)));
}

RotatingLog::RotatingLog(LogFileSystem& files, std::filesystem::path log, std::uint64_t limit,
                         std::uint64_t reopen_after)
    : files_(files),
      log_(std::move(log)),
      previous_(PreviousLogPath(log_)),
      limit_(limit < kSmallestLogLimitBytes ? kSmallestLogLimitBytes : limit),
      reopen_after_(reopen_after) {}

bool RotatingLog::Reopen() {
  open_.reset();  // closed before the name is opened again
  open_ = files_.Open(log_);
  written_since_open_ = 0;
  return open_ != nullptr;
}

bool RotatingLog::Append(std::string_view line) {
  try {
    if (!open_ || (reopen_after_ > 0 && written_since_open_ >= reopen_after_)) {
      if (!Reopen()) return false;
    }
    std::optional<std::uint64_t> size = open_->Size();
    if (size && Full(*size, line.size())) {
      // Moved now, or another writer moved it first, or the system refused: whichever it was, the
      // name is opened afresh and tells which file is the log now.
      open_->MoveTo(log_, previous_);
      if (!Reopen()) return false;
      size = open_->Size();
      // The previous file could not be replaced: the log grows on, but not without end.
      if (size && *size >= 2 * limit_) {
        if (reopen_after_ == 0) open_.reset();
        return false;
      }
    }
    const bool written = open_->Append(line);
    written_since_open_ += line.size();
    if (!written || reopen_after_ == 0) open_.reset();  // a refusing file is opened afresh next time
    return written;
  } catch (...) {
    open_.reset();
    return false;
  }
}

}  // namespace common
