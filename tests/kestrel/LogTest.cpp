#include "kestrel/Log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestFolder.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kestrel {
namespace {

using testing::TestFolder;

TEST(FormatLogLine, MonthDayAndTwentyFourHourTime) {
  struct Row {
    common::LocalDateTime time;
    const char16_t* line;
  };
  for (const auto& row : {Row{{2026, 12, 3, 14, 5, 9}, u"12.03 14:05:09: текст"},
                          Row{{2027, 1, 31, 0, 0, 0}, u"01.31 00:00:00: текст"},
                          Row{{2026, 7, 4, 23, 59, 59}, u"07.04 23:59:59: текст"}})
    EXPECT_EQ(FormatLogLine(row.time, u"текст"), row.line);
}

TEST(WriteLog, CreatesTheFileThenAppendsLinesInCodePage1251WithCrLf) {
  TestFolder folder;
  folder.log().WriteLog(u"Приложение инициализируется");
  folder.log().WriteLog(u"second: 100%");
  const auto bytes = common::ReadFileBytes(folder.path() / "exelog.txt");
  ASSERT_TRUE(bytes);
  const std::string first = common::EncodeAnsi(u"Приложение инициализируется");
  ASSERT_EQ(bytes->size(), TestFolder::kStampLength * 2 + first.size() + 12 + 4);
  // One byte per Cyrillic letter, the stamp's shape, CR LF after each line.
  EXPECT_EQ(bytes->substr(TestFolder::kStampLength, first.size() + 2), first + "\r\n");
  const std::string stamp = bytes->substr(0, TestFolder::kStampLength);
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 12u, 13u}) EXPECT_TRUE(std::isdigit(stamp[i])) << stamp;
  EXPECT_EQ(stamp[2], '.');
  EXPECT_EQ(stamp[5], ' ');
  EXPECT_EQ(stamp.substr(8, 1) + stamp.substr(11, 1) + stamp.substr(14, 2), "::: ");
  EXPECT_EQ(bytes->substr(bytes->size() - 14), "second: 100%\r\n");
}

TEST(WriteLog, KeepsWhatIsThereAndAddsAtTheEnd) {
  TestFolder folder;
  folder.Write("exelog.txt", "old line\r\n");
  folder.log().WriteLog(u"new");
  EXPECT_EQ(folder.LogMessages(), (std::vector<std::u16string>{u"old line", u"new"}));
}

TEST(WriteLog, CharactersOutsideTheCodePageBecomeTheSubstitute) {
  TestFolder folder;
  folder.log().WriteLog(u"日x");
  EXPECT_EQ(folder.LogMessages(), std::vector<std::u16string>{u"?x"});
}

// A line that cannot be written is lost and nothing else: the log keeps trying with the next line.
TEST(WriteLog, UnwritablePlacesLoseTheLineAndTheNextLineTriesAgain) {
  TestFolder folder;
  const auto log = folder.path() / "exelog.txt";
  std::filesystem::create_directory(log);  // cannot be opened as a file
  folder.log().WriteLog(u"lost");
  EXPECT_TRUE(std::filesystem::is_empty(log));
  std::filesystem::remove(log);
  folder.log().WriteLog(u"kept");
  EXPECT_EQ(folder.LogMessages(), std::vector<std::u16string>{u"kept"});

  SystemClock clock;
  FileLogSink nowhere(folder.path() / "no such folder");
  Log(nowhere, clock).WriteLog(u"lost");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "no such folder"));
}

// config.ini beside the log sets its limit: a run of many lines (a conversion logs one a
// statement) leaves exelog.txt and exelog.old.txt each within it, the newest lines in them.
TEST(WriteLog, TheLogStaysWithinTheLimitOfConfigIniAndKeepsThePreviousPart) {
  TestFolder folder;
  folder.Write("config.ini", "[Log]\r\nMaxFileSizeKB=16\r\n");
  SystemClock clock;
  FileLogSink file(folder.path());
  Log log(file, clock);
  for (int n = 0; n < 5000; ++n) log.WriteLog(u"INSERT INTO goods VALUES (" + common::ToU16(static_cast<long long>(n)) + u")");
  const auto current = common::ReadFileBytes(folder.path() / "exelog.txt").value_or("");
  const auto previous = common::ReadFileBytes(folder.path() / "exelog.old.txt").value_or("");
  EXPECT_LE(current.size(), 16u * 1024 + 64);
  EXPECT_LE(previous.size(), 16u * 1024 + 64);
  EXPECT_GT(previous.size(), 15u * 1024);
  EXPECT_TRUE(current.ends_with(": INSERT INTO goods VALUES (4999)\r\n"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3) << "config.ini and two logs";
}

// Each line is in the file for any reader as soon as WriteLog returns, though the file stays open.
TEST(WriteLog, EveryLineIsInTheFileWhenTheCallReturns) {
  TestFolder folder;
  folder.log().WriteLog(u"first");
  EXPECT_EQ(folder.LogMessages(), std::vector<std::u16string>{u"first"});
  folder.log().WriteLog(u"second");
  EXPECT_EQ(folder.LogMessages(), (std::vector<std::u16string>{u"first", u"second"}));
}

#ifdef __linux__
// Marks the file read-only so that even the superuser cannot append; false when not possible here.
bool MakeReadOnly(const std::filesystem::path& file) {
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  if (!std::ofstream(file, std::ios::app)) return true;
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= FS_IMMUTABLE_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

void ClearImmutable(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

TEST(WriteLog, ReadOnlyLogStaysAsItIsAndTheCallerCarriesOn) {
  TestFolder folder;
  folder.Write("exelog.txt", "kept\r\n");
  const auto file = folder.path() / "exelog.txt";
  if (!MakeReadOnly(file)) GTEST_SKIP() << "no way to make a file read-only for this user here";
  folder.log().WriteLog(u"dropped");
  ClearImmutable(file);
  EXPECT_EQ(common::ReadFileBytes(file), std::string("kept\r\n"));
}

// The time stamp comes from the run's clock.
TEST(WriteLog, StampsEachLineWithTheClocksLocalTime) {
  TestFolder folder;
  struct StoppedClock : Clock {
    common::LocalDateTime Now() const override { return {2026, 12, 3, 14, 5, 9}; }
    std::chrono::milliseconds Ticks() const override { return {}; }
  } clock;
  FileLogSink file(folder.path());
  Log(file, clock).WriteLog(u"текст");
  EXPECT_EQ(common::ReadFileBytes(folder.path() / "exelog.txt"), "12.03 14:05:09: " + common::EncodeAnsi(u"текст") + "\r\n");
}

// The whole run writes through one handle: opening the file for every line is what made a large
// conversion slow.
TEST(WriteLog, OneOpenHandleServesEveryLine) {
  TestFolder folder;
  const auto handles = [&] {
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec) == folder.path() / "exelog.txt") ++n;
    }
    return n;
  };
  for (int i = 0; i < 3; ++i) folder.log().WriteLog(u"line");
  EXPECT_EQ(handles(), 1);
  EXPECT_EQ(folder.LogMessages().size(), 3u);
}
#endif

}  // namespace
}  // namespace kestrel
