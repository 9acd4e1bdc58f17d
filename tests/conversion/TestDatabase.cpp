#include "TestDatabase.h"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <random>
#include <stdexcept>

#include "common/files.h"

namespace kestrel::testing {
namespace {

std::string ReadSchema() {
  std::ifstream in(SCHEMA_SQL, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " SCHEMA_SQL);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Db {
  sqlite3* db = nullptr;
  Db(const std::filesystem::path& file, int flags) {
    const auto name = file.u8string();  // SQLite takes UTF-8 names on every system
    if (sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + std::string(reinterpret_cast<const char*>(name.c_str())));
  }
  ~Db() { sqlite3_close(db); }
};

void Exec(Db& d, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(d.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string text = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sql: " + text);
  }
}

}  // namespace

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  static const unsigned run = std::random_device{}();
  path_ = std::filesystem::temp_directory_path() /
          ("kestrel-conv-" + std::to_string(run) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::u16string ScratchFolder::WithSlash() const { return common::FromPath(path_) + u"/"; }

void ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CreateTestDatabase(const std::filesystem::path& file) {
  Db d(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  Exec(d, "BEGIN;" + ReadSchema() + ";COMMIT;");
}

void ExecSql(const std::filesystem::path& file, const std::string& sql) {
  Db d(file, SQLITE_OPEN_READWRITE);
  Exec(d, sql);
}

std::vector<std::string> QueryRows(const std::filesystem::path& file, const std::string& sql) {
  Db d(file, SQLITE_OPEN_READONLY);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("query: ") + sqlite3_errmsg(d.db));
  std::vector<std::string> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += "|";
      const auto* text = sqlite3_column_text(stmt, i);
      row += text ? reinterpret_cast<const char*>(text) : "<null>";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

}  // namespace kestrel::testing
