#include "common/rotating_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"

namespace common {
namespace {

// Log files in memory. A handle keeps the file it opened, wherever the file is renamed to, as a
// system's handle does; a rename replaces the file under the target name.
class MemoryLogFiles final : public LogFileSystem {
 public:
  using Content = std::shared_ptr<std::string>;
  std::map<std::filesystem::path, Content> names;
  bool refuse_moves = false;
  int moves = 0;
  // Runs once, inside the next MoveTo, before it looks at the name: another writer's turn.
  std::function<void()> before_move;

  std::unique_ptr<OpenLogFile> Open(const std::filesystem::path& log) override {
    Content& content = names[log];
    if (!content) content = std::make_shared<std::string>();
    return std::make_unique<Handle>(*this, content);
  }
  std::string Text(const std::filesystem::path& name) const {
    const auto found = names.find(name);
    return found == names.end() ? std::string() : *found->second;
  }

 private:
  class Handle final : public OpenLogFile {
   public:
    Handle(MemoryLogFiles& files, Content content) : files_(files), content_(std::move(content)) {}
    std::optional<std::uint64_t> Size() override { return content_->size(); }
    bool Append(std::string_view bytes) override {
      content_->append(bytes);
      return true;
    }
    bool MoveTo(const std::filesystem::path& log, const std::filesystem::path& previous) override {
      if (auto turn = std::exchange(files_.before_move, nullptr)) turn();
      if (files_.refuse_moves) return false;
      const auto named = files_.names.find(log);
      if (named == files_.names.end() || named->second != content_) return false;
      files_.names[previous] = content_;
      files_.names.erase(log);
      ++files_.moves;
      return true;
    }

   private:
    MemoryLogFiles& files_;
    Content content_;
  };
};

const std::filesystem::path kLog = "exelog.txt";
const std::filesystem::path kPrevious = "exelog.old.txt";
constexpr std::uint64_t kLimit = kSmallestLogLimitBytes;

std::string Line(int n) {
  std::string text = "01.04 10:00:00: line " + std::to_string(n) + " ";
  text.resize(100, '.');  // every line 100 bytes with its end
  return text.replace(98, 2, "\r\n");
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));  // a torn line: it shows in the checks
      break;
    }
    lines.push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  return lines;
}

TEST(LogLimit, ReadFromTheSettingInKilobytesWithASensibleDefault) {
  const struct {
    const char* ini;
    std::uint64_t bytes;
  } cases[] = {
      {"", kDefaultLogLimitBytes},
      {"[Log]\r\nMaxFileSizeKB=1024\r\n", 1024u * 1024},
      {"[log]\r\nmaxfilesizekb=64\r\n", 64u * 1024},
      {"[Log]\r\nMaxFileSizeKB=1\r\n", kSmallestLogLimitBytes},
      {"[Log]\r\nMaxFileSizeKB=0\r\n", kDefaultLogLimitBytes},
      {"[Log]\r\nMaxFileSizeKB=-5\r\n", kDefaultLogLimitBytes},
      {"[Log]\r\nMaxFileSizeKB=много\r\n", kDefaultLogLimitBytes},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLimitOf(IniFile("config.ini", c.ini)), c.bytes) << c.ini;
}

TEST(LogLimit, ThePreviousFileTakesOldBeforeTheExtension) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\Учёт\\exelog.txt", u"C:\\Учёт\\exelog.old.txt"},
      {u"C:\\a.b\\log", u"C:\\a.b\\log.old"},
      {u"log.txt", u"log.old.txt"},
      {u"/srv/x/log.txt", u"/srv/x/log.old.txt"},
  };
  for (const auto& [log, previous] : cases) EXPECT_EQ(PreviousLogName(log), previous);
}

// Each file stays within the limit (plus the line that crossed it), the older part is in the
// previous file, and the newest lines are all there, whole and in order, whichever way the
// writer keeps its file.
TEST(RotatingLog, EachFileStaysWithinTheLimitAndTheNewestLinesAreKept) {
  for (const std::uint64_t reopen_after : {std::uint64_t{0}, std::uint64_t{4096}}) {
    SCOPED_TRACE(reopen_after);
    MemoryLogFiles files;
    RotatingLog log(files, kLog, kLimit, reopen_after);
    const int count = 2000;  // 200 000 bytes: many rotations
    for (int n = 0; n < count; ++n) ASSERT_TRUE(log.Append(Line(n)));
    const std::string current = files.Text(kLog), previous = files.Text(kPrevious);
    EXPECT_LE(current.size(), kLimit);
    EXPECT_LE(previous.size(), kLimit);
    EXPECT_GT(previous.size(), kLimit - 100);  // rotated only when full
    const std::vector<std::string> kept = LinesOf(previous + current);
    ASSERT_GT(kept.size(), kLimit / 100);
    for (std::size_t k = 0; k < kept.size(); ++k)
      ASSERT_EQ(kept[k], Line(count - static_cast<int>(kept.size()) + static_cast<int>(k))) << k;
    EXPECT_EQ(files.names.size(), 2u);
  }
}

// Two writers of one log, one opening it for every line (the component), one keeping it open (the
// exchange server): every line is whole, none is there twice, each file stays bounded, and the
// lines of the last stretch are all there.
TEST(RotatingLog, TwoWritersAtOnceLoseNoLineToARotation) {
  MemoryLogFiles files;
  RotatingLog per_line(files, kLog, kLimit, 0);
  RotatingLog kept_open(files, kLog, kLimit, 1024);
  std::vector<std::string> written;
  for (int n = 0; n < 3000; ++n) {
    written.push_back(Line(n));
    ASSERT_TRUE((n % 3 == 0 ? kept_open : per_line).Append(written.back()));
  }
  const std::string current = files.Text(kLog), previous = files.Text(kPrevious);
  // A writer holding the renamed file finds it full or follows the name within 1024 bytes.
  EXPECT_LE(current.size(), kLimit + 100);
  EXPECT_LE(previous.size(), kLimit + 1024 + 100);
  std::set<std::string> seen;
  for (const std::string& line : LinesOf(previous + current)) {
    EXPECT_TRUE(line.ends_with("\r\n") && line.size() == 100) << line;
    EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
  }
  // The last lines, fewer than one file holds, are all in the current file or the previous one.
  for (std::size_t k = written.size() - kLimit / 100 / 2; k < written.size(); ++k)
    EXPECT_TRUE(seen.count(written[k])) << "lost: " << written[k];
}

// Both writers find the file full; the second one's rename finds the name already taken by the
// fresh file and leaves it alone: the previous file is the full one, not a fresh one with one line.
TEST(RotatingLog, TheSecondOfTwoRotationsAtOnceRenamesNothing) {
  MemoryLogFiles files;
  RotatingLog first(files, kLog, kLimit, 0);
  RotatingLog second(files, kLog, kLimit, 0);
  int n = 0;
  while (files.Text(kLog).size() + 100 <= kLimit) ASSERT_TRUE(first.Append(Line(n++)));
  const std::string full = files.Text(kLog);
  files.before_move = [&] { ASSERT_TRUE(second.Append(Line(1000))); };
  ASSERT_TRUE(first.Append(Line(1001)));
  EXPECT_EQ(files.moves, 1);
  EXPECT_EQ(files.Text(kPrevious), full);
  EXPECT_EQ(files.Text(kLog), Line(1000) + Line(1001));
}

// A previous file that cannot be replaced: the log grows on up to twice the limit, then lines are
// refused rather than the disk filled.
TEST(RotatingLog, APreviousFileThatCannotBeReplacedStopsTheLogAtTwiceTheLimit) {
  MemoryLogFiles files;
  files.refuse_moves = true;
  RotatingLog log(files, kLog, kLimit, 0);
  int refused = 0;
  for (int n = 0; n < 1000; ++n) refused += log.Append(Line(n)) ? 0 : 1;
  EXPECT_GT(refused, 0);
  EXPECT_LE(files.Text(kLog).size(), 2 * kLimit + 100);
  EXPECT_GE(files.Text(kLog).size(), 2 * kLimit);
  files.refuse_moves = false;  // the holder let go: the next line rotates
  EXPECT_TRUE(log.Append(Line(5000)));
  EXPECT_EQ(files.Text(kLog), Line(5000));
}

// The system's files: two writers on a real folder, one line at a time each, as two processes.
TEST(RotatingLog, TheSystemsFilesRotateByTheSameRules) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "rotating-log-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  SystemLogFiles system;
  RotatingLog a(system, folder / "log.txt", kLimit, 0);
  RotatingLog b(system, folder / "log.txt", kLimit, 1024);
  for (int n = 0; n < 1000; ++n) ASSERT_TRUE((n % 2 ? a : b).Append(Line(n)));
  const std::string current = ReadFileBytes(folder / "log.txt").value_or("");
  const std::string previous = ReadFileBytes(folder / "log.old.txt").value_or("");
  EXPECT_LE(current.size(), kLimit + 100);
  EXPECT_LE(previous.size(), kLimit + 1024 + 100);
  EXPECT_TRUE((previous + current).ends_with(Line(999)));
  for (const std::string& line : LinesOf(previous + current)) EXPECT_EQ(line.size(), 100u) << line;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace common
