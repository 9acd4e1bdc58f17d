#pragma once
// The ports that need nothing of the system beyond the standard library: files and the settings
// file on disk, the log file, and the clocks. The shell uses them as they are; tests that work on
// a real folder do too.
#include <cstdint>
#include <map>

#include "common/rotating_log.h"
#include "terminals/exchange/Ports.h"

namespace terminals {

class DiskFiles : public Files {
 public:
  FileRead Read(const std::u16string& path) override;
  FileRead ReadStart(const std::u16string& path, std::size_t max_bytes) override;
  FileRead ReadRange(const std::u16string& path, std::uint64_t offset, std::size_t max_bytes) override;
  FileFacts Facts(const std::u16string& path) override;
  bool WriteReplacing(const std::u16string& path, std::string_view bytes) override;
  bool Remove(const std::u16string& path) override;
};

class DiskSettings final : public Settings {
 public:
  std::optional<common::IniFile> Read(const std::u16string& path) override;
  bool WriteInteger(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                    std::int32_t value) override;
  bool WriteText(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value) override;
  bool RemoveKey(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                 bool drop_empty_section) override;
};

// Opened and closed for every line, and kept within the limit that config.ini beside the log
// sets (read at a log's first line), the older part in the previous file (common::RotatingLog).
class DiskLogFile final : public LogFile {
 public:
  bool Append(const std::u16string& file, std::string_view bytes) override;

 private:
  common::SystemLogFiles system_;
  std::map<std::u16string, std::uint64_t> limits_;
};

class SystemClock final : public Clock {
 public:
  common::LocalDateTime Now() override;
  std::int64_t NowMs() override;
};

}  // namespace terminals
