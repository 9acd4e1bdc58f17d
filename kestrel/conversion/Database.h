#pragma once
// The terminal database as the conversion needs it: open, execute a statement without rows (values
// bound as parameters, never spliced into the text), look up a document, close. Two engines sit
// behind it: SQLite (portable) and ADO over the SQL Server Compact provider (Windows only).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/DatabaseOpener.h"
#include "kestrel/conversion/Errors.h"

namespace kestrel::conversion {

// The provider's text for a row that breaks an integrity constraint. The SQLite engine puts it
// before its own text, so that people read the same words on both engines; the conversion tells
// rejections apart by their kind, never by this text.
inline constexpr char16_t kIntegrityText[] = u"Значение нарушило ограничения целостности ";

inline constexpr char16_t kDatabaseFileName[] = u"dbtsd_v2.2.sdf";

// What kind of failure a statement met, as the engine reports it in its own codes.
enum class Rejection {
  kOther,
  kIntegrity,  // the row breaks one of the database's integrity constraints
  // Troubles of the file rather than of a row: no later statement can fare better.
  kNoSpace,   // the disk is full
  kReadOnly,  // the file or its folder may not be written
  kBusy,      // another program holds the file
  kDamaged,   // the file is not a sound database
  kRunLost,   // the engine dropped what a held run had written so far
};

// Whether the kind is a trouble of the file, which ends a run, not a refused row.
bool IsFileTrouble(Rejection kind);

// A failure of the database layer, with the engine's own text and its kind.
class DatabaseError : public ConversionError {
 public:
  explicit DatabaseError(std::u16string message, Rejection kind = Rejection::kOther)
      : ConversionError(std::move(message)), kind_(kind) {}
  Rejection kind() const { return kind_; }

 private:
  Rejection kind_;
};

enum class ValueKind { kText, kNumber, kDateTime };

struct Column {
  std::u16string_view name;
  ValueKind kind;
};

// A statement that writes one row, with one value per bound column. Values are passed as texts:
// numbers as plain decimals with ".", date-times as "yyyy-MM-dd HH:mm:ss"; each engine converts
// them into parameters of the column's kind.
class Statement {
 public:
  virtual ~Statement() = default;
  const std::u16string& table() const { return table_; }
  // The columns whose values are bound, in the order of the statement's parameters.
  const std::vector<Column>& columns() const { return columns_; }
  const std::u16string& sql() const { return sql_; }

  // A readable form with the values in place, for dialogs and the log; never executed.
  virtual std::u16string Render(std::span<const std::u16string_view> values) const = 0;

 protected:
  Statement(std::u16string_view table, std::vector<Column> columns) : table_(table), columns_(std::move(columns)) {}
  std::u16string table_;
  std::vector<Column> columns_;
  std::u16string sql_;
};

// "INSERT INTO table (a, b, [plan]) VALUES (?, ?, ?)".
class InsertStatement final : public Statement {
 public:
  InsertStatement(std::u16string_view table, std::vector<Column> columns);
  std::u16string Render(std::span<const std::u16string_view> values) const override;
};

// "UPDATE table SET a = ?, b = ? WHERE k = ? AND m = ?": the values of the set columns first, then
// those of the keys.
class UpdateStatement final : public Statement {
 public:
  UpdateStatement(std::u16string_view table, std::vector<Column> set, std::vector<Column> keys);
  std::u16string Render(std::span<const std::u16string_view> values) const override;

 private:
  std::size_t set_count_;
};

// A query whose answer is the first column of its first row, as text: "SELECT idout FROM tbshtrih
// WHERE shtrih = ?" with its keys bound as parameters.
struct Lookup {
  std::u16string_view sql;
  std::vector<Column> keys;
};

// The lookup behind FindDocument, one text for every engine: id and typedoc of the tbdocums rows
// whose idout is the key, bound as a text parameter.
inline constexpr char16_t kFindDocumentSql[] = u"SELECT id, typedoc FROM tbdocums WHERE idout = ?";
inline constexpr Column kFindDocumentKey{u"idout", ValueKind::kText};

struct DocumentRef {
  std::u16string id;       // tbdocums.id as text
  std::u16string typedoc;  // tbdocums.typedoc as text
};

// Where a run's statements go, for HoldRun.
enum class RunFile {
  kInPlace,     // the database itself: the run must leave it whole at any moment
  kUnseenCopy,  // a copy that nobody opens before the run is over, and that a failed run throws away
};

class Database {
 public:
  virtual ~Database() = default;
  // Called once, before any statement: every later statement takes effect with Close, all
  // together, and none of them when the run ends with Abandon or the object is destroyed without
  // Close. An engine that cannot hold a run (ADO here) writes statement by statement, which a copy
  // that a failed run throws away makes just as whole: such engines are given a copy.
  virtual void HoldRun(RunFile file) = 0;
  // Ends the connection and drops what a held run wrote; never throws.
  virtual void Abandon() noexcept = 0;
  // A fixed statement that takes no values (the clearing statements).
  virtual void Execute(std::u16string_view sql) = 0;
  // One row; values.size() must equal the statement's column count.
  virtual void Insert(const InsertStatement& statement, std::span<const std::u16string_view> values) = 0;
  // The rows that the keys name; values.size() must equal the statement's column count.
  virtual void Update(const UpdateStatement& statement, std::span<const std::u16string_view> values) = 0;
  // The first column of the first row the lookup finds, or nothing when it finds none; a NULL is
  // an empty text. keys.size() must equal the lookup's key count.
  virtual std::optional<std::u16string> LookUp(const Lookup& lookup, std::span<const std::u16string_view> keys) = 0;
  // The first column of every row the lookup finds, in the order the database gives them.
  virtual std::vector<std::u16string> LookUpAll(const Lookup& lookup, std::span<const std::u16string_view> keys) = 0;
  // The first tbdocums row whose idout equals the code, or nothing when there is none.
  virtual std::optional<DocumentRef> FindDocument(std::u16string_view idout) = 0;
  // Ends the connection; after a successful close the database file alone holds every row.
  virtual void Close() = 0;
};

// Opens an existing database file with the engine that its first bytes call for: SQLite for a file
// that starts with the SQLite header, `foreign` (ADO in the program) for any other; without it such
// a file cannot be opened. Never creates a file.
std::unique_ptr<Database> OpenTerminalDatabase(const std::filesystem::path& file, const std::u16string& password,
                                               const DatabaseOpener& foreign = {});

bool HasSqliteHeader(const std::filesystem::path& file);

}  // namespace kestrel::conversion
