#include "terminals/exchange/RunLog.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/terminals/FakeExchange.h"

namespace terminals {
namespace {

using testing::FakeExchange;

const std::u16string kLog = u"C:\\Обмен\\exelog.txt";
const std::u16string kPrevious = u"C:\\Обмен\\exelog.old.txt";

std::string Lines(const std::string& tag, int count) {
  std::string text;
  for (int n = 0; n < count; ++n) text += "01.04 10:00:00: " + tag + " " + std::to_string(n) + "\r\n";
  return text;
}

// What the log held when the run began, what the run did to it, and what the reader must find.
struct Case {
  const char* what;
  std::string before, previous_before;
  // During the run: `rotations` renames of the log to its previous file, `during` appended before
  // the first one, `after` the lines of the fresh file.
  int rotations;
  std::string during, after;
  std::string want;
};

TEST(RunLog, ReadsWhatTheRunAddedAlsoAcrossARotation) {
  const std::string old = Lines("earlier run", 50), older = Lines("older run", 40);
  const std::string a = Lines("this run a", 30), b = Lines("this run b", 20), c = Lines("this run c", 10);
  const Case cases[] = {
      {"no rotation", old, older, 0, a, "", a},
      {"no log yet", "", "", 0, a, "", a},
      {"rotated once during the run", old, older, 1, a, b, a + b},
      {"rotated at once, nothing added before", old, older, 1, "", b, b},
      {"the first rotation ever", old, "", 1, a, b, a + b},
      {"no log yet, then rotated", "", "", 1, a, b, a + b},
      // The run's beginning is gone: all that is left of the run is in both files.
      {"rotated twice", old, older, 2, a, c, b + c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FakeExchange files;
    if (!k.before.empty()) files.files[kLog] = k.before;
    if (!k.previous_before.empty()) files.files[kPrevious] = k.previous_before;
    const LogMark mark = MarkLog(files, kLog);
    files.files[kLog] += k.during;
    if (k.rotations >= 1) {
      files.files[kPrevious] = files.files[kLog];
      files.files[kLog] = k.rotations == 2 ? b : k.after;
    }
    if (k.rotations == 2) {
      files.files[kPrevious] = files.files[kLog];
      files.files[kLog] = k.after;
    }
    EXPECT_EQ(AddedSince(files, kLog, mark), k.want);
  }
}

// However much the run added, only its end is read, from a line's start.
TEST(RunLog, ReadsOnlyTheEndFromALinesStart) {
  FakeExchange files;
  files.files[kLog] = Lines("earlier run", 20000);
  const LogMark mark = MarkLog(files, kLog);
  const std::string during = Lines("this run", 30000);  // about 900 KB
  files.files[kPrevious] = files.files[kLog] + during;
  files.files[kLog] = Lines("after the rotation", 30000);
  files.largest_read = 0;
  const std::size_t limit = 64 * 1024;
  const std::string added = AddedSince(files, kLog, mark, limit);
  EXPECT_LE(added.size(), limit);
  EXPECT_GT(added.size(), limit - 100);
  EXPECT_TRUE(added.starts_with("01.04 10:00:00: after the rotation ")) << added.substr(0, 60);
  EXPECT_TRUE(added.ends_with(Lines("after the rotation", 30000).substr(Lines("after the rotation", 29999).size())));
  EXPECT_LE(files.largest_read, limit);
}

}  // namespace
}  // namespace terminals
