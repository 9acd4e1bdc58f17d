#pragma once
// The narrow ports through which the component's core reaches the outside: files, the settings
// file, the clock, the log file, processes, the windows it shows, and the host. The shell
// translates each call into the system's; tests hand in doubles that can fail any call.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/ini.h"

namespace terminals {

// How reading a file went.
enum class FileProblem { None, Missing, Unopenable, Unreadable };

struct FileRead {
  FileProblem problem = FileProblem::None;
  std::string bytes;
};

// What is at a path, without opening it.
struct FileFacts {
  enum Kind { Missing, File, Folder, Other, Inaccessible } kind = Missing;
  std::int64_t size = 0;  // of a File
  // When a File was last written, in the system's units; only compared with another reading.
  std::int64_t modified = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  virtual FileRead Read(const std::u16string& path) = 0;
  // The first bytes only, at most `max_bytes`, however large the file.
  virtual FileRead ReadStart(const std::u16string& path, std::size_t max_bytes) = 0;
  // At most `max_bytes` from `offset` on (fewer at the file's end, none beyond it).
  virtual FileRead ReadRange(const std::u16string& path, std::uint64_t offset, std::size_t max_bytes) = 0;
  virtual FileFacts Facts(const std::u16string& path) = 0;
  // Writes beside the file and renames it into place; false when that failed, and the old file
  // is then as it was.
  virtual bool WriteReplacing(const std::u16string& path, std::string_view bytes) = 0;
  // True when a file was there and is gone.
  virtual bool Remove(const std::u16string& path) = 0;
};

// config.ini, read afresh by every reader; each write reaches the file at once.
class Settings {
 public:
  virtual ~Settings() = default;
  // A missing file reads as empty; nothing when the file is there but cannot be read.
  virtual std::optional<common::IniFile> Read(const std::u16string& path) = 0;
  // False when the value could not be written; the file is then as it was.
  virtual bool WriteInteger(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                            std::int32_t value) = 0;
  virtual bool WriteText(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                         std::u16string_view value) = 0;
  // Takes the key out (see common::IniFile::RemoveKey); false when the file is as it was.
  virtual bool RemoveKey(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                         bool drop_empty_section) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual common::LocalDateTime Now() = 0;  // the local wall time
  virtual std::int64_t NowMs() = 0;         // milliseconds of a monotonic clock
};

// The component log's file.
class LogFile {
 public:
  virtual ~LogFile() = default;
  // Appends the bytes, creating the file when there is none; false when neither works.
  virtual bool Append(const std::u16string& file, std::string_view bytes) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts the program through the shell's "open" verb, with no parameters and no working
  // directory. Whether it started is not known to the caller.
  virtual void Open(const std::u16string& program) = 0;
  // How a Start went: the started process's system id, or the system's reason why it did not start.
  struct Started {
    bool ok = false;
    std::uint32_t process_id = 0;
    std::u16string problem;
  };
  // Starts the program with the parameters (no working directory: it inherits the caller's) and
  // keeps hold of its process for WaitForExit.
  virtual Started Start(const std::u16string& program, const std::u16string& parameters) = 0;
  struct Exit {
    bool ended = false;
    // A process whose end the system would not tell counts as ended with kUnknownExitCode.
    std::uint32_t code = 0;
  };
  static constexpr std::uint32_t kUnknownExitCode = 0xFFFFFFFFu;
  // Waits at most the interval for the program last started by Start to end.
  virtual Exit WaitForExit(std::chrono::milliseconds interval) = 0;
};

// The windows the component shows on the host's thread.
class Dialogs {
 public:
  enum class Box { Plain, Error };
  virtual ~Dialogs() = default;
  virtual void ShowBox(Box kind, const std::u16string& text) = 0;
  virtual void ShowProgressWindow() = 0;
  virtual void HideProgressWindow() = 0;
  virtual void SetProgress(std::int32_t percentage) = 0;
  // Waits until a message arrives or the time passes, then processes every pending message.
  virtual void WaitForMessages(std::int64_t max_ms) = 0;
  // Shows the document list modally; the index of the entry chosen, or nothing.
  virtual std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) = 0;
  // Shows the settings dialog modally over the host.
  virtual void ShowSettingsDialog() = 0;
};

// What goes back to the host outside the result codes.
class HostSink {
 public:
  virtual ~HostSink() = default;
  // One entry of the host's error log; the description is trimmed and never empty.
  virtual void ReportError(const std::u16string& source, const std::u16string& description) = 0;
  // The host's external event; throws Error when the host answers with a failure.
  virtual void ExternalEvent(const std::u16string& source, const std::u16string& message,
                             const std::u16string& data) = 0;
};

}  // namespace terminals
