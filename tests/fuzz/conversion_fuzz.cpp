// The conversion engine on any exchange file, into one in-memory SQLite database with the test
// schema. The first byte chooses the check boxes, the special-price switch and the operator's
// answer; the rest is in.tsd. Every table is emptied before each input, so that inputs do not
// depend on one another. The log goes nowhere.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/conversion/ConvertExchangeFile.h"
#include "kestrel/conversion/SqliteDatabase.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/FakeEnvironment.h"

namespace {

using kestrel::conversion::Database;
using kestrel::conversion::DocumentRef;
using kestrel::conversion::InsertStatement;

// The one database of the run; the engine's Close ends an input, not the connection.
class Borrowed final : public Database {
 public:
  explicit Borrowed(Database& db) : db_(db) {}
  void Execute(std::u16string_view sql) override { db_.Execute(sql); }
  void Insert(const InsertStatement& s, std::span<const std::u16string_view> values) override { db_.Insert(s, values); }
  void Update(const kestrel::conversion::UpdateStatement& s, std::span<const std::u16string_view> values) override {
    db_.Update(s, values);
  }
  std::optional<std::u16string> LookUp(const kestrel::conversion::Lookup& l,
                                       std::span<const std::u16string_view> keys) override {
    return db_.LookUp(l, keys);
  }
  std::vector<std::u16string> LookUpAll(const kestrel::conversion::Lookup& l,
                                        std::span<const std::u16string_view> keys) override {
    return db_.LookUpAll(l, keys);
  }
  std::optional<DocumentRef> FindDocument(std::u16string_view idout) override { return db_.FindDocument(idout); }
  // The statements go to the shared database one by one; every input starts from empty tables.
  void HoldRun(kestrel::conversion::RunFile) override {}
  void Abandon() noexcept override {}
  void Close() override {}

 private:
  Database& db_;
};

struct Run {
  std::filesystem::path folder;
  std::unique_ptr<Database> db;
  std::vector<std::u16string> tables;

  Run() {
    folder = std::filesystem::temp_directory_path() / ("fuzz-conversion-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Copied beside itself by a run that clears; the runs' statements go to the database in memory.
    std::ofstream(folder / "dbtsd_v2.2.sdf", std::ios::binary) << "stands for the database";
    db = kestrel::conversion::OpenSqliteDatabase(":memory:");
    std::ifstream in(SCHEMA_SQL, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The schema's statements one by one, without its comment lines.
    std::string statement, line;
    while (std::getline(text, line)) {
      if (line.starts_with("--")) continue;
      statement += line + "\n";
      if (line.find(';') == std::string::npos) continue;
      const std::u16string sql = common::FromUtf8(statement);
      statement.clear();
      if (common::Trim(sql).size() <= 1) continue;
      db->Execute(sql);
      const auto create = sql.find(u"CREATE TABLE ");
      if (create != std::u16string::npos) {
        const auto start = create + 13;
        tables.push_back(sql.substr(start, sql.find_first_of(u" (", start) - start));
      }
    }
    FUZZ_CHECK(!tables.empty());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Run run;
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  for (const auto& table : run.tables) run.db->Execute(u"DELETE FROM " + table);
  {
    std::ofstream in(run.folder / "in.tsd", std::ios::binary | std::ios::trunc);
    in.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  kestrel::testing::FakeEnvironment env;
  env.params.program_folder = common::FromPath(run.folder) + u"/";
  env.params.specprice = flags & 1;
  env.boxes = {(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0, (flags & 32) != 0,
               (flags & 64) != 0};
  env.fake_ui.answers = {(flags & 128) != 0};  // stop at the first failing row, or go on
  env.UseDatabase(
      [&](const std::filesystem::path&, const std::u16string&) { return std::make_unique<Borrowed>(*run.db); });
  // A failed conversion says so to the operator; a successful one says nothing.
  const auto check_outcome = [&](bool converted) {
    bool error_shown = false;
    for (const auto& dialog : env.fake_ui.dialogs)
      if (dialog.kind == kestrel::testing::Dialog::Error) error_shown = true;
    FUZZ_CHECK(converted != error_shown || (!converted && (flags & 128)));
  };
  check_outcome(kestrel::ConvertExchangeFile(env, env.Inputs()));

  // The same file again as a load that adds to and updates the goods there: it never loses any.
  const auto count = [&](const char16_t* sql) {
    const kestrel::conversion::Lookup lookup{sql, {}};
    return run.db->LookUp(lookup, {}).value_or(u"?");
  };
  const auto goods = [&] {
    return std::pair{std::stoll(common::ToUtf8(count(u"SELECT COUNT(*) FROM tbfoods"))),
                     std::stoll(common::ToUtf8(count(u"SELECT COUNT(*) FROM tbshtrih")))};
  };
  const auto before = goods();
  env.fake_ui.dialogs.clear();
  env.fake_ui.answers = {(flags & 128) != 0};
  env.params.update_goods = true;
  check_outcome(kestrel::ConvertExchangeFile(env, env.Inputs()));
  const auto after = goods();
  FUZZ_CHECK(after.first >= before.first && after.second >= before.second);
  return 0;
}
