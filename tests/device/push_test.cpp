#include "tests/device/DeviceTestFixture.h"

#include <sqlite3.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrel::testing {
namespace {

const std::u16string kDeviceDb = std::u16string(kDeviceFolder) + u"dbtsd_v2.2.sdf";
const std::u16string kDevicePart = kDeviceDb + u".part";
const std::string kWorkingDb = "the terminal's working database";
const std::u16string kPushFailed = u"При передаче возникли ошибки!";
const std::u16string kPreviousKept = kPushFailed + u"\r\nНа ТСД осталась прежняя база данных.";

class PushTest : public DeviceTest {
 protected:
  bool Push() { return SendDatabase(env, env.params.program_folder, env.edit2); }

  void ExpectFailedPush() {
    ASSERT_FALSE(Dialogs().empty());
    EXPECT_EQ(Dialogs().back().kind, Dialog::Message);
    EXPECT_EQ(Dialogs().back().text, kPreviousKept);
    ASSERT_FALSE(LogMessages().empty());
    EXPECT_EQ(LogMessages().back(), u"Ошибка при передаче данных");
    const std::u16string reason = env.TakeFailureNote();
    EXPECT_TRUE(reason.starts_with(kPushFailed + u"\r\n")) << common::ToUtf8(reason);
    EXPECT_GT(reason.size(), kPushFailed.size() + 2) << "with the error's own text";
    EXPECT_FALSE(terminal.LinkOpen()) << "the link is ended after a failed push";
    EXPECT_EQ(terminal.OpenHandles(), 0);
    ASSERT_EQ(env.fake_ui.progress.size(), 1u);
    EXPECT_TRUE(env.fake_ui.progress[0].destroyed);
    // The terminal keeps the database it had; nothing partial is left beside it.
    EXPECT_EQ(terminal.files[kDeviceDb], kWorkingDb);
    EXPECT_FALSE(terminal.files.contains(kDevicePart));
  }
};

struct BlockCase {
  std::size_t size;
  std::vector<std::uint32_t> blocks;
  friend void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.size << " bytes"; }
};

class PushBlocksTest : public PushTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(PushBlocksTest, CopiesTheWholeFileInBlocksOfOneHundredThousand) {
  const auto& c = GetParam();
  const std::string db = Pattern(c.size);
  WriteLocal(u"dbtsd_v2.2.sdf", db);
  terminal.files[kDeviceDb] = "an older, longer database that must be replaced entirely";

  ASSERT_TRUE(Push());
  EXPECT_EQ(terminal.files[kDeviceDb], db);
  EXPECT_EQ(terminal.writes, c.blocks);

  // One memo line per block: date and time, position, size.
  ASSERT_EQ(env.memo2.size(), c.blocks.size());
  std::uint32_t position = 0;
  std::vector<std::int64_t> bar;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    position += c.blocks[i];
    bar.push_back(position);
    EXPECT_EQ(env.memo2[i], u"03.12.2026 14:05:09 - " + common::ToU16(static_cast<long long>(position)) + u" - " +
                                common::ToU16(static_cast<long long>(c.size)));
  }
  const auto& progress = env.fake_ui.progress.at(0);
  EXPECT_EQ(progress.bar1, (std::vector<std::int64_t>{100}));
  bar.insert(bar.begin(), 0);
  EXPECT_EQ(progress.bar2, bar);
  EXPECT_EQ(progress.bar2_max, static_cast<std::int64_t>(c.size));
  EXPECT_TRUE(progress.shown);
  EXPECT_TRUE(progress.destroyed);

  EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"ТСД подключен", u"Начало передачи данных на ТСД",
                                                         u"Данные выгружены"}));
  EXPECT_TRUE(Dialogs().empty()) << "the caller adds the success message";
  EXPECT_FALSE(terminal.LinkOpen());
  EXPECT_EQ(terminal.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PushBlocksTest,
                         ::testing::Values(BlockCase{0, {}}, BlockCase{100000, {100000}},
                                           BlockCase{100001, {100000, 1}},
                                           BlockCase{250000, {100000, 100000, 50000}}));

TEST_F(PushTest, CreatesTheDeviceFileAnewForWritingWithoutSharing) {
  WriteLocal(u"dbtsd_v2.2.sdf", "x");
  terminal.files[kDeviceDb] = kWorkingDb;
  terminal.files[kDevicePart] = "left over from a broken push";
  ASSERT_TRUE(Push());
  ASSERT_EQ(terminal.opened.size(), 1u);
  const auto& o = terminal.opened[0];
  EXPECT_EQ(o.path, kDevicePart) << "written beside the terminal's database";
  EXPECT_EQ(o.access, kGenericWrite);
  EXPECT_EQ(o.share, kNoSharing);
  EXPECT_EQ(o.disposition, kCreateAlways);
  EXPECT_EQ(o.attributes, kFileAttributeNormal);
  // Moved into place only once closed: the old database goes, the new one takes its name.
  EXPECT_EQ(terminal.calls, (std::vector<std::string>{"CeRapiInitEx", "CeCreateFile", "CeWriteFile", "CeCloseHandle",
                                                      "CeMoveFile", "CeDeleteFile", "CeMoveFile", "CeRapiUninit"}));
  EXPECT_EQ(terminal.files[kDeviceDb], "x");
  EXPECT_FALSE(terminal.files.contains(kDevicePart));
}

TEST_F(PushTest, DeviceFolderIsUsedExactlyAsTyped) {
  WriteLocal(u"dbtsd_v2.2.sdf", "x");
  for (const std::u16string folder : {u"\\Program Files\\ZEMTA_TSD_V2.2", u""}) {
    terminal.opened.clear();
    ASSERT_TRUE(SendDatabase(env, env.params.program_folder, folder));
    ASSERT_EQ(terminal.opened.size(), 1u);
    EXPECT_EQ(terminal.opened[0].path, folder + u"dbtsd_v2.2.sdf.part");
    EXPECT_EQ(terminal.files[folder + u"dbtsd_v2.2.sdf"], "x");
  }
}

TEST_F(PushTest, MissingLocalDatabaseFailsAndLeavesTheDeviceDatabaseAlone) {
  terminal.files[kDeviceDb] = kWorkingDb;
  EXPECT_FALSE(Push());
  ExpectFailedPush();
  EXPECT_TRUE(env.memo2.empty());
}

// Faults of the device side in the middle of a push: each must fail the push, never succeed.
struct PushFault {
  const char* name;
  void (*arrange)(InMemoryTerminal&);
  friend void PrintTo(const PushFault& f, std::ostream* os) { *os << f.name; }
};

class PushFaultTest : public PushTest, public ::testing::WithParamInterface<PushFault> {};

TEST_P(PushFaultTest, FailsThePush) {
  WriteLocal(u"dbtsd_v2.2.sdf", Pattern(250000));
  terminal.files[kDeviceDb] = kWorkingDb;
  GetParam().arrange(terminal);
  EXPECT_FALSE(Push());
  ExpectFailedPush();
  const auto log = LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), u"Данные выгружены"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PushFaultTest,
    ::testing::Values(
        PushFault{"WriteRefused", [](InMemoryTerminal& t) { t.writes_fail = true; }},
        PushFault{"WriteTakesFewerBytes", [](InMemoryTerminal& t) { t.write_cap = 99999; }},
        PushFault{"LinkDropsInTheSecondBlock", [](InMemoryTerminal& t) { t.drop_after = 150000; }},
        PushFault{"DeviceFileCannotBeCreated", [](InMemoryTerminal& t) { t.unopenable.push_back(kDevicePart); }},
        PushFault{"CloseRefused",
                  [](InMemoryTerminal& t) {
                    t.fail_call = 6;  // start, create, three writes, close
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The old database is deleted to make room and the second move fails too: the complete new file is
// all the terminal has, so it stays, the operator is told where it lies, and the next push replaces it.
TEST_F(PushTest, ASecondFailedMoveKeepsTheCompletePartNamedInTheErrorAndTheNextPushFinishes) {
  const std::string db = Pattern(250000);
  WriteLocal(u"dbtsd_v2.2.sdf", db);
  terminal.files[kDeviceDb] = kWorkingDb;
  terminal.fail_call = 9;  // start, create, three writes, close, move, delete, move
  EXPECT_FALSE(Push());
  ASSERT_EQ(terminal.moved.size(), 2u);
  EXPECT_FALSE(terminal.files.contains(kDeviceDb));
  EXPECT_EQ(terminal.files[kDevicePart], db);
  ASSERT_FALSE(Dialogs().empty());
  EXPECT_EQ(Dialogs().back().text.rfind(kPushFailed + u"\r\n", 0), 0u);
  EXPECT_NE(Dialogs().back().text.find(kDevicePart), std::u16string::npos);
  const auto log = LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[log.size() - 2].find(kDevicePart), std::u16string::npos);
  EXPECT_EQ(log.back(), u"Ошибка при передаче данных");
  EXPECT_FALSE(terminal.LinkOpen());
  EXPECT_EQ(terminal.OpenHandles(), 0);

  terminal.fail_call = 0;
  const std::string newer = Pattern(1000);
  WriteLocal(u"dbtsd_v2.2.sdf", newer);
  ASSERT_TRUE(Push());
  EXPECT_EQ(terminal.files[kDeviceDb], newer);
  EXPECT_FALSE(terminal.files.contains(kDevicePart));
}

// The link breaks half-way and every call after it fails: the partial file is removed over a new
// connection when the device comes back; otherwise the operator learns that it is left, and the
// next push replaces it. Either way the terminal keeps its database and the operator is told so.
TEST_F(PushTest, ACutOffPushRemovesItsPartialFileWhenItCanAndTheNextPushReplacesIt) {
  const std::string db = Pattern(250000);
  for (const bool comes_back : {true, false}) {
    SCOPED_TRACE(comes_back);
    terminal = InMemoryTerminal();
    env.fake_ui = {};
    WriteLocal(u"dbtsd_v2.2.sdf", db);
    terminal.files[kDeviceDb] = kWorkingDb;
    terminal.drop_after = 150000;
    terminal.drop_ends_link = true;
    terminal.comes_back_after_drop = comes_back;
    EXPECT_FALSE(Push());
    EXPECT_EQ(terminal.files[kDeviceDb], kWorkingDb);
    EXPECT_FALSE(terminal.LinkOpen());
    EXPECT_EQ(terminal.OpenHandles(), 0);
    ASSERT_EQ(Dialogs().size(), 1u);
    const std::u16string left = u"На ТСД остался неполный файл " + kDevicePart + u"; следующая передача заменит его.";
    if (comes_back) {
      EXPECT_FALSE(terminal.files.contains(kDevicePart));
      EXPECT_EQ(Dialogs()[0].text, kPreviousKept);
      continue;
    }
    EXPECT_EQ(terminal.files[kDevicePart].size(), 100000u) << "what got through before the break";
    EXPECT_EQ(Dialogs()[0].text, kPreviousKept + u"\r\n" + left);
    const auto log = LogMessages();
    EXPECT_NE(std::find(log.begin(), log.end(), left), log.end());

    terminal.comes_back_after_drop = true;  // the device is back for the next push
    ASSERT_TRUE(Push());
    EXPECT_EQ(terminal.files[kDeviceDb], db);
    EXPECT_FALSE(terminal.files.contains(kDevicePart));
  }
}

// A run that was killed after its commit, before the log went back into the file: what the
// terminal receives holds every committed row, never the file alone without them.
TEST_F(PushTest, ADatabaseLeftWithItsJournalIsMadeWholeBeforeItIsCopied) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork";
#else
  const std::string file = Local(u"dbtsd_v2.2.sdf").string();
  const auto exec = [](const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    return db;
  };
  sqlite3_close(exec(file, "CREATE TABLE tbfoods (idout TEXT); PRAGMA journal_mode=WAL"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    exec(file, "INSERT INTO tbfoods VALUES ('committed')");
    _exit(0);  // no close: the committed row lies in the log beside the file
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(std::filesystem::exists(file + "-wal"));
  ASSERT_TRUE(Push());
  WriteLocal(u"pushed.sdf", terminal.files[kDeviceDb]);
  sqlite3* pushed = exec(Local(u"pushed.sdf").string(), "PRAGMA journal_mode=DELETE");
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(pushed, "SELECT count(*) FROM tbfoods", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1) << "the committed row reached the terminal";
  sqlite3_finalize(count);
  sqlite3_close(pushed);
#endif
}

TEST_F(PushTest, NoDeviceAndNoRetryClosesTheProgressWindowWithoutTheTransferMessage) {
  WriteLocal(u"dbtsd_v2.2.sdf", "x");
  terminal.never_connects = true;
  env.fake_ui.answers = {false};
  EXPECT_FALSE(Push());
  EXPECT_EQ(env.end_requests, 1);
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::Question);
  EXPECT_TRUE(env.fake_ui.progress.at(0).destroyed);
  EXPECT_TRUE(terminal.opened.empty());
}

}  // namespace
}  // namespace kestrel::testing
