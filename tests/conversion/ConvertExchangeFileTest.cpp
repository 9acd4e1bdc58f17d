#include "kestrel/conversion/ConvertExchangeFile.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <random>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "TestDatabase.h"
#include "common/files.h"
#include "common/text.h"
#include "kestrel/conversion/Database.h"
#include "tests/support/FakeEnvironment.h"

namespace kestrel {
namespace {

using conversion::Database;
using conversion::DatabaseError;
using conversion::InsertStatement;
using testing::Dialog;
using testing::FaultyFiles;
using kestrel::FileFault;
using Rows = std::vector<std::string>;
using Lines = std::vector<std::u16string>;

const std::u16string kIntegrity = conversion::kIntegrityText;

// The real SQLite engine, with every statement recorded and chosen rows refused as a provider
// would refuse a value for a reason other than integrity.
class RecordingDatabase : public Database {
 public:
  RecordingDatabase(std::unique_ptr<Database> real, std::vector<std::u16string>& executed,
                    std::u16string refused_value, const std::function<void()>& on_insert = {})
      : real_(std::move(real)), executed_(executed), refused_(std::move(refused_value)), on_insert_(on_insert) {}
  void Execute(std::u16string_view sql) override {
    executed_.emplace_back(sql);
    real_->Execute(sql);
  }
  void Insert(const InsertStatement& s, std::span<const std::u16string_view> values) override {
    executed_.push_back(s.Render(values));
    if (on_insert_) on_insert_();
    for (auto v : values)
      if (!refused_.empty() && v == refused_) throw DatabaseError(u"Недопустимое значение столбца");
    // The engine's word for a disk that filled under this row.
    for (auto v : values)
      if (v == u"диск полон") throw DatabaseError(u"database or disk is full", conversion::Rejection::kNoSpace);
    // What an English provider says of a duplicate, and an ordinary failure that happens to
    // carry the Russian words: only the kind tells them apart.
    for (auto v : values) {
      if (v == u"dup") throw DatabaseError(u"A duplicate value cannot be inserted into a unique index.",
                                           conversion::Rejection::kIntegrity);
      if (v == u"words") throw DatabaseError(kIntegrity + u"(текст поставщика, но не отказ целостности)");
    }
    real_->Insert(s, values);
  }
  void Update(const conversion::UpdateStatement& s, std::span<const std::u16string_view> values) override {
    executed_.push_back(s.Render(values));
    for (auto v : values)
      if (!refused_.empty() && v == refused_) throw DatabaseError(u"Недопустимое значение столбца");
    real_->Update(s, values);
  }
  std::optional<std::u16string> LookUp(const conversion::Lookup& l, std::span<const std::u16string_view> keys) override {
    return real_->LookUp(l, keys);
  }
  std::vector<std::u16string> LookUpAll(const conversion::Lookup& l,
                                        std::span<const std::u16string_view> keys) override {
    return real_->LookUpAll(l, keys);
  }
  std::optional<conversion::DocumentRef> FindDocument(std::u16string_view idout) override {
    return real_->FindDocument(idout);
  }
  void HoldRun(conversion::RunFile file) override { real_->HoldRun(file); }
  void Abandon() noexcept override { real_->Abandon(); }
  void Close() override { real_->Close(); }

 private:
  std::unique_ptr<Database> real_;
  std::vector<std::u16string>& executed_;
  std::u16string refused_;
  const std::function<void()>& on_insert_;
};

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CreateTestDatabase(db_file_);
    env_.params.program_folder = dir_.WithSlash();
    env_.boxes = {true, true, true, true, true, true};
  }

  void WriteIn(const std::u16string& text) { dir_.Write("in.tsd", common::EncodeAnsi(text)); }

  bool Run() {
    std::filesystem::remove(dir_.path() / "exelog.txt");
    env_.LogInto(dir_.path());  // a fresh exelog.txt per run
    executed_.clear();
    env_.UseDatabase([this](const std::filesystem::path& file, const std::u16string& password) {
      return std::make_unique<RecordingDatabase>(conversion::OpenTerminalDatabase(file, password), executed_, refused_,
                                                 on_insert_);
    });
    return ConvertExchangeFile(env_, env_.Inputs());
  }

  Rows Query(const std::string& sql) { return testing::QueryRows(db_file_, sql); }

  // exelog.txt without the time stamps.
  Lines Log() {
    const auto bytes = common::ReadFileBytes(dir_.path() / "exelog.txt");
    Lines lines;
    if (!bytes) return lines;
    for (auto& line : common::SplitLines(common::DecodeAnsi(*bytes))) lines.push_back(line.substr(16));
    return lines;
  }

  std::vector<Dialog>& Dialogs() { return env_.fake_ui.dialogs; }

  testing::ScratchFolder dir_;
  std::filesystem::path db_file_ = dir_.path() / "dbtsd_v2.2.sdf";
  testing::FakeEnvironment env_;
  // Every row of every table, with the table's name.
  Rows Dump() {
    Rows all;
    for (const std::string& table : Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
      for (const std::string& row : Query("SELECT * FROM " + table + " ORDER BY rowid")) all.push_back(table + ": " + row);
    return all;
  }

  // What is in the folder besides the database, the exchange file and the log.
  std::vector<std::string> LeftBeside() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "dbtsd_v2.2.sdf" && name != "in.tsd" && name != "exelog.txt") names.push_back(name);
    }
    return names;
  }

  std::vector<std::u16string> executed_;
  std::u16string refused_;
  std::function<void()> on_insert_;
};

const char16_t kEveryKind[] =
    u"@100;4600000000017;10,50;15,00;Сыр 'Российский';кг\r\n"
    u"-K1;ООО Ромашка\r\n"
    u"*U1;Иванов;123;1;0;1;0;1;0;1\r\n"
    u"&S1;Магазин;1;2;3;4;5;6;42\r\n"
    u"+W1;Основной склад\r\n"
    u"|1;D1;Приход 1;03.12.2026 14:05:09;K1;\r\n"
    u"?D1;100;10,50;2;1,5;4600000000017\r\n"
    u">P1;1;100;1 234,5\r\n";

TEST_F(ConvertTest, EveryRecordKindIsStored) {
  WriteIn(kEveryKind);
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(Query("SELECT idout, name, pricein, priceout FROM tbfoods"), Rows{"100|Сыр `Российский`|10.5|15"});
  EXPECT_EQ(Query("SELECT idout, shtrih, subname, pricein, priceout FROM tbshtrih"),
            Rows{"100|4600000000017|кг|0|0"});
  EXPECT_EQ(Query("SELECT idout, name FROM tbcontragents"), Rows{"K1|ООО Ромашка"});
  EXPECT_EQ(Query("SELECT * FROM tbusers"), Rows{"U1|Иванов|123|1|0|1|0|1|0|1"});
  EXPECT_EQ(Query("SELECT * FROM tbsettings"), Rows{"S1|Магазин|1|2|3|4|5|6|42"});
  EXPECT_EQ(Query("SELECT idout, name FROM tbwarehouse"), Rows{"W1|Основной склад"});
  EXPECT_EQ(Query("SELECT id, typedoc, idout, name, dt, idobject1, idobject2 FROM tbdocums"),
            Rows{"1|1|D1|Приход 1|2026-12-03 14:05:09|K1|0"});
  EXPECT_EQ(Query("SELECT iddoc, idoutfood, price, [plan], fact, shtrih FROM tbsubdoc"),
            Rows{"1|100|10.5|2|1.5|4600000000017"});
  EXPECT_EQ(Query("SELECT * FROM tbpricepost"), Rows{"P1|1|100|1234.5"});

  EXPECT_EQ(Log(), (Lines{u"Начало конвертации", u"Выполнено подключение к dbtsd_v2.2.sdf", u"Выполнено удаление данных",
                          u"Length(Trim(s1)) s1=4600000000017",
                          u"INSERT INTO tbshtrih (idout, shtrih, subname) VALUES ('100', '4600000000017', 'кг')",
                          u"Конвертация данных выполнена успешно"}));
  ASSERT_EQ(env_.fake_ui.progress.size(), 1u);
  const auto& bars = env_.fake_ui.progress[0];
  EXPECT_TRUE(bars.shown);
  EXPECT_TRUE(bars.destroyed);
  EXPECT_EQ(bars.bar2, std::vector<std::int64_t>{0});
  EXPECT_EQ(bars.bar1_max, 8);
  EXPECT_EQ(bars.bar1, (std::vector<std::int64_t>{0, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(std::filesystem::exists(db_file_.string() + "-wal"));
}

// One repaint per line made a large conversion crawl under a slow window system: the bar moves
// about 10 times a second, and always shows the first and the last line.
TEST_F(ConvertTest, ProgressRepaintsAboutTenTimesASecond) {
  std::u16string text;
  for (int i = 0; i < 1000; ++i) text += u"-K" + common::ToU16(static_cast<long long>(i)) + u";a\r\n";
  WriteIn(text);
  env_.fake_clock.tick_step = std::chrono::milliseconds(10);  // each line takes 10 ms: 10 s in all
  ASSERT_TRUE(Run());
  const auto& bar = env_.fake_ui.progress.at(0).bar1;
  ASSERT_GE(bar.size(), 3u);
  EXPECT_EQ(bar[1], 0) << "the first line is shown";
  EXPECT_EQ(bar.back(), 999) << "and the last";
  EXPECT_LE(bar.size(), 10u * 10 + 3);
  EXPECT_GE(bar.size(), 10u * 8);
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
}

TEST_F(ConvertTest, SpecpriceGivesBarcodesThePrices) {
  env_.params.specprice = true;
  WriteIn(u"@100;46001;1 250,00;99;Сыр;\r\n");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Query("SELECT idout, shtrih, subname, pricein, priceout FROM tbshtrih"), Rows{"100|46001||1250|99"});
  EXPECT_EQ(Log().at(4),
            u"INSERT INTO tbshtrih (idout, shtrih, subname, pricein, priceout) VALUES ('100', '46001', '', 1250.00, 99)");
}

TEST_F(ConvertTest, NoconvertTouchesNothing) {
  env_.params.noconvert = true;
  std::filesystem::remove(db_file_);
  EXPECT_TRUE(Run());
  EXPECT_EQ(Log(), Lines{u"noconvert = true"});
  EXPECT_TRUE(env_.fake_ui.progress.empty());
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_FALSE(std::filesystem::exists(db_file_));
}

TEST_F(ConvertTest, ReaderEdgeCases) {
  WriteIn(std::u16string(u"\r\n") +
          u"@7;;;;Молоко\r\n"                            // empty barcode and prices
          u"\r\n"                                        // empty line between records
          u"@8; ;1 250,00;2,5;O'Brien's;\r\n"            // blank barcode: no row
          u"-\r\n"                                       // only the marker
          u" -K9;skipped\r\n"                            // blank first character
          u"#K9;skipped\r\n"                             // unknown marker
          u"*U1;n;p;1;2;3;4;5;6;7;11;12\r\n"             // twelve fields
          u"+" + std::u16string(4999, u'w') + u";x\r\n"  // cut at 4096: one field, no name
          u"\r\n");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(Query("SELECT idout, name, pricein, priceout FROM tbfoods ORDER BY idout"),
            (Rows{"7|Молоко|0|0", "8|O`Brien`s|1250|2.5"}));
  EXPECT_EQ(Query("SELECT count(*) FROM tbshtrih"), Rows{"0"});
  EXPECT_EQ(Query("SELECT '[' || idout || ']', name FROM tbcontragents"), Rows{"[]|"});
  EXPECT_EQ(Query("SELECT * FROM tbusers"), Rows{"U1|n|p|1|2|3|4|5|6|7"});
  EXPECT_EQ(Query("SELECT length(idout), name FROM tbwarehouse"), Rows{"4095|"});
}

TEST_F(ConvertTest, Utf8WithMarkAndAnsiGiveTheSameRows) {
  const std::u16string text = u"@1;46;1,5;2;Кефир «Лучший»;бут\r\n-K1;Зелёный\r\n";
  const std::string dump = "SELECT * FROM tbfoods UNION ALL SELECT idout || shtrih || subname, 0, 0, 0 FROM tbshtrih "
                           "UNION ALL SELECT idout, name, 0, 0 FROM tbcontragents";
  WriteIn(text);
  ASSERT_TRUE(Run());
  const Rows from_ansi = Query(dump);
  dir_.Write("in.tsd", "\xEF\xBB\xBF" + common::ToUtf8(text));
  ASSERT_TRUE(Run());  // clearing on: the same rows again
  EXPECT_EQ(Query(dump), from_ansi);
  EXPECT_EQ(from_ansi.size(), 3u);
  EXPECT_EQ(from_ansi[0], "1|Кефир «Лучший»|1.5|2");
}

TEST_F(ConvertTest, ClearingRunsInOrderAndKeepsSupplierPrices) {
  WriteIn(kEveryKind);
  ASSERT_TRUE(Run());
  WriteIn(u"");
  ASSERT_TRUE(Run());
  EXPECT_EQ(executed_, (Lines{u"DELETE FROM tbfoods", u"DELETE FROM tbshtrih", u"DELETE FROM tbcontragents",
                              u"DELETE FROM tbwarehouse", u"DELETE FROM tbdocums", u"DELETE FROM tbsubdoc",
                              u"DELETE FROM tbdetailsubdoc", u"DELETE FROM tbusers", u"DELETE FROM tbsettings"}));
  for (const char* table : {"tbfoods", "tbshtrih", "tbcontragents", "tbwarehouse", "tbdocums", "tbsubdoc", "tbusers",
                            "tbsettings"})
    EXPECT_EQ(Query(std::string("SELECT count(*) FROM ") + table), Rows{"0"}) << table;
  EXPECT_EQ(Query("SELECT count(*) FROM tbpricepost"), Rows{"1"});
  EXPECT_EQ(Log().back(), u"Конвертация данных выполнена успешно");
}

TEST_F(ConvertTest, ClearingWithEveryGroupOffDeletesNothingButStillLogs) {
  WriteIn(u"-K1;a\r\n");
  ASSERT_TRUE(Run());
  env_.boxes = {true, false, false, false, false, false};
  WriteIn(u"");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(executed_.empty());
  EXPECT_EQ(Query("SELECT count(*) FROM tbcontragents"), Rows{"1"});
  EXPECT_EQ(Log(), (Lines{u"Начало конвертации", u"Выполнено подключение к dbtsd_v2.2.sdf", u"Выполнено удаление данных",
                          u"Конвертация данных выполнена успешно"}));
}

TEST_F(ConvertTest, UncheckedGroupsAreNotStoredButUsersAndPricesAlwaysAre) {
  env_.boxes = {false, false, false, false, false, false};
  WriteIn(kEveryKind);
  ASSERT_TRUE(Run());
  for (const char* table : {"tbfoods", "tbshtrih", "tbcontragents", "tbwarehouse", "tbdocums", "tbsubdoc"})
    EXPECT_EQ(Query(std::string("SELECT count(*) FROM ") + table), Rows{"0"}) << table;
  for (const char* table : {"tbusers", "tbsettings", "tbpricepost"})
    EXPECT_EQ(Query(std::string("SELECT count(*) FROM ") + table), Rows{"1"}) << table;
  EXPECT_EQ(Log(), (Lines{u"Начало конвертации", u"Выполнено подключение к dbtsd_v2.2.sdf",
                          u"Конвертация данных выполнена успешно"}));
}

TEST_F(ConvertTest, RepeatedGoodsCodeIsSilentAndStillAddsItsBarcode) {
  WriteIn(u"@1;461;1;2;Хлеб;\r\n@1;462;1;2;Хлеб;\r\n@2;461;1;2;Батон;\r\n");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Dialogs().empty()) << "integrity rejections of goods and barcodes are passed over";
  EXPECT_EQ(Query("SELECT idout FROM tbfoods ORDER BY idout"), (Rows{"1", "2"}));
  EXPECT_EQ(Query("SELECT idout, shtrih FROM tbshtrih ORDER BY id"), (Rows{"1|461", "1|462"}));
}

// A load that adds to and updates the goods, after a full load of four goods (codes 0 to 3) of which
// goods 0 has gone since, and beside a barcode row of code 4 whose goods row was refused: a changed
// goods, goods absent from the load, a barcode left without its goods, a new barcode that comes
// twice and must not take code 4.
class GoodsUpdateTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    LoadFourGoods();
  }
  void LoadFourGoods() {
    env_.params.update_goods = false;
    WriteIn(u"@0;4601;0;10;Хлеб;шт;\r\n@1;4602;0;20;Молоко;л;\r\n@2;4603;0;30;Сыр;кг;\r\n@3;4605;0;50;Масло;шт;\r\n");
    ASSERT_TRUE(Run());
    testing::ExecSql(db_file_, "DELETE FROM tbfoods WHERE idout = '0';"
                               "INSERT INTO tbshtrih (idout, shtrih, subname) VALUES ('4', '4699', '')");
    env_.params.update_goods = true;
  }
  // Barcode, its goods' name and prices, its own sub-name and prices, by barcode.
  Rows Goods() {
    return Query("SELECT s.shtrih, f.name, f.pricein, f.priceout, s.subname, s.pricein, s.priceout FROM tbshtrih s "
                 "JOIN tbfoods f ON f.idout = s.idout ORDER BY s.shtrih");
  }
  static constexpr char16_t kPartial[] =
      u"@0;4602;0;25,50;Молоко 2,5%;бут;\r\n"  // the sender's codes name nothing in the database
      u"@1;4604;0;40;Кефир;л;\r\n"
      u"@2;4601;1;12;Хлеб бородинский;шт;\r\n"
      u"@3;4604;0;41;Кефир 1%;пак;\r\n";
};

TEST_F(GoodsUpdateTest, UpdatesByBarcodeAddsUnderAFreeCodeAndClearsNothing) {
  for (const bool specprice : {false, true}) {
    SCOPED_TRACE(specprice ? "specprice" : "no specprice");
    if (specprice) {
      std::filesystem::remove(db_file_);
      testing::CreateTestDatabase(db_file_);
      LoadFourGoods();
    }
    env_.params.specprice = specprice;
    WriteIn(kPartial);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Dialogs().empty());
    const auto own_prices = [specprice](const std::string& prices) { return specprice ? prices : "0|0"; };
    EXPECT_EQ(Goods(), (Rows{"4601|Хлеб бородинский|1|12|шт|" + own_prices("1|12"),
                             "4602|Молоко 2,5%|0|25.5|бут|" + own_prices("0|25.5"), "4603|Сыр|0|30|кг|0|0",
                             "4604|Кефир 1%|0|41|пак|" + own_prices("0|41"), "4605|Масло|0|50|шт|0|0"}));
    EXPECT_EQ(Query("SELECT count(*) FROM tbfoods"), Rows{"5"});
    EXPECT_EQ(Query("SELECT count(*) FROM tbshtrih"), Rows{"6"});
    // The old codes stay with their barcodes; the new goods has a code of its own.
    EXPECT_EQ(Query("SELECT idout FROM tbshtrih WHERE shtrih <> '4604' ORDER BY shtrih"),
              (Rows{"0", "1", "2", "3", "4"}));
    const Rows new_code = Query("SELECT idout FROM tbshtrih WHERE shtrih = '4604'");
    ASSERT_EQ(new_code.size(), 1u);
    for (const char* taken : {"0", "1", "2", "3", "4"}) EXPECT_NE(new_code[0], taken);

    const Lines log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), u"Выполнено удаление данных"), 0);
    EXPECT_EQ(log.at(log.size() - 2), u"Обновление товаров: добавлено 2, обновлено 1")
        << "the goods of 4601 came back, 4604 is new, and only 4602 was updated";
    const std::u16string code = common::FromUtf8(new_code[0]);
    const std::u16string barcode_set = specprice ? u"subname = 'бут', pricein = 0, priceout = 25.50" : u"subname = 'бут'";
    for (const std::u16string& statement :
         {std::u16string(u"UPDATE tbfoods SET name = 'Молоко 2,5%', pricein = 0, priceout = 25.50 WHERE idout = '1'"),
          u"UPDATE tbshtrih SET " + barcode_set + u" WHERE idout = '1' AND shtrih = '4602'",
          std::u16string(u"INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES ('0', 'Хлеб бородинский', 1, 12)"),
          u"INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES ('" + code + u"', 'Кефир', 0, 40)",
          u"UPDATE tbfoods SET name = 'Кефир 1%', pricein = 0, priceout = 41 WHERE idout = '" + code + u"'"})
      EXPECT_EQ(std::count(log.begin(), log.end(), statement), 1) << common::ToUtf8(statement);
    EXPECT_EQ(executed_.size(), 8u) << "one statement per row: 2 for 4602, 2 for 4601, 2 + 2 for 4604, and no more";
  }
}

TEST_F(GoodsUpdateTest, ARefusedUpdateAsksAndALoadWithoutBarcodesAddsNothing) {
  refused_ = u"плохо";
  WriteIn(u"@0;4602;0;1;плохо;;\r\n@1; ;0;1;Без штрих-кода;;\r\n");
  ASSERT_TRUE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text.rfind(u"Ошибка при обработке товара < плохо >\r\nНедопустимое значение столбца\r\n"
                                    u"UPDATE tbfoods SET name = 'плохо', pricein = 0, priceout = 1 WHERE idout = '1'",
                                    0),
            0u);
  EXPECT_EQ(Query("SELECT name FROM tbfoods ORDER BY idout"), (Rows{"Молоко", "Сыр", "Масло"}));
  EXPECT_EQ(Log().at(Log().size() - 2), u"Обновление товаров: добавлено 0, обновлено 0");
}

TEST_F(ConvertTest, IntegrityRejectionsAreKnownByTheirKindNotByTheirText) {
  WriteIn(u"@1;dup;1;2;Хлеб;\r\n-K1;dup\r\n+W1;dup\r\n-K2;words\r\n");
  ASSERT_TRUE(Run());
  ASSERT_EQ(Dialogs().size(), 1u) << "the English provider's rejections pass in silence";
  EXPECT_EQ(Dialogs()[0].kind, Dialog::ErrorQuestion);
  EXPECT_EQ(Dialogs()[0].text.rfind(u"Ошибка при обработке контрагента < words >\r\n" + kIntegrity, 0), 0u);
}

TEST_F(ConvertTest, PriceOfBlanksGivesTheGoodsDialogAndNoGoesOn) {
  WriteIn(u"@1;461;   ;2;Хлеб 'Бородинский';шт\r\n-K1;a\r\n");
  ASSERT_TRUE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::ErrorQuestion);
  EXPECT_EQ(Dialogs()[0].text,
            u"Ошибка при обработке товара < Хлеб `Бородинский` >\r\n"
            u"Значение \"\" столбца pricein не является десятичным числом\r\n"
            u"INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES ('1', 'Хлеб `Бородинский`', , 2)\r\n\r\n"
            u"Прервать процесс конвертации?");
  EXPECT_EQ(Query("SELECT count(*) FROM tbfoods"), Rows{"0"});
  EXPECT_EQ(Query("SELECT idout, shtrih FROM tbshtrih"), Rows{"1|461"}) << "the barcode follows whatever happened";
  EXPECT_EQ(Query("SELECT idout FROM tbcontragents"), Rows{"K1"});
}

TEST_F(ConvertTest, GuardedDialogsNameTheirKind) {
  refused_ = u"плохо";
  WriteIn(u"@1;плохо;1;2;Хлеб;\r\n"
          u"-плохо;плохо\r\n"
          u"+W;плохо\r\n"
          u"|1;D1;плохо;01.02.2026;;\r\n"
          u"|1;D2;Док;01.02.2026;;\r\n"
          u"?D2;плохо;1;1;1;\r\n");
  ASSERT_TRUE(Run());
  Lines heads;
  for (const auto& d : Dialogs()) {
    EXPECT_EQ(d.kind, Dialog::ErrorQuestion);
    heads.push_back(d.text.substr(0, d.text.find(u"\r\n")));
  }
  EXPECT_EQ(heads, (Lines{u"Ошибка при обработке штрих-кода < плохо > товара < Хлеб >",
                          u"Ошибка при обработке контрагента < плохо >", u"Ошибка при обработке склада < плохо >",
                          u"Ошибка при обработке документа < плохо >",
                          u"Ошибка при обработке позиции в документе < D2 >"}));
  EXPECT_EQ(Dialogs()[0].text,
            u"Ошибка при обработке штрих-кода < плохо > товара < Хлеб >\r\nНедопустимое значение столбца\r\n"
            u"INSERT INTO tbshtrih (idout, shtrih, subname) VALUES ('1', 'плохо', '')\r\n\r\n"
            u"Прервать процесс конвертации?");
}

TEST_F(ConvertTest, ContragentDialogYesStopsAndLeavesTheDatabaseAsItWas) {
  testing::ExecSql(db_file_, "INSERT INTO tbcontragents (idout, name) VALUES ('K0', 'вчерашний')");
  refused_ = u"плохо";
  WriteIn(u"-K1;хорошо\r\n-K2;плохо\r\n-K3;после\r\n");
  env_.fake_ui.answers = {true};
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text.substr(0, 42), u"Ошибка при обработке контрагента < плохо >");
  EXPECT_EQ(Query("SELECT idout FROM tbcontragents"), Rows{"K0"}) << "a stopped run takes no effect";
  EXPECT_EQ(Log().back(), u"Выполнено удаление данных") << "a stop logs nothing more";
  const std::u16string reason = env_.TakeFailureNote();
  EXPECT_TRUE(reason.starts_with(u"Конвертация прервана оператором: Ошибка при обработке контрагента < плохо >"))
      << common::ToUtf8(reason);
  EXPECT_EQ(reason.find(u"Прервать процесс конвертации?"), std::u16string::npos) << "the reason, not the question";
  EXPECT_TRUE(env_.fake_ui.progress.at(0).destroyed);
  EXPECT_FALSE(std::filesystem::exists(db_file_.string() + "-wal"));
}

// A run killed after its commit left its rows in the write-ahead log beside the database: a load
// that clears copies the whole database, those rows with it, and no old log is left beside the
// new file to be played into it later.
TEST_F(ConvertTest, AClearingLoadKeepsWhatAKilledRunCommittedIntoItsLog) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork";
#else
  testing::ExecSql(db_file_, "PRAGMA journal_mode=WAL");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(db_file_.string().c_str(), &db);
    sqlite3_exec(db, "INSERT INTO tbwarehouse (idout, name) VALUES ('W9', 'committed')", nullptr, nullptr, nullptr);
    _exit(0);  // no close: the committed row lies in the log beside the file
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(std::filesystem::exists(db_file_.string() + "-wal"));

  env_.boxes = {true, true, false, false, false, false};  // clear the goods only
  WriteIn(u"@100;46001;1;2;Сыр;\r\n");
  EXPECT_TRUE(Run());
  EXPECT_FALSE(std::filesystem::exists(db_file_.string() + "-wal"));
  EXPECT_EQ(Query("SELECT name FROM tbwarehouse WHERE idout = 'W9'"), Rows{"committed"});
  EXPECT_EQ(Query("SELECT count(*) FROM tbfoods"), Rows{"1"});
#endif
}

TEST_F(ConvertTest, ContragentDialogNoGoesOn) {
  refused_ = u"плохо";
  WriteIn(u"-K1;хорошо\r\n-K2;плохо\r\n-K3;после\r\n");
  env_.fake_ui.answers = {false};
  EXPECT_TRUE(Run());
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Query("SELECT idout FROM tbcontragents ORDER BY idout"), (Rows{"K1", "K3"}));
}

TEST_F(ConvertTest, RepeatedUserEndsTheRunWithTheFailureDialog) {
  env_.boxes.clear = false;
  WriteIn(u"*U1;a;p;1;1;1;1;1;1;1\r\n-K1;a\r\n*U1;b;p;1;1;1;1;1;1;1\r\n-K2;b\r\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
  EXPECT_EQ(Dialogs()[0].text,
            u"Ошибка при конвертации данных!\r\n" + kIntegrity + u"UNIQUE constraint failed: tbusers.idout");
  EXPECT_EQ(Query("SELECT count(*) FROM tbcontragents"), Rows{"0"}) << "a failed run takes no effect";
  EXPECT_EQ(Log().back(), u"Конвертация данных не выполнена");
  EXPECT_EQ(env_.TakeFailureNote(), Dialogs()[0].text) << "the reason the job failed is what the box said";
  EXPECT_TRUE(env_.fake_ui.progress.at(0).destroyed);
  EXPECT_FALSE(std::filesystem::exists(db_file_.string() + "-wal"));
}

TEST_F(ConvertTest, UserWithMissingNumbersEndsTheRun) {
  WriteIn(u"*U1;a;p;1;1\r\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text, u"Ошибка при конвертации данных!\r\nЗначение \"\" столбца l3 не является десятичным числом");
}

TEST_F(ConvertTest, RepeatedSupplierPriceEndsTheSecondRun) {
  WriteIn(u">P1;1;100;10\r\n-K1;a\r\n>P2;1;101;11\r\n");
  ASSERT_TRUE(Run());
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].text,
            u"Ошибка при конвертации данных!\r\n" + kIntegrity + u"UNIQUE constraint failed: tbpricepost.idout");
  EXPECT_EQ(Query("SELECT idout FROM tbcontragents"), Rows{"K1"}) << "the first run's rows, whole";
  EXPECT_EQ(Query("SELECT idout FROM tbpricepost ORDER BY idout"), (Rows{"P1", "P2"}));
}

TEST_F(ConvertTest, DocumentLinesNeedTheirHeaderFirst) {
  WriteIn(u"?D1;early;1;1;1;\r\n"
          u"|2;D1;Док;01.02.2026;;\r\n"
          u"?D1;ok;1;1;1;\r\n"
          u"?D9;nowhere;1;1;1;\r\n");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(Query("SELECT idoutfood FROM tbsubdoc"), Rows{"ok"});
}

TEST_F(ConvertTest, DocumentOfType7GetsPlanAndFactZero) {
  WriteIn(u"|7;D7;Инвентаризация;01.02.2026 9:30;;\r\n"
          u"?D7;100;1 234,5;5;6;46\r\n"
          u"|1;D1;Приход;01.02.2026;;\r\n"
          u"?D1;100;1;5,5;6;46\r\n");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Query("SELECT iddoc, price, [plan], fact FROM tbsubdoc ORDER BY id"), (Rows{"1|1234.5|0|0", "2|1|5.5|6"}));
  EXPECT_EQ(Query("SELECT dt FROM tbdocums ORDER BY id"), (Rows{"2026-02-01 09:30:00", "2026-02-01 00:00:00"}));
}

TEST_F(ConvertTest, BadDateEndsTheRun) {
  WriteIn(u"-K1;a\r\n|1;D1;Док;2026-02-01;;\r\n-K2;b\r\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
  EXPECT_EQ(Dialogs()[0].text,
            u"Ошибка при конвертации данных!\r\n\"2026-02-01\" не является правильной датой и временем");
  EXPECT_EQ(Query("SELECT count(*) FROM tbcontragents"), Rows{"0"});
  EXPECT_EQ(Query("SELECT count(*) FROM tbdocums"), Rows{"0"});
}

TEST_F(ConvertTest, ShortLineDoesNotInheritTheFieldsOfTheLineBefore) {
  WriteIn(u"@1;461;1;2;Хлеб;шт\r\n@2\r\n");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Query("SELECT idout, name, pricein FROM tbfoods ORDER BY idout"), (Rows{"1|Хлеб|1", "2||0"}));
  EXPECT_EQ(Query("SELECT idout FROM tbshtrih"), Rows{"1"});
}

// An input that cannot be read changes nothing: the tables are cleared only once the file is in hand.
TEST_F(ConvertTest, UnreadableExchangeFileFailsBeforeAnythingIsCleared) {
  WriteIn(u"-K1;a\r\n");
  ASSERT_TRUE(Run());
  enum Case { kMissing, kFolderInItsPlace, kReadFails };
  for (const Case c : {kMissing, kFolderInItsPlace, kReadFails}) {
    SCOPED_TRACE(c);
    if (c != kReadFails) std::filesystem::remove_all(dir_.path() / "in.tsd");
    if (c == kFolderInItsPlace) std::filesystem::create_directory(dir_.path() / "in.tsd");
    if (c == kReadFails) {
      std::filesystem::remove_all(dir_.path() / "in.tsd");
      WriteIn(u"-K2;b\r\n");
      env_.fake_files = FaultyFiles();
      env_.fake_files.fail_call = 1;
    }
    env_.fake_ui.dialogs.clear();
    EXPECT_FALSE(Run());
    if (c == kReadFails) {
      EXPECT_EQ(env_.fake_files.calls, std::vector<std::string>{"ReadAll in.tsd"});
    }
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].text.substr(0, 31), u"Ошибка при конвертации данных!\r");
    EXPECT_NE(Dialogs()[0].text.find(u"in.tsd"), std::u16string::npos);
    EXPECT_EQ(Query("SELECT idout FROM tbcontragents"), Rows{"K1"});
    EXPECT_EQ(Log(), (Lines{u"Начало конвертации", u"Конвертация данных не выполнена"}));
    EXPECT_EQ(env_.TakeFailureNote(), Dialogs()[0].text);
    EXPECT_TRUE(executed_.empty()) << "no statement may run";
  }
}

TEST_F(ConvertTest, MissingDatabaseFailsAndIsNotCreated) {
  std::filesystem::remove(db_file_);
  WriteIn(u"-K1;a\r\n");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
  EXPECT_FALSE(std::filesystem::exists(db_file_));
  EXPECT_EQ(Log(), (Lines{u"Начало конвертации", u"Конвертация данных не выполнена"}));
  EXPECT_FALSE(env_.fake_ui.progress.at(0).shown);
  EXPECT_TRUE(env_.fake_ui.progress.at(0).destroyed);
}

// Yesterday's database, as the terminal holds it now.
constexpr char kYesterday[] =
    "INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES ('1', 'Хлеб', 1, 2);"
    "INSERT INTO tbshtrih (idout, shtrih, subname) VALUES ('1', '461', 'шт');"
    "INSERT INTO tbcontragents (idout, name) VALUES ('K0', 'вчерашний');"
    "INSERT INTO tbusers (idout, name, pass, l1, l2, l3, l4, l5, l6, l7) VALUES ('U1', 'a', 'p', 1, 1, 1, 1, 1, 1, 1)";

// A run that fails or is stopped, of any kind of load, leaves every row of the database as it was
// and nothing beside it.
TEST_F(ConvertTest, AFailedOrStoppedRunLeavesYesterdaysDatabaseWhole) {
  struct Case {
    const char* what;
    bool clear, update_goods;
    const char16_t* in;
    bool answer_yes;
  };
  const Case cases[] = {
      {"full load ending on a bad date", true, false, u"@9;469;1;2;Новый;шт\r\n|1;D1;Док;2026-02-01;;\r\n", false},
      {"full load stopped by the operator", true, false, u"@9;469;1;2;Новый;шт\r\n-K2;плохо\r\n-K3;после\r\n", true},
      {"load without clearing ending on a repeated user", false, false,
       u"@9;469;1;2;Новый;шт\r\n-K2;новый\r\n*U1;b;p;1;1;1;1;1;1;1\r\n", false},
      {"load that updates goods, stopped", false, true, u"@0;461;5;6;Хлеб новый;уп\r\n@1;470;1;2;плохо;шт\r\n", true},
      {"load that updates goods ending on a repeated user", false, true,
       u"@0;461;5;6;Хлеб новый;уп\r\n@1;471;1;2;Соль;шт\r\n*U1;b;p;1;1;1;1;1;1;1\r\n", false},
  };
  testing::ExecSql(db_file_, kYesterday);
  const Rows yesterday = Dump();
  refused_ = u"плохо";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env_.boxes.clear = c.clear;
    env_.params.update_goods = c.update_goods;
    env_.fake_ui = {};
    env_.fake_ui.answers = {c.answer_yes};
    WriteIn(c.in);
    EXPECT_FALSE(Run());
    EXPECT_FALSE(executed_.empty()) << "the run got as far as its rows";
    EXPECT_EQ(Dump(), yesterday);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
    EXPECT_EQ(Query("PRAGMA journal_mode"), Rows{"delete"});
  }
}

// A full load writes a new file: while it runs, the database still holds yesterday's rows; at its
// end the new file has taken its place whole.
TEST_F(ConvertTest, AFullLoadFillsANewFileAndPutsItInPlaceWhenDone) {
  testing::ExecSql(db_file_, kYesterday);
  const Rows yesterday = Dump();
  int seen = 0;
  on_insert_ = [&] {
    ++seen;
    EXPECT_EQ(Dump(), yesterday);
  };
  WriteIn(u"@9;469;1;2;Новый;шт\r\n-K2;новый\r\n");
  ASSERT_TRUE(Run());
  on_insert_ = nullptr;
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(Query("SELECT idout, name FROM tbfoods"), Rows{"9|Новый"});
  EXPECT_EQ(Query("SELECT idout FROM tbcontragents"), Rows{"K2"});
  EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  EXPECT_EQ(Query("PRAGMA journal_mode"), Rows{"delete"});
}

// What an operator meets in the file, told in Russian with the file's name, the system's or the
// engine's own words after it; the run ends at once and the database stays as it was.
TEST_F(ConvertTest, TroublesOfTheFileAreToldByKindAndEndTheRun) {
  struct Case {
    const char* what;
    const char* failed_call;  // of the files, or null
    FileFault fault;
    const char16_t* in;
    std::u16string told;
  };
  const std::u16string name = common::FromPath(db_file_);
  const Case cases[] = {
      {"no space for the copy", "Copy dbtsd_v2.2.sdf dbtsd_v2.2.new.sdf", FileFault::kNoSpace, u"-K2;a\r\n",
       u"Недостаточно места на диске для файла " + name + u". Освободите место на диске и повторите."},
      {"a read-only folder", "Copy dbtsd_v2.2.sdf dbtsd_v2.2.new.sdf", FileFault::kDenied, u"-K2;a\r\n",
       u"Нет права на запись в файл " + name + u" или в его папку"},
      {"the database held by another program", "Replace dbtsd_v2.2.new.sdf dbtsd_v2.2.sdf", FileFault::kInUse,
       u"-K2;a\r\n", u"Файл " + name + u" занят другой программой. Закройте её и повторите."},
      {"the disk filling under a row", nullptr, FileFault::kNone, u"-K2;a\r\n-K3;диск полон\r\n-K4;b\r\n",
       u"Недостаточно места на диске для файла " + name +
           u". Освободите место на диске и повторите. Прежняя база данных сохранена.\r\ndatabase or disk is full"},
  };
  testing::ExecSql(db_file_, kYesterday);
  const Rows yesterday = Dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIn(c.in);
    env_.fake_files = FaultyFiles();
    if (c.failed_call) {
      ASSERT_TRUE(Run());  // learns the calls of a clean run
      const auto& calls = env_.fake_files.calls;
      const auto at = std::find(calls.begin(), calls.end(), c.failed_call);
      ASSERT_NE(at, calls.end());
      const int fail_call = static_cast<int>(at - calls.begin()) + 1;
      testing::ExecSql(db_file_, "DELETE FROM tbcontragents; DELETE FROM tbfoods; DELETE FROM tbshtrih; DELETE FROM tbusers;");
      testing::ExecSql(db_file_, kYesterday);
      ASSERT_EQ(Dump(), yesterday);
      env_.fake_files = FaultyFiles();
      env_.fake_files.fail_call = fail_call;
      env_.fake_files.fault = c.fault;
    }
    env_.fake_ui = {};
    env_.fake_ui.answers = {false};
    EXPECT_FALSE(Run());
    ASSERT_EQ(Dialogs().size(), 1u) << "no question: the next row cannot fare better";
    EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
    const std::u16string& text = Dialogs()[0].text;
    EXPECT_TRUE(text.starts_with(u"Ошибка при конвертации данных!\r\n" + c.told)) << common::ToUtf8(text);
    EXPECT_NE(text.find(u"Прежняя база данных сохранена."), std::u16string::npos) << common::ToUtf8(text);
    EXPECT_EQ(Dump(), yesterday);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
}

// A file with the engine's header that is no sound database: the failure names it as damaged and
// keeps the engine's words.
TEST_F(ConvertTest, ADamagedDatabaseIsToldAsSuch) {
  std::string bytes = "SQLite format 3";
  bytes += '\0';
  bytes += std::string(4096, '\x5a');
  dir_.Write("dbtsd_v2.2.sdf", bytes);
  WriteIn(u"-K2;a\r\n");
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear);
    env_.boxes.clear = clear;
    env_.fake_ui = {};
    EXPECT_FALSE(Run());
    ASSERT_EQ(Dialogs().size(), 1u);
    const std::u16string& text = Dialogs()[0].text;
    EXPECT_TRUE(text.starts_with(u"Ошибка при конвертации данных!\r\nФайл " + common::FromPath(db_file_) +
                                 u" повреждён или не является базой данных ТСД.\r\n"))
        << common::ToUtf8(text);
    EXPECT_NE(text.find(u"not a database"), std::u16string::npos) << "SQLite's own words";
    EXPECT_EQ(common::ReadFileBytes(db_file_), bytes);
    EXPECT_EQ(LeftBeside(), std::vector<std::string>{});
  }
}

// Lines put together from markers and troublesome field values: whatever they hold, the run ends
// with one of its three ends, says so, and leaves the database file whole.
TEST_F(ConvertTest, RandomLinesAlwaysEndCleanly) {
  const std::u16string markers = u"@-+*&|?> #";
  const std::u16string pieces[] = {u"", u" ", u"1", u"1 250,00", u"-3.5", u"abc", u"'", u"''", u"%", u"\\",
                                   u"01.02.2026", u"31.02.2026", u"7", u"D1", u"Ё", u"\t", u"1e3", u",", u"."};
  std::minstd_rand random(20261203);
  for (int round = 0; round < 40; ++round) {
    std::u16string text;
    for (int line = 0; line < 30; ++line) {
      text += markers[random() % markers.size()];
      const int fields = static_cast<int>(random() % 12);
      for (int f = 0; f < fields; ++f) {
        text += pieces[random() % std::size(pieces)];
        if (f + 1 < fields) text += u';';
      }
      text += u"\r\n";
    }
    WriteIn(text);
    env_.fake_ui = {};
    env_.fake_ui.answers = {false, false, false, true};
    env_.boxes.clear = round % 2 == 0;
    const bool ok = Run();
    SCOPED_TRACE(common::ToUtf8(text));
    const Lines log = Log();
    ASSERT_FALSE(log.empty());
    const bool stopped = !Dialogs().empty() && Dialogs().back().kind == Dialog::ErrorQuestion && !ok;
    if (ok) {
      EXPECT_EQ(log.back(), u"Конвертация данных выполнена успешно");
    } else if (!stopped) {
      EXPECT_EQ(log.back(), u"Конвертация данных не выполнена");
    }
    ASSERT_EQ(env_.fake_ui.progress.size(), 1u);
    EXPECT_TRUE(env_.fake_ui.progress[0].destroyed);
    EXPECT_FALSE(std::filesystem::exists(db_file_.string() + "-wal"));
    EXPECT_EQ(Query("PRAGMA integrity_check"), Rows{"ok"});
  }
}

}  // namespace
}  // namespace kestrel
