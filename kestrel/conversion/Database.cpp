#include "kestrel/conversion/Database.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/conversion/SqliteDatabase.h"

namespace kestrel::conversion {
namespace {

void AppendQuoted(std::u16string& out, std::u16string_view value) {
  out += u'\'';
  for (char16_t c : value) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  out += u'\'';
}

// "plan" is a reserved word of the provider's dialect; brackets keep it a column name.
std::u16string ColumnName(const Column& column) {
  return column.name == u"plan" ? std::u16string(u"[plan]") : std::u16string(column.name);
}

void AppendValue(std::u16string& out, const Column& column, std::span<const std::u16string_view> values,
                 std::size_t i) {
  const std::u16string_view value = i < values.size() ? values[i] : std::u16string_view();
  if (column.kind == ValueKind::kNumber)
    out += value;  // numbers as written, so that a malformed one is visible as it is
  else
    AppendQuoted(out, value);
}

}  // namespace

bool IsFileTrouble(Rejection kind) { return kind != Rejection::kOther && kind != Rejection::kIntegrity; }

ConversionError::ConversionError(std::u16string message)
    : std::runtime_error(common::ToUtf8(message)), message_(std::move(message)) {}

InsertStatement::InsertStatement(std::u16string_view table, std::vector<Column> columns)
    : Statement(table, std::move(columns)) {
  sql_ = u"INSERT INTO " + table_ + u" (";
  std::u16string marks;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) {
      sql_ += u", ";
      marks += u", ";
    }
    sql_ += ColumnName(columns_[i]);
    marks += u'?';
  }
  sql_ += u") VALUES (" + marks + u")";
}

std::u16string InsertStatement::Render(std::span<const std::u16string_view> values) const {
  std::u16string out = u"INSERT INTO " + table_ + u" (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += u", ";
    out += ColumnName(columns_[i]);
  }
  out += u") VALUES (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += u", ";
    AppendValue(out, columns_[i], values, i);
  }
  out += u")";
  return out;
}

UpdateStatement::UpdateStatement(std::u16string_view table, std::vector<Column> set, std::vector<Column> keys)
    : Statement(table, std::move(set)), set_count_(columns_.size()) {
  columns_.insert(columns_.end(), keys.begin(), keys.end());
  sql_ = u"UPDATE " + table_ + u" SET ";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i == set_count_)
      sql_ += u" WHERE ";
    else if (i > 0)
      sql_ += i > set_count_ ? u" AND " : u", ";
    sql_ += ColumnName(columns_[i]) + u" = ?";
  }
}

std::u16string UpdateStatement::Render(std::span<const std::u16string_view> values) const {
  std::u16string out = u"UPDATE " + table_ + u" SET ";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i == set_count_)
      out += u" WHERE ";
    else if (i > 0)
      out += i > set_count_ ? u" AND " : u", ";
    out += ColumnName(columns_[i]) + u" = ";
    AppendValue(out, columns_[i], values, i);
  }
  return out;
}

bool HasSqliteHeader(const std::filesystem::path& file) {
  static constexpr char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  std::ifstream in(file, std::ios::binary);
  char head[16] = {};
  if (!in.read(head, sizeof head)) return false;
  return std::equal(std::begin(head), std::end(head), std::begin(kHeader));
}

std::unique_ptr<Database> OpenTerminalDatabase(const std::filesystem::path& file, const std::u16string& password,
                                               const DatabaseOpener& foreign) {
  if (!common::FileExists(file))
    throw DatabaseError(u"Файл базы данных не найден: " + common::FromPath(file));
  if (HasSqliteHeader(file)) return OpenSqliteDatabase(file);
  if (!foreign)
    throw DatabaseError(u"Файл " + common::FromPath(file) + u" не является базой данных SQLite, а другие форматы здесь не поддерживаются");
  return foreign(file, password);
}

}  // namespace kestrel::conversion
