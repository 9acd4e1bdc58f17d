// The terminal database killed at random points of a random mix of statements: after recovery the
// file is whole and holds every commit the program saw finish. Each round, a child process runs the
// mix through the conversion's own opening and tells the parent of each commit through a pipe; the
// parent kills it (SIGKILL) either right after a commit or a moment into the next statement, opens
// the file as the next run would, and compares its rows with a replay of the same mix.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestDatabase.h"
#include "common/text.h"
#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {
namespace {

#ifndef _WIN32
using kestrel::testing::CreateTestDatabase;
using kestrel::testing::ExecSql;
using kestrel::testing::QueryRows;
using kestrel::testing::ScratchFolder;

const InsertStatement kGoods(u"tbfoods", {{u"idout", ValueKind::kText}, {u"name", ValueKind::kText}});

// One statement of the mix, the same in the child and in the replay.
struct Step {
  enum Kind { kInsertRow, kInsertMany, kClear, kUpdate } kind;
  int number;  // 1-based place in the mix; names what the statement writes
};

// Rows in a scattered order, so that the index is changed all over while the statement runs: with a
// small cache, pages are written to the log early and written again before the commit.
std::u16string InsertMany(int number) {
  const std::string n = std::to_string(number);
  return common::ToU16(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3000) "
      "INSERT INTO tbfoods (idout, name) SELECT printf('m%d_%05d', " + n + ", (i * 7919) % 5003), "
      "printf('%.60c', 'n') FROM s");
}

void Run(Database& db, const Step& step) {
  const std::string n = std::to_string(step.number);
  switch (step.kind) {
    case Step::kInsertRow: {
      const std::u16string idout = common::ToU16("r" + n);
      const std::u16string_view row[] = {idout, u"row"};
      db.Insert(kGoods, row);
      break;
    }
    case Step::kInsertMany:
      db.Execute(InsertMany(step.number));
      break;
    case Step::kClear:  // most of a large table in one statement
      db.Execute(u"DELETE FROM tbfoods WHERE idout LIKE 'm%' OR idout LIKE 'p%'");
      break;
    case Step::kUpdate:
      db.Execute(common::ToU16("UPDATE tbfoods SET name = 'u" + n + "' WHERE rowid % 5 = " +
                               std::to_string(step.number % 5)));
      break;
  }
}

std::vector<Step> MixFor(std::uint32_t seed, int length) {
  std::mt19937 random(seed);
  std::vector<Step> mix;
  for (int i = 1; i <= length; ++i) {
    const int pick = static_cast<int>(random() % 20);
    const Step::Kind kind = pick < 9 ? Step::kInsertRow : pick < 14 ? Step::kInsertMany : pick < 16 ? Step::kClear
                                                                                                     : Step::kUpdate;
    mix.push_back({kind, i});
  }
  return mix;
}

// The rows of the goods table in one text, to compare two files by.
std::string Contents(const std::filesystem::path& file) {
  std::string all;
  for (const std::string& row : QueryRows(file, "SELECT idout, name FROM tbfoods ORDER BY idout")) all += row + "\n";
  return all;
}

void Prefill(const std::filesystem::path& file) {
  CreateTestDatabase(file);
  ExecSql(file,
          "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 4000) "
          "INSERT INTO tbfoods (idout, name) SELECT printf('p%05d', (i * 7919) % 4001), printf('%.60c', 'x') FROM s");
}

// The cache size a round runs with: none keeps the conversion's own.
const int kCacheSizes[] = {20, 50, 0};

// The child: runs the mix, writes each finished commit's number to `reports`; in lock step it
// waits for a byte on `go_on` before the next statement. Never returns.
[[noreturn]] void RunChild(const std::filesystem::path& file, const std::vector<Step>& mix, int cache_size,
                           int reports, int go_on) {
  try {
    auto db = OpenTerminalDatabase(file, u"");
    if (cache_size != 0) db->Execute(common::ToU16("PRAGMA cache_size=" + std::to_string(cache_size)));
    for (const Step& step : mix) {
      Run(*db, step);
      const std::int32_t done = step.number;
      if (write(reports, &done, sizeof done) != sizeof done) _exit(3);
      if (go_on >= 0) {
        char byte = 0;
        if (read(go_on, &byte, 1) != 1) _exit(4);
      }
    }
  } catch (...) {
    _exit(2);
  }
  pause();  // the whole mix ran; the parent kills us here
  _exit(5);
}

struct RoundResult {
  int commits = 0;  // commits the child reported before it died
  bool lost = false;
  std::string problem;
};

RoundResult RunRound(std::uint32_t seed) {
  std::mt19937 random(seed * 7 + 1);
  const int cache_size = kCacheSizes[seed % 3];
  const std::vector<Step> mix = MixFor(seed, 12);
  const bool lock_step = seed % 2 == 0;
  const int kill_after = 1 + static_cast<int>(random() % mix.size());  // commits seen before the kill
  const auto delay_us = static_cast<useconds_t>(random() % 3000);

  ScratchFolder dir;
  const auto file = dir.path() / "dbtsd_v2.2.sdf";
  const auto replay = dir.path() / "replay.sdf";
  Prefill(file);
  std::filesystem::copy_file(file, replay);

  int reports[2], go_on[2];
  if (pipe(reports) != 0 || pipe(go_on) != 0) return {0, true, "no pipe"};
  const pid_t child = fork();
  if (child < 0) return {0, true, "no fork"};
  if (child == 0) {
    close(reports[0]);
    close(go_on[1]);
    RunChild(file, mix, cache_size, reports[1], lock_step ? go_on[0] : -1);
  }
  close(reports[1]);
  close(go_on[0]);
  RoundResult result;
  std::int32_t done = 0;
  while (result.commits < kill_after && read(reports[0], &done, sizeof done) == sizeof done) {
    result.commits = done;
    if (lock_step && result.commits < kill_after && write(go_on[1], "g", 1) != 1) break;
  }
  if (!lock_step) usleep(delay_us);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Commits the child reported while the parent was not reading yet.
  while (read(reports[0], &done, sizeof done) == sizeof done) result.commits = done;
  close(reports[0]);
  close(go_on[1]);
  if (!WIFSIGNALED(status)) return {result.commits, true, "the child ended on its own: " + std::to_string(status)};

  // The next run recovers the file; it must be whole and hold every reported commit.
  OpenTerminalDatabase(file, u"")->Close();
  if (const auto check = QueryRows(file, "PRAGMA integrity_check"); check != std::vector<std::string>{"ok"}) {
    result.lost = true;
    result.problem = "integrity_check: " + check.at(0);
    return result;
  }
  const std::string recovered = Contents(file);
  // The replay without a crash: the state after the last reported commit, or after the one the child
  // may have finished without getting to report it.
  auto db = OpenTerminalDatabase(replay, u"");
  for (int i = 0; i < result.commits; ++i) Run(*db, mix[static_cast<std::size_t>(i)]);
  db->Close();
  if (recovered == Contents(replay)) return result;
  if (result.commits < static_cast<int>(mix.size())) {
    db = OpenTerminalDatabase(replay, u"");
    Run(*db, mix[static_cast<std::size_t>(result.commits)]);
    db->Close();
    if (recovered == Contents(replay)) return result;
  }
  result.lost = true;
  result.problem = "the rows differ from every state at or after commit " + std::to_string(result.commits);
  return result;
}

TEST(SqliteCrashTest, EveryReportedCommitSurvivesAKillAtARandomPoint) {
  constexpr std::uint32_t kRounds = 36;
  int commits = 0, lost = 0;
  for (std::uint32_t seed = 1; seed <= kRounds; ++seed) {
    const RoundResult r = RunRound(seed);
    commits += r.commits;
    if (r.lost) {
      ++lost;
      ADD_FAILURE() << "round " << seed << " (cache " << kCacheSizes[seed % 3] << ", "
                    << (seed % 2 == 0 ? "killed right after a commit" : "killed during a statement")
                    << ", after commit " << r.commits << "): " << r.problem;
    }
  }
  std::cout << "crash rounds: " << kRounds << ", commits checked: " << commits << ", lost: " << lost << std::endl;
  EXPECT_EQ(lost, 0);
}
#else
TEST(SqliteCrashTest, EveryReportedCommitSurvivesAKillAtARandomPoint) { GTEST_SKIP() << "needs fork"; }
#endif

}  // namespace
}  // namespace kestrel::conversion
