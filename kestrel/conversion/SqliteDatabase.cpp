#include "kestrel/conversion/SqliteDatabase.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/conversion/Values.h"

namespace kestrel::conversion {
namespace {

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using ConnectionPtr = std::unique_ptr<sqlite3, ConnectionCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::u16string ErrorText(sqlite3* db) {
  const void* text = sqlite3_errmsg16(db);
  return text ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string(u"SQLite error");
}

// The kind of a failure from SQLite's own code, whatever its text.
Rejection KindOf(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_CONSTRAINT: return Rejection::kIntegrity;
    case SQLITE_FULL: return Rejection::kNoSpace;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return Rejection::kReadOnly;  // the file or a journal beside it cannot be made or written
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Rejection::kBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Rejection::kDamaged;
    default: return Rejection::kOther;
  }
}

// A rejected statement: a constraint violation carries the provider's integrity text first, so that
// people read the same words on both engines.
[[noreturn]] void ThrowStatementError(sqlite3* db, int rc) {
  const Rejection kind = KindOf(rc);
  if (kind == Rejection::kIntegrity) throw DatabaseError(kIntegrityText + ErrorText(db), kind);
  throw DatabaseError(ErrorText(db), kind);
}

int BindBytes(std::u16string_view text) { return static_cast<int>(text.size() * sizeof(char16_t)); }

class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const std::string name = common::ToUtf8(common::FromPath(file));
    const int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
      throw DatabaseError(u"Не удалось открыть базу данных " + common::FromPath(file) + u": " +
                              (raw ? ErrorText(raw) : std::u16string(u"out of memory")),
                          KindOf(rc));
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), 5000);
    // The first read checks that the file is a database at all.
    try {
      original_journal_mode_ = QueryText("PRAGMA journal_mode");
    } catch (...) {
      db_.reset();
      throw;
    }
  }

  // How the connection writes is set with its first statement, once the run has said whether it
  // holds its statements (HoldRun).
  void Configure() {
    if (configured_) return;
    configured_ = true;
    try {
      if (held_ == RunFile::kUnseenCopy)
        ConfigureUnseenCopy();
      else
        ConfigureInPlace();
      if (held_) Run("BEGIN IMMEDIATE");
    } catch (...) {
      Abandon();
      throw;
    }
  }

  // Nobody opens the copy before the run is over, and a failed run throws it away: the one
  // transaction needs no journal on disk (its rollback, and that of a refused statement, happen in
  // memory) and the only flush is the commit's, before the copy replaces the database.
  void ConfigureUnseenCopy() {
    Run("PRAGMA locking_mode=EXCLUSIVE");
    Run("PRAGMA journal_mode=MEMORY");
    Run("PRAGMA synchronous=FULL");
    Run("PRAGMA temp_store=MEMORY");
    Run("PRAGMA cache_size=-16384");
  }

  void ConfigureInPlace() {
    // A held run is one transaction in the write-ahead log: until it commits the file itself is
    // untouched, so a run killed on the way leaves the file, even a copy of it alone, as it was.
    // Otherwise every statement commits on its own. In write-ahead mode with synchronous NORMAL a commit
    // is one append to the log and no flush to disk: a crash of the program loses nothing that
    // was committed, and a crash of the system loses at most the last commits and never corrupts
    // the file. Flushes happen only when the log is folded back (every 10000 pages and at the end).
    // Nothing else uses the file during a run, so the lock is taken once for the whole run, which
    // also keeps the log's index in memory instead of a side file.
    Run("PRAGMA locking_mode=EXCLUSIVE");
    Run("PRAGMA journal_mode=WAL");
    Run("PRAGMA synchronous=NORMAL");
    Run("PRAGMA wal_autocheckpoint=10000");
    Run("PRAGMA cache_size=-8192");
  }

  ~SqliteDatabase() override {
    if (held_) {
      Abandon();  // a held run that was not closed takes nothing into the file
      return;
    }
    try {
      Close();
    } catch (...) {
      // A stop or a failure already reports its own error; the file is recovered on next open.
    }
  }

  void HoldRun(RunFile file) override {
    RequireOpen();
    if (configured_ || held_) throw DatabaseError(u"Загрузка уже начата");
    held_ = file;
  }

  void Abandon() noexcept override {
    if (!db_) return;
    prepared_.clear();
    find_document_.reset();
    if (held_ && !sqlite3_get_autocommit(db_.get())) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    held_.reset();
    // In write-ahead mode the rolled back pages never reached the file; the log goes as after any run.
    try {
      if (configured_) FoldBack(false);
    } catch (...) {
      // the next opening recovers whatever is left
    }
    sqlite3_close_v2(db_.release());
  }

  // Everything goes back into the one file, which is what gets copied to the terminal, in the
  // journal mode the file came with.
  void FoldBack(bool unseen_copy) {
    const bool stays_wal = !unseen_copy && common::EqualsNoCase(common::ToU16(original_journal_mode_), u"wal");
    Run("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!stays_wal && !original_journal_mode_.empty()) Run("PRAGMA journal_mode=" + original_journal_mode_);
  }

  void Execute(std::u16string_view sql) override {
    Ready();
    StatementPtr stmt = Prepare(sql);
    Step(stmt.get());
  }

  void Insert(const InsertStatement& statement, std::span<const std::u16string_view> values) override {
    Write(statement, values);
  }

  void Update(const UpdateStatement& statement, std::span<const std::u16string_view> values) override {
    Write(statement, values);
  }

  std::optional<std::u16string> LookUp(const Lookup& lookup, std::span<const std::u16string_view> keys) override {
    std::vector<std::u16string> rows = Query(lookup, keys, 1);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  }

  std::vector<std::u16string> LookUpAll(const Lookup& lookup, std::span<const std::u16string_view> keys) override {
    return Query(lookup, keys, SIZE_MAX);
  }

  std::optional<DocumentRef> FindDocument(std::u16string_view idout) override {
    Ready();
    if (!find_document_) find_document_ = Prepare(kFindDocumentSql);
    sqlite3_stmt* stmt = find_document_.get();
    sqlite3_bind_text16(stmt, 1, idout.data(), BindBytes(idout), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    std::optional<DocumentRef> found;
    if (rc == SQLITE_ROW) found = DocumentRef{ColumnText(stmt, 0), ColumnText(stmt, 1)};
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return found;
  }

  void Close() override {
    if (!db_) return;
    if (!configured_) {  // nothing was written
      sqlite3_close_v2(db_.release());
      return;
    }
    prepared_.clear();
    find_document_.reset();
    const bool unseen_copy = held_ == RunFile::kUnseenCopy;
    if (held_) {
      try {
        if (sqlite3_get_autocommit(db_.get())) LoseRun();
        Run("COMMIT");
      } catch (...) {
        Abandon();
        throw;
      }
      held_.reset();
    }
    if (unseen_copy) {
      FoldBack(true);
    } else {
      // Committed: the run's rows are safe in the write-ahead log even when they cannot be folded
      // into the file now (a full disk); the next opening folds them, as the push does before it
      // copies the file. The run succeeded.
      try {
        FoldBack(false);
      } catch (const DatabaseError&) {
      }
    }
    const int rc = sqlite3_close(db_.get());
    if (rc != SQLITE_OK) {
      const std::u16string text = ErrorText(db_.get());
      db_.reset();
      throw DatabaseError(text, KindOf(rc));
    }
    db_.release();
  }

 private:
  void Write(const Statement& statement, std::span<const std::u16string_view> values) {
    Ready();
    sqlite3_stmt* stmt = Prepared(statement.sql());
    if (values.size() != statement.columns().size())
      throw DatabaseError(u"Число значений не совпадает с числом столбцов");
    Bind(stmt, statement.columns(), values);
    Step(stmt);
  }

  // The first column of at most `limit` rows.
  std::vector<std::u16string> Query(const Lookup& lookup, std::span<const std::u16string_view> keys,
                                    std::size_t limit) {
    Ready();
    sqlite3_stmt* stmt = Prepared(lookup.sql);
    if (keys.size() != lookup.keys.size()) throw DatabaseError(u"Число значений не совпадает с числом столбцов");
    Bind(stmt, lookup.keys, keys);
    std::vector<std::u16string> rows;
    int rc = SQLITE_ROW;
    while (rows.size() < limit && (rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(ColumnText(stmt, 0));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return rows;
  }

  // Binds every value as a parameter of its column's kind; the bindings are cleared on a failure.
  void Bind(sqlite3_stmt* stmt, const std::vector<Column>& columns, std::span<const std::u16string_view> values) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      const std::u16string_view value = values[i];
      int rc = SQLITE_OK;
      switch (columns[i].kind) {
        case ValueKind::kNumber: {
          const auto number = ParseDecimal(value);
          if (!number) {
            sqlite3_clear_bindings(stmt);
            throw DatabaseError(NotANumberMessage(columns[i].name, value));
          }
          if (const auto whole = number->ToInt64())
            rc = sqlite3_bind_int64(stmt, index, *whole);
          else
            rc = sqlite3_bind_double(stmt, index, number->ToDouble());
          break;
        }
        case ValueKind::kDateTime:
        case ValueKind::kText:
          rc = sqlite3_bind_text16(stmt, index, value.data(), BindBytes(value), SQLITE_STATIC);
          break;
      }
      if (rc != SQLITE_OK) {
        sqlite3_clear_bindings(stmt);
        ThrowStatementError(db_.get(), rc);
      }
    }
  }

  // Runs a statement to its end; the statement is reset for reuse whatever happens.
  void Step(sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) Fail(rc);
  }

  struct Cached {
    std::u16string sql;
    StatementPtr stmt;
  };

  void RequireOpen() const {
    if (!db_) throw DatabaseError(u"Соединение с базой данных закрыто");
  }

  // Every statement goes through here: configured with the first, and a held run that SQLite rolled
  // back by itself (as it may on a full disk) never goes on statement by statement.
  void Ready() {
    RequireOpen();
    Configure();
    if (held_ && sqlite3_get_autocommit(db_.get())) LoseRun();
  }

  [[noreturn]] void LoseRun() {
    throw DatabaseError(u"SQLite отменил транзакцию загрузки", Rejection::kRunLost);
  }

  // A statement of a held run failed: when SQLite dropped the whole transaction with it, the run is
  // lost whatever the statement's own kind.
  [[noreturn]] void Fail(int rc) {
    if (held_ && sqlite3_get_autocommit(db_.get())) {
      const std::u16string text = ErrorText(db_.get());
      const Rejection kind = KindOf(rc);
      throw DatabaseError(text, IsFileTrouble(kind) ? kind : Rejection::kRunLost);
    }
    ThrowStatementError(db_.get(), rc);
  }

  StatementPtr Prepare(std::u16string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare16_v3(db_.get(), sql.data(), BindBytes(sql), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    StatementPtr stmt(raw);
    if (rc != SQLITE_OK) Fail(rc);
    if (!stmt) throw DatabaseError(u"Пустая команда: " + std::u16string(sql));
    return stmt;
  }

  // Each statement is prepared once per connection and reused for every row.
  sqlite3_stmt* Prepared(std::u16string_view sql) {
    for (auto& cached : prepared_)
      if (cached.sql == sql) return cached.stmt.get();
    prepared_.push_back({std::u16string(sql), Prepare(sql)});
    return prepared_.back().stmt.get();
  }

  static std::u16string ColumnText(sqlite3_stmt* stmt, int column) {
    const void* text = sqlite3_column_text16(stmt, column);
    return text ? std::u16string(static_cast<const char16_t*>(text)) : std::u16string();
  }

  void Run(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      const std::u16string text = error ? common::FromUtf8(error) : ErrorText(db_.get());
      sqlite3_free(error);
      throw DatabaseError(text, KindOf(rc));
    }
  }

  std::string QueryText(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr);
    StatementPtr stmt(raw);
    if (rc != SQLITE_OK) throw DatabaseError(ErrorText(db_.get()), KindOf(rc));
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) throw DatabaseError(ErrorText(db_.get()), KindOf(rc));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    return text ? text : "";
  }

  ConnectionPtr db_;
  bool configured_ = false;
  std::optional<RunFile> held_;
  std::string original_journal_mode_;
  std::vector<Cached> prepared_;
  StatementPtr find_document_;
};

}  // namespace

std::unique_ptr<Database> OpenSqliteDatabase(const std::filesystem::path& file) {
  return std::make_unique<SqliteDatabase>(file);
}

}  // namespace kestrel::conversion
