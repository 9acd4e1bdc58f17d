#pragma once
// What the exchange members of the component reach outside themselves: the component log, files,
// the exchange server's process, the passing of time and the document list window. The shell
// translates each call into the system's; tests hand in doubles.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminals {

// How reading a whole file went.
enum class FileProblem { None, Missing, Unreadable };

struct FileRead {
  FileProblem problem = FileProblem::None;
  std::string bytes;
};

class ExchangeEnvironment {
 public:
  virtual ~ExchangeEnvironment() = default;

  // One line of the component log; throws Error when it cannot be written.
  virtual void Log(std::u16string_view message) = 0;

  // Writes the file beside itself and renames it into place; false when that failed, and the
  // old file is then as it was.
  virtual bool WriteFileReplacing(const std::u16string& path, std::string_view bytes) = 0;
  virtual FileRead ReadFile(const std::u16string& path) = 0;
  // Removes the file when there is one; a failure is not reported.
  virtual void RemoveFile(const std::u16string& path) = 0;

  // Starts the program through the shell's "open" verb, with no parameters and no working
  // directory. Whether it started is not known to the caller.
  virtual void OpenProgram(const std::u16string& program) = 0;
  // The executables of the user's running processes: full paths where the system tells them,
  // bare file names otherwise. Never cut short at any number of processes.
  virtual std::vector<std::u16string> RunningExecutables() = 0;
  // Sleeps for the interval; may return earlier when the program last opened has ended.
  virtual void Pause(std::chrono::milliseconds interval) = 0;

  // Shows the document list with these entries modally; the index of the entry the operator
  // chose, or nothing when the list was closed without a choice.
  virtual std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) = 0;
};

}  // namespace terminals
