#pragma once
// Logs that cannot fill a disk: a log file grows up to a limit, then it is renamed to its previous
// file (exelog.txt to exelog.old.txt, replacing the one before) and a fresh file takes its place.
// Several processes may write one log at once (two hosts, an operator's Kestrel.exe), so:
// - every line is appended by one write at the file's end (the system's append mode), so lines
//   of two writers never mix or overwrite each other;
// - a writer renames only the very file it measured: when another writer has rotated it first,
//   the rename finds a different file under the name and does nothing, and the line goes into
//   the fresh file;
// - a writer still holding a file that another renamed writes into the previous file: the line is
//   kept there, not lost, and the writer moves to the fresh file at its next look;
// - when the previous file cannot be replaced (held open by a program that does not share it),
//   the log grows on, up to twice the limit; beyond that lines are dropped rather than the disk
//   filled.
// So each file stays within the limit plus one line per writer, both files together within
// twice the limit, and nothing but the oldest part and a line whose own write fails is lost.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/ini.h"

namespace common {

inline constexpr std::uint64_t kDefaultLogLimitBytes = 16u * 1024 * 1024;
// Smaller settings are raised to this: a limit below a few lines would rotate at every line.
inline constexpr std::uint64_t kSmallestLogLimitBytes = 16u * 1024;
// config.ini: [Log] MaxFileSizeKB, the size of each log file in kilobytes before it is rotated.
inline constexpr char16_t kLogSection[] = u"Log";
inline constexpr char16_t kLogLimitKey[] = u"MaxFileSizeKB";

// The limit a settings file gives; the default when it gives none or nothing sensible.
std::uint64_t LogLimitOf(const IniFile& settings);
// The limit of config.ini in `folder`.
std::uint64_t LogLimitInFolder(const std::filesystem::path& folder);

// The previous file of a log: ".old" before the name's extension (exelog.txt: exelog.old.txt).
std::u16string PreviousLogName(std::u16string_view log);
std::filesystem::path PreviousLogPath(const std::filesystem::path& log);

// One open log file, in append mode.
class OpenLogFile {
 public:
  virtual ~OpenLogFile() = default;
  // The size of the file this handle has open (wherever it now lies); nothing when unknown.
  virtual std::optional<std::uint64_t> Size() = 0;
  // Appends the bytes at the file's end with one write; false when they are not all written.
  virtual bool Append(std::string_view bytes) = 0;
  // Renames the file this handle has open from `log` to `previous`, replacing that one, but only
  // while `log` still names this file; false when it did not (another writer rotated it first,
  // or the system refused).
  virtual bool MoveTo(const std::filesystem::path& log, const std::filesystem::path& previous) = 0;
};

class LogFileSystem {
 public:
  virtual ~LogFileSystem() = default;
  // Opens the log for appending, creating it when there is none; null when neither works.
  virtual std::unique_ptr<OpenLogFile> Open(const std::filesystem::path& log) = 0;
};

// The system's own files: Windows' append mode and rename by handle, POSIX elsewhere.
class SystemLogFiles final : public LogFileSystem {
 public:
  std::unique_ptr<OpenLogFile> Open(const std::filesystem::path& log) override;
};

class RotatingLog {
 public:
  // `reopen_after`: a writer that keeps its file open between lines opens the name afresh after
  // writing this many bytes, so that a rotation by another writer is followed; 0 opens and closes
  // the file for every line.
  RotatingLog(LogFileSystem& files, std::filesystem::path log, std::uint64_t limit, std::uint64_t reopen_after);

  // Appends one whole line (its end included); false when it was not written.
  bool Append(std::string_view line);

 private:
  bool Reopen();
  bool Full(std::uint64_t size, std::size_t adding) const { return size > 0 && size + adding > limit_; }

  LogFileSystem& files_;
  std::filesystem::path log_;
  std::filesystem::path previous_;
  std::uint64_t limit_;
  std::uint64_t reopen_after_;
  std::unique_ptr<OpenLogFile> open_;
  std::uint64_t written_since_open_ = 0;
};

}  // namespace common
