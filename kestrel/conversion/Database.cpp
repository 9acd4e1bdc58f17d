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

}  // namespace

ConversionError::ConversionError(std::u16string message)
    : std::runtime_error(common::ToUtf8(message)), message_(std::move(message)) {}

InsertStatement::InsertStatement(std::u16string_view table, std::vector<Column> columns)
    : table_(table), columns_(std::move(columns)) {
  sql_ = u"INSERT INTO " + table_ + u" (";
  std::u16string marks;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) {
      sql_ += u", ";
      marks += u", ";
    }
    // "plan" is a reserved word of the provider's dialect; brackets keep it a column name.
    if (columns_[i].name == u"plan")
      sql_ += u"[plan]";
    else
      sql_ += columns_[i].name;
    marks += u'?';
  }
  sql_ += u") VALUES (" + marks + u")";
}

std::u16string InsertStatement::Render(std::span<const std::u16string_view> values) const {
  std::u16string out = u"INSERT INTO " + table_ + u" (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += u", ";
    out += columns_[i].name == u"plan" ? std::u16string(u"[plan]") : std::u16string(columns_[i].name);
  }
  out += u") VALUES (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) out += u", ";
    const std::u16string_view value = i < values.size() ? values[i] : std::u16string_view();
    if (columns_[i].kind == ValueKind::kNumber)
      out += value;  // numbers as written, so that a malformed one is visible as it is
    else
      AppendQuoted(out, value);
  }
  out += u")";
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
