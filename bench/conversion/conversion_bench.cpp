// Converts generated exchange files of goods with barcodes and compares the time with the sqlite3
// command-line shell importing the same rows into the same schema in one transaction.
//   conversion_bench speed <work folder> <goods>...   the best of three runs of each, and their ratio
//   conversion_bench generate <folder> <megabytes>    an in.tsd of about that size and a database
//   conversion_bench prepare <folder> <goods>         an in.tsd of that many goods and a database
//   conversion_bench convert <folder>                 converts it, prints the time and peak memory
//   conversion_bench partial <work folder> <goods> <changed>
//                                                     a load without clearing of <changed> goods of a
//                                                     database of <goods>, against the full load of it
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/LocalFiles.h"
#include "kestrel/Log.h"
#include "tests/support/QuietUi.h"
#include "kestrel/conversion/ConvertExchangeFile.h"

namespace fs = std::filesystem;

namespace {

class BenchEnvironment : public kestrel::Environment, public kestrel::MainWindow {
 public:
  explicit BenchEnvironment(const fs::path& folder)
      : kestrel::Environment(Ports{}), log_file_(folder), log_(log_file_, clock_) {
    inputs.params.program_folder = common::FromPath(folder) + u"/";
    inputs.boxes = {true, true, true, true, true, true};
    Ports& p = ports();
    p.ui = &quiet;
    p.clock = &clock_;
    p.log = &log_;
    p.files = &files_;
    p.window = this;
    p.open_database = [](const fs::path& file, const std::u16string& password) {
      return kestrel::conversion::OpenTerminalDatabase(file, password);
    };
  }
  kestrel::JobInputs inputs;
  kestrel::testing::QuietUi quiet;
  void AppendMemo2(const std::u16string&) override {}
  void RequestEnd() override {}

 private:
  kestrel::SystemClock clock_;
  kestrel::LocalFiles files_;
  kestrel::FileLogSink log_file_;
  kestrel::Log log_;
};

void Exec(const fs::path& db_file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sql: %s\n", error ? error : "?");
    std::exit(2);
  }
  sqlite3_close(db);
}

long long Count(const fs::path& db_file, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &st, nullptr);
  long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

std::string Schema() {
  std::ifstream in(SCHEMA_SQL, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return "BEGIN;" + s.str() + ";COMMIT;";
}

// in.tsd in Windows-1251 and, when asked, the same rows as one SQL transaction for the shell.
void Generate(const fs::path& folder, long long goods, const fs::path* sql_file) {
  std::ofstream in(folder / "in.tsd", std::ios::binary | std::ios::trunc);
  std::ofstream sql;
  if (sql_file) {
    sql.open(*sql_file, std::ios::binary | std::ios::trunc);
    sql << "BEGIN;\n";
  }
  char line[512];
  for (long long i = 1; i <= goods; ++i) {
    const long long barcode = 4600000000000LL + i;
    const int rub = static_cast<int>(i % 5000), kop = static_cast<int>(i % 100);
    std::snprintf(line, sizeof line, "@%lld;%lld;%d %03d,%02d;%d,%02d;Товар номер %lld 'Люкс';шт\r\n", i, barcode,
                  rub / 1000, rub % 1000, kop, rub + 10, kop, i);
    in << common::EncodeAnsi(common::FromUtf8(line));
    if (sql_file) {
      std::snprintf(line, sizeof line,
                    "INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES ('%lld', 'Товар номер %lld `Люкс`', "
                    "%d.%02d, %d.%02d);\nINSERT INTO tbshtrih (idout, shtrih, subname) VALUES ('%lld', '%lld', 'шт');\n",
                    i, i, rub, kop, rub + 10, kop, i, barcode);
      sql << line;
    }
  }
  if (sql_file) sql << "COMMIT;\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool Convert(const fs::path& folder, bool update_goods = false) {
  BenchEnvironment env(folder);
  if (update_goods) {
    env.inputs.params.update_goods = true;
    env.inputs.boxes.clear = false;  // as the driver asks for it
  }
  const bool ok = kestrel::ConvertExchangeFile(env, env.inputs);
  if (!env.quiet.shown.empty()) std::fprintf(stderr, "%zu dialogs\n", env.quiet.shown.size());
  return ok;
}

constexpr int kRounds = 3;

int Speed(const fs::path& work, int argc, char** argv) {
  std::printf("%10s %12s %12s %8s\n", "goods", "conversion", "sqlite3 CLI", "ratio");
  for (int a = 0; a < argc; ++a) {
    const long long goods = std::atoll(argv[a]);
    const fs::path folder = work / ("goods-" + std::to_string(goods));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path sql = folder / "import.sql", cli_db = folder / "cli.db";
    Generate(folder, goods, &sql);

    // The best of a few alternating runs of each: one run of either can be slowed by the other's
    // writes still being flushed, or by anything else on the machine.
    double ours = 0, cli = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (const fs::path& db : {folder / "dbtsd_v2.2.sdf", cli_db}) {
        fs::remove(db);
        Exec(db, Schema());
      }
      auto start = std::chrono::steady_clock::now();
      if (!Convert(folder)) return 1;
      const double ours_now = Seconds(start);

      const std::string command = "sqlite3 '" + cli_db.string() + "' < '" + sql.string() + "'";
      start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) return 1;
      const double cli_now = Seconds(start);
      ours = round == 0 ? ours_now : std::min(ours, ours_now);
      cli = round == 0 ? cli_now : std::min(cli, cli_now);
    }

    for (const char* table : {"tbfoods", "tbshtrih"}) {
      if (Count(folder / "dbtsd_v2.2.sdf", table) != goods || Count(cli_db, table) != goods) {
        std::fprintf(stderr, "%s: row counts differ\n", table);
        return 1;
      }
    }
    std::printf("%10lld %11.2fs %11.2fs %7.1fx\n", goods, ours, cli, ours / cli);
    // The same load again, over the database the last one left: the copy of yesterday's file and
    // the clearing of its goods are part of it.
    double over = 0;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      if (!Convert(folder)) return 1;
      over = round == 0 ? Seconds(start) : std::min(over, Seconds(start));
    }
    if (Count(folder / "dbtsd_v2.2.sdf", "tbfoods") != goods) return 1;
    std::printf("%10lld over yesterday's %lld goods: %.2fs, %.1f times sqlite3\n", goods, goods, over, over / cli);
    std::fflush(stdout);
  }
  return 0;
}

std::string QueryText(const fs::path& db_file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::string text;
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return text;
}

// The best of a few full loads of `goods` goods, then the best of a few loads without clearing of
// `changed` of them (new names and prices, spread over the database, numbered from 0 as the
// driver numbers a load) into the database the full load left.
int Partial(const fs::path& work, long long goods, long long changed) {
  const fs::path folder = work / "partial";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path db = folder / "dbtsd_v2.2.sdf";
  Generate(folder, goods, nullptr);
  double full = 0;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(db);
    Exec(db, Schema());
    const auto start = std::chrono::steady_clock::now();
    if (!Convert(folder)) return 1;
    full = round == 0 ? Seconds(start) : std::min(full, Seconds(start));
  }
  {
    std::ofstream in(folder / "in.tsd", std::ios::binary | std::ios::trunc);
    char line[256];
    for (long long k = 0; k < changed; ++k) {
      const long long i = 1 + k * (goods / changed);
      std::snprintf(line, sizeof line, "@%lld;%lld;0;%lld,50;Товар номер %lld, новая цена;шт\r\n", k,
                    4600000000000LL + i, 100 + k, i);
      in << common::EncodeAnsi(common::FromUtf8(line));
    }
  }
  double partial = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    if (!Convert(folder, true)) return 1;
    partial = round == 0 ? Seconds(start) : std::min(partial, Seconds(start));
  }
  const std::string renamed = QueryText(db, "SELECT count(*) FROM tbfoods WHERE name LIKE '%новая цена'");
  if (Count(db, "tbfoods") != goods || Count(db, "tbshtrih") != goods || renamed != std::to_string(changed)) {
    std::fprintf(stderr, "the load without clearing left %lld goods, %lld barcodes, %s renamed\n",
                 Count(db, "tbfoods"), Count(db, "tbshtrih"), renamed.c_str());
    return 1;
  }
  std::printf("full load of %lld goods %.3fs; load without clearing of %lld of them %.4fs; ratio 1/%.0f\n", goods,
              full, changed, partial, full / partial);

  // For the record: as many new goods, each of which tries its code against both tables.
  {
    std::ofstream in(folder / "in.tsd", std::ios::binary | std::ios::trunc);
    for (long long k = 0; k < changed; ++k)
      in << "@" << k << ";" << 4700000000000LL + k << ";0;1;New " << k << ";\r\n";
  }
  const auto start = std::chrono::steady_clock::now();
  if (!Convert(folder, true)) return 1;
  const double added = Seconds(start);
  if (Count(db, "tbfoods") != goods + changed) return 1;
  std::printf("load without clearing of %lld new goods %.4fs (1/%.0f of the full load)\n", changed, added,
              full / added);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "speed") return Speed(argv[2], argc - 3, argv + 3);
  if (mode == "generate" && argc == 4) {
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    const long long goods = std::atoll(argv[3]) * 1024 * 1024 / 68;  // a generated line is about 68 bytes
    Generate(folder, goods, nullptr);
    fs::remove(folder / "dbtsd_v2.2.sdf");
    Exec(folder / "dbtsd_v2.2.sdf", Schema());
    std::printf("%s: %.1f MB, %lld goods\n", (folder / "in.tsd").c_str(),
                static_cast<double>(fs::file_size(folder / "in.tsd")) / (1024.0 * 1024.0), goods);
    return 0;
  }
  if (mode == "prepare" && argc == 4) {
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    Generate(folder, std::atoll(argv[3]), nullptr);
    fs::remove(folder / "dbtsd_v2.2.sdf");
    Exec(folder / "dbtsd_v2.2.sdf", Schema());
    return 0;
  }
  if (mode == "partial" && argc == 5) return Partial(argv[2], std::atoll(argv[3]), std::atoll(argv[4]));
  if (mode == "convert") {
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Convert(argv[2]);
    std::printf("converted in %.3fs; peak memory %.1f MB (%.1f MB at start)\n", Seconds(start), PeakKilobytes() / 1024.0,
                before / 1024.0);
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: conversion_bench speed <work> <goods>... | generate <folder> <MB> | prepare <folder> <goods> | "
               "convert <folder> | partial <work> <goods> <changed>\n");
  return 2;
}
