#pragma once
// The lines a run of the exchange server adds to its log, read without the rest of the file: a
// mark taken before the server starts, then what was added since, also from the previous file
// when the log was rotated during the run. Only the end of it is read, so a long run costs the
// reader no more memory than that end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminals/exchange/Ports.h"

namespace terminals {

// Enough for the closing lines a run leaves (its failure, its counts) many times over.
inline constexpr std::size_t kRunLogTail = 1024 * 1024;

// Where the log and its previous file stood. The bytes just before the end tell the file again
// after a rename: a file under the other name holding those bytes at that place is this one.
struct LogMark {
  std::int64_t size = 0;
  std::string end;  // the last bytes before `size`
  bool previous = false;
  std::int64_t previous_size = 0;
  std::string previous_end;
};

LogMark MarkLog(Files& files, const std::u16string& log);

// What was added to `log` since `mark`, at most its last `max_bytes` and then from a line's
// start; empty when nothing can be read. When the run's beginning was rotated out of both files,
// all that is left of it is given.
std::string AddedSince(Files& files, const std::u16string& log, const LogMark& mark, std::size_t max_bytes = kRunLogTail);

}  // namespace terminals
