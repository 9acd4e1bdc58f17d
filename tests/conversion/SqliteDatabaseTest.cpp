#include "kestrel/conversion/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestDatabase.h"
#include "common/text.h"
#include "kestrel/conversion/Database.h"
#include "kestrel/conversion/Values.h"
#include "tests/support/TerminalDatabaseFixture.h"

namespace kestrel::conversion {
namespace {

using kestrel::testing::CreateTestDatabase;
using kestrel::testing::DatabaseErrorOf;
using kestrel::testing::ExecSql;
using kestrel::testing::kDocument;
using kestrel::testing::kGoods;
using kestrel::testing::QueryRows;
using kestrel::testing::ScratchFolder;
using Rows = std::vector<std::string>;

class SqliteDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateTestDatabase(file_); }

  std::u16string InsertError(Database& db, std::vector<std::u16string_view> values) {
    const auto error = DatabaseErrorOf([&] { db.Insert(kGoods, values); });
    last_kind_ = error.kind;
    return error.message;
  }

  std::string JournalMode() { return QueryRows(file_, "PRAGMA journal_mode").at(0); }
  bool HasSideFiles() {
    return std::filesystem::exists(file_.string() + "-wal") || std::filesystem::exists(file_.string() + "-journal");
  }

  ScratchFolder dir_;
  std::filesystem::path file_ = dir_.path() / "dbtsd_v2.2.sdf";
  Rejection last_kind_ = Rejection::kOther;
};

TEST_F(SqliteDatabaseTest, UpdatesAndLookupsBindTheirValues) {
  ExecSql(file_, "INSERT INTO tbshtrih (idout, shtrih, subname) VALUES ('1', '461', 'a'), ('2', '462', 'b');"
                 "INSERT INTO tbfoods (idout, name) VALUES ('1', 'x');");
  auto db = OpenTerminalDatabase(file_, u"pw");
  const Lookup owner{u"SELECT idout FROM tbshtrih WHERE shtrih = ?", {{u"shtrih", ValueKind::kText}}};
  const std::u16string_view hostile[] = {u"461' OR '1'='1"};
  EXPECT_FALSE(db->LookUp(owner, hostile));
  const std::u16string_view found[] = {u"462"};
  EXPECT_EQ(db->LookUp(owner, found), u"2");
  const Lookup count{u"SELECT COUNT(*) FROM tbfoods", {}};
  EXPECT_EQ(db->LookUp(count, {}), u"1");
  const Lookup every{u"SELECT shtrih FROM tbshtrih WHERE shtrih > ? ORDER BY shtrih", {{u"shtrih", ValueKind::kText}}};
  const std::u16string_view from[] = {u"4"};
  EXPECT_EQ(db->LookUpAll(every, from), (std::vector<std::u16string>{u"461", u"462"}));
  EXPECT_TRUE(db->LookUpAll(every, found).empty());

  const UpdateStatement rename(u"tbshtrih", {{u"shtrih", ValueKind::kText}, {u"subname", ValueKind::kText}},
                               {{u"idout", ValueKind::kText}});
  const std::u16string_view to_taken[] = {u"461", u"c", u"2"};
  EXPECT_EQ(DatabaseErrorOf([&] { db->Update(rename, to_taken); }).kind, Rejection::kIntegrity)
      << "a barcode already there";
  const std::u16string_view quoted[] = {u"463", u"O'Brien; --", u"2"};
  db->Update(rename, quoted);
  db->Close();
  EXPECT_EQ(QueryRows(file_, "SELECT idout, shtrih, subname FROM tbshtrih ORDER BY idout"),
            (Rows{"1|461|a", "2|463|O'Brien; --"}));
  EXPECT_EQ(rename.Render(quoted), u"UPDATE tbshtrih SET shtrih = '463', subname = 'O''Brien; --' WHERE idout = '2'");
}

TEST_F(SqliteDatabaseTest, ValuesAreStoredAsPlainValuesNeverExecuted) {
  auto db = OpenTerminalDatabase(file_, u"pw");
  const std::u16string_view hostile[] = {
      u"1'); DELETE FROM tbfoods; --", u"50% \"off\" \\n O'Brien; `x`", u"12.5", u"-7"};
  db->Insert(kGoods, hostile);
  const std::u16string_view cyrillic[] = {u"2", u"Сыр «Российский»", u"1250.00", u"0"};
  db->Insert(kGoods, cyrillic);
  db->Close();
  EXPECT_EQ(QueryRows(file_, "SELECT idout, name, pricein, priceout, typeof(pricein) FROM tbfoods ORDER BY rowid"),
            (Rows{"1'); DELETE FROM tbfoods; --|50% \"off\" \\n O'Brien; `x`|12.5|-7|real",
                  "2|Сыр «Российский»|1250|0|integer"}));
}

TEST_F(SqliteDatabaseTest, IntegrityRejectionCarriesTheProviderTextThenSqlites) {
  auto db = OpenTerminalDatabase(file_, u"");
  const std::u16string_view row[] = {u"1", u"a", u"1", u"2"};
  db->Insert(kGoods, row);
  EXPECT_EQ(InsertError(*db, {u"1", u"b", u"3", u"4"}),
            std::u16string(kIntegrityText) + u"UNIQUE constraint failed: tbfoods.idout");
  EXPECT_EQ(last_kind_, Rejection::kIntegrity);
  // A statement that failed leaves the cached statement usable.
  db->Insert(kGoods, std::vector<std::u16string_view>{u"2", u"b", u"3", u"4"});
  db->Close();
  EXPECT_EQ(QueryRows(file_, "SELECT idout, name FROM tbfoods ORDER BY idout"), (Rows{"1|a", "2|b"}));
}

TEST_F(SqliteDatabaseTest, MalformedNumberFailsWithItsOwnTextAndStoresNothing) {
  auto db = OpenTerminalDatabase(file_, u"");
  for (std::u16string_view bad : {u"", u"1 250", u"abc", u"1,5"}) {
    const auto text = InsertError(*db, {u"9", u"x", bad, u"0"});
    EXPECT_EQ(text, NotANumberMessage(u"pricein", bad));
    EXPECT_EQ(last_kind_, Rejection::kOther);
    EXPECT_EQ(text.find(kIntegrityText), std::u16string::npos);
  }
  db->Close();
  EXPECT_EQ(QueryRows(file_, "SELECT count(*) FROM tbfoods"), Rows{"0"});
}

TEST_F(SqliteDatabaseTest, OtherRejectionsGiveSqlitesOwnText) {
  auto db = OpenTerminalDatabase(file_, u"");
  EXPECT_EQ(DatabaseErrorOf([&] { db->Execute(u"DELETE FROM tbnothing"); }).message, u"no such table: tbnothing");
}

TEST_F(SqliteDatabaseTest, EveryStatementSurvivesACrashOfTheProgram) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork";
#else
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto db = OpenTerminalDatabase(file_, u"");
    db->Insert(kGoods, std::vector<std::u16string_view>{u"1", u"a", u"1", u"2"});
    db->Insert(kGoods, std::vector<std::u16string_view>{u"2", u"b", u"1", u"2"});
    db->Execute(u"DELETE FROM tbfoods WHERE idout = '2'");
    _exit(0);  // no close, no destructors: as if the program died here
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::filesystem::exists(file_.string() + "-wal")) << "the committed rows wait in the log";
  OpenTerminalDatabase(file_, u"")->Close();  // the next run recovers them
  EXPECT_FALSE(HasSideFiles());
  EXPECT_EQ(QueryRows(file_, "SELECT idout FROM tbfoods"), Rows{"1"});
#endif
}

// Clearing a full table is one transaction of thousands of log frames.
TEST_F(SqliteDatabaseTest, ALargeClearingAndTheRowsAfterItSurviveACrashOfTheProgramWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork";
#else
  ExecSql(file_,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
          "INSERT INTO tbfoods (idout, name) SELECT 'goods ' || i, printf('%.100c', 'x') FROM n");
  ASSERT_EQ(QueryRows(file_, "SELECT count(*) FROM tbfoods"), Rows{"20000"});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto db = OpenTerminalDatabase(file_, u"");
    db->Execute(u"DELETE FROM tbfoods");
    db->Insert(kGoods, std::vector<std::u16string_view>{u"after", u"a", u"1", u"2"});
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  OpenTerminalDatabase(file_, u"")->Close();
  EXPECT_EQ(QueryRows(file_, "PRAGMA integrity_check"), Rows{"ok"});
  EXPECT_EQ(QueryRows(file_, "SELECT idout FROM tbfoods"), Rows{"after"});
#endif
}

TEST_F(SqliteDatabaseTest, FindDocumentGivesTheFirstMatchAsText) {
  auto db = OpenTerminalDatabase(file_, u"");
  EXPECT_FALSE(db->FindDocument(u"D1"));
  db->Insert(kDocument, std::vector<std::u16string_view>{u"7", u"D0", u"n", u"2026-12-03 00:00:00", u"", u"0"});
  db->Insert(kDocument, std::vector<std::u16string_view>{u"7", u"D1", u"n", u"2026-12-03 00:00:00", u"", u"0"});
  const auto found = db->FindDocument(u"D1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, u"2");
  EXPECT_EQ(found->typedoc, u"7");
  EXPECT_FALSE(db->FindDocument(u"d1"));
}

TEST_F(SqliteDatabaseTest, AfterCloseTheFileAloneHoldsEveryRowWithItsOwnJournalMode) {
  ASSERT_EQ(JournalMode(), "delete");
  {
    auto db = OpenTerminalDatabase(file_, u"");
    db->Insert(kGoods, std::vector<std::u16string_view>{u"1", u"a", u"1", u"2"});
    EXPECT_TRUE(std::filesystem::exists(file_.string() + "-wal")) << "the run writes ahead";
    db->Close();
  }
  EXPECT_FALSE(HasSideFiles());
  EXPECT_EQ(JournalMode(), "delete");
  // A copy of the file alone has the row: that is what the terminal receives.
  const auto copy = dir_.path() / "copy.sdf";
  std::filesystem::copy_file(file_, copy);
  EXPECT_EQ(QueryRows(copy, "SELECT idout FROM tbfoods"), Rows{"1"});
}

TEST_F(SqliteDatabaseTest, DestroyedWithoutCloseStillFoldsTheLogBack) {
  {
    auto db = OpenTerminalDatabase(file_, u"");
    db->Insert(kGoods, std::vector<std::u16string_view>{u"1", u"a", u"1", u"2"});
  }
  EXPECT_FALSE(HasSideFiles());
  EXPECT_EQ(JournalMode(), "delete");
}

TEST_F(SqliteDatabaseTest, FileInWriteAheadModeStaysInIt) {
  kestrel::testing::ExecSql(file_, "PRAGMA journal_mode=WAL");
  {
    auto db = OpenTerminalDatabase(file_, u"");
    db->Insert(kGoods, std::vector<std::u16string_view>{u"1", u"a", u"1", u"2"});
    db->Close();
  }
  EXPECT_FALSE(std::filesystem::exists(file_.string() + "-wal"));
  EXPECT_EQ(JournalMode(), "wal");
  const auto copy = dir_.path() / "copy.sdf";
  std::filesystem::copy_file(file_, copy);
  EXPECT_EQ(QueryRows(copy, "SELECT idout FROM tbfoods"), Rows{"1"});
}

// A held run takes effect with Close and not before; Abandon, or an end without Close, leaves the
// file as it was, whether the run writes the file itself or a copy no one sees.
TEST_F(SqliteDatabaseTest, AHeldRunTakesEffectWithCloseAndOnlyThen) {
  for (const RunFile file : {RunFile::kInPlace, RunFile::kUnseenCopy}) {
    SCOPED_TRACE(static_cast<int>(file));
    ExecSql(file_, "DELETE FROM tbfoods; INSERT INTO tbfoods (idout, name) VALUES ('old', 'x')");
    for (const int end : {0, 1, 2}) {  // Abandon, destroyed, Close
      auto db = OpenTerminalDatabase(file_, u"");
      db->HoldRun(file);
      db->Execute(u"DELETE FROM tbfoods");
      db->Insert(kGoods, std::vector<std::u16string_view>{u"new", u"a", u"1", u"2"});
      EXPECT_EQ(InsertError(*db, {u"new", u"b", u"1", u"2"}).find(kIntegrityText), 0u);
      db->Insert(kGoods, std::vector<std::u16string_view>{u"new2", u"a", u"1", u"2"});  // goes on after a refusal
      if (end == 0) db->Abandon();
      if (end == 2) db->Close();
      db.reset();
      EXPECT_FALSE(HasSideFiles());
      EXPECT_EQ(JournalMode(), "delete");
      const Rows expected = end == 2 ? Rows{"new", "new2"} : Rows{"old"};
      EXPECT_EQ(QueryRows(file_, "SELECT idout FROM tbfoods ORDER BY idout"), expected) << end;
    }
  }
}

// A copy of a file in write-ahead mode is written with its journal in memory and goes back into the
// file's own mode, with every row in the file alone.
TEST_F(SqliteDatabaseTest, AnUnseenCopyKeepsTheFilesOwnJournalMode) {
  ExecSql(file_, "PRAGMA journal_mode=WAL");
  auto db = OpenTerminalDatabase(file_, u"");
  db->HoldRun(RunFile::kUnseenCopy);
  db->Insert(kGoods, std::vector<std::u16string_view>{u"1", u"a", u"1", u"2"});
  EXPECT_FALSE(HasSideFiles()) << "nothing of the run on disk before its commit";
  db->Close();
  EXPECT_FALSE(std::filesystem::exists(file_.string() + "-wal"));
  EXPECT_EQ(JournalMode(), "wal");
  const auto copy = dir_.path() / "copy.sdf";
  std::filesystem::copy_file(file_, copy);
  EXPECT_EQ(QueryRows(copy, "SELECT idout FROM tbfoods"), Rows{"1"});
}

// A run in the file itself that is killed half-way: the file alone, as a push copies it, still
// holds yesterday's rows, and so does the database once it is opened again.
TEST_F(SqliteDatabaseTest, AHeldRunKilledHalfWayLeavesTheFileAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork";
#else
  ExecSql(file_,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
          "INSERT INTO tbfoods (idout, name) SELECT 'goods ' || i, printf('%.100c', 'x') FROM n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto db = OpenTerminalDatabase(file_, u"");
    db->HoldRun(RunFile::kInPlace);
    db->Execute(u"DELETE FROM tbfoods");
    for (int i = 0; i < 5000; ++i) {
      const std::u16string code = u"new " + common::ToU16(static_cast<long long>(i));
      db->Insert(kGoods, std::vector<std::u16string_view>{code, u"a", u"1", u"2"});
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto copy = dir_.path() / "copy.sdf";
  std::filesystem::copy_file(file_, copy);
  EXPECT_EQ(QueryRows(copy, "SELECT count(*) FROM tbfoods WHERE idout LIKE 'goods %'"), Rows{"20000"});
  OpenTerminalDatabase(file_, u"")->Close();
  EXPECT_EQ(QueryRows(file_, "PRAGMA integrity_check"), Rows{"ok"});
  EXPECT_EQ(QueryRows(file_, "SELECT count(*) FROM tbfoods"), Rows{"20000"});
#endif
}

// Troubles of the file are known by SQLite's codes, whatever its words.
TEST_F(SqliteDatabaseTest, ADamagedFileIsKnownByItsKind) {
  std::string bytes = "SQLite format 3";
  bytes += '\0';
  bytes += std::string(8192, '\x5a');
  { std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes; }
  const auto error = DatabaseErrorOf([&] {
    auto db = OpenTerminalDatabase(file_, u"");
    db->Execute(u"DELETE FROM tbfoods");
  });
  EXPECT_EQ(error.kind, Rejection::kDamaged) << common::ToUtf8(error.message);
}

TEST_F(SqliteDatabaseTest, MissingFileIsNeverCreated) {
  std::filesystem::remove(file_);
  EXPECT_THROW(OpenTerminalDatabase(file_, u""), DatabaseError);
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SqliteDatabaseTest, EngineIsChosenFromTheFileItself) {
  const auto other = dir_.path() / "other.sdf";
  { std::ofstream(other, std::ios::binary) << "not a SQLite file at all"; }
  EXPECT_TRUE(HasSqliteHeader(file_));
  EXPECT_FALSE(HasSqliteHeader(other));
  EXPECT_THROW(OpenTerminalDatabase(other, u""), DatabaseError) << "no foreign engine here";

  std::u16string password_seen;
  const DatabaseOpener foreign = [&](const std::filesystem::path&, const std::u16string& password) -> std::unique_ptr<Database> {
    password_seen = password;
    throw DatabaseError(u"foreign");
  };
  EXPECT_THROW(OpenTerminalDatabase(other, u"secret", foreign), DatabaseError);
  EXPECT_EQ(password_seen, u"secret");
  password_seen.clear();
  OpenTerminalDatabase(file_, u"secret", foreign)->Close();
  EXPECT_EQ(password_seen, u"") << "a SQLite file never goes to the foreign engine";
}

}  // namespace
}  // namespace kestrel::conversion
