#include "terminals/exchange/RunLog.h"

#include <algorithm>
#include <vector>

#include "common/rotating_log.h"

namespace terminals {
namespace {

constexpr std::size_t kMarkBytes = 64;

std::int64_t SizeOf(Files& files, const std::u16string& path, bool* exists = nullptr) {
  const FileFacts facts = files.Facts(path);
  if (exists) *exists = facts.kind == FileFacts::File;
  return facts.kind == FileFacts::File ? facts.size : 0;
}

// The `count` bytes that end at `end` in the file.
std::string BytesBefore(Files& files, const std::u16string& path, std::int64_t end, std::size_t count) {
  const std::int64_t from = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(count));
  const FileRead read = files.ReadRange(path, static_cast<std::uint64_t>(from), static_cast<std::size_t>(end - from));
  return read.problem == FileProblem::None ? read.bytes : std::string();
}

// Whether `path` is, or begins with, the file that ended at mark.size with mark.end.
bool HoldsMarked(Files& files, const std::u16string& path, std::int64_t size, const LogMark& mark) {
  return size >= mark.size && BytesBefore(files, path, mark.size, mark.end.size()) == mark.end;
}

struct Piece {
  const std::u16string* path;
  std::int64_t from, to;
};

}  // namespace

LogMark MarkLog(Files& files, const std::u16string& log) {
  LogMark mark;
  const std::u16string previous = common::PreviousLogName(log);
  mark.size = SizeOf(files, log);
  mark.end = BytesBefore(files, log, mark.size, kMarkBytes);
  mark.previous_size = SizeOf(files, previous, &mark.previous);
  if (mark.previous) mark.previous_end = BytesBefore(files, previous, mark.previous_size, kMarkBytes);
  return mark;
}

std::string AddedSince(Files& files, const std::u16string& log, const LogMark& mark, std::size_t max_bytes) {
  const std::u16string previous = common::PreviousLogName(log);
  bool previous_now = false;
  const std::int64_t size = SizeOf(files, log);
  const std::int64_t previous_size = SizeOf(files, previous, &previous_now);
  const bool rotated = previous_now != mark.previous || previous_size != mark.previous_size ||
                       (previous_now && BytesBefore(files, previous, previous_size, kMarkBytes) != mark.previous_end);
  std::vector<Piece> pieces;
  if (!rotated) {
    // The same file grew; one that is no longer it (replaced, cut) is all this run's.
    pieces.push_back({&log, HoldsMarked(files, log, size, mark) ? mark.size : 0, size});
  } else {
    // The file of the mark is the previous one now, or, rotated more than once, gone.
    pieces.push_back({&previous, HoldsMarked(files, previous, previous_size, mark) ? mark.size : 0, previous_size});
    pieces.push_back({&log, 0, size});
  }
  // The end of it, from the last piece backwards.
  std::size_t left = max_bytes;
  bool cut = false;
  std::vector<std::string> parts;
  for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
    if (p->to <= p->from) continue;
    if (left == 0) {
      cut = true;
      break;
    }
    const std::int64_t length = p->to - p->from;
    const std::int64_t take = std::min<std::int64_t>(length, static_cast<std::int64_t>(left));
    cut = cut || take < length;
    const FileRead read = files.ReadRange(*p->path, static_cast<std::uint64_t>(p->to - take), static_cast<std::size_t>(take));
    if (read.problem != FileProblem::None) break;
    parts.push_back(read.bytes);
    left -= read.bytes.size();
  }
  std::string added;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) added += *part;
  if (cut) {
    // The first line was cut: it starts after the first line end.
    const std::size_t line_end = added.find('\n');
    added.erase(0, line_end == std::string::npos ? added.size() : line_end + 1);
  }
  return added;
}

}  // namespace terminals
