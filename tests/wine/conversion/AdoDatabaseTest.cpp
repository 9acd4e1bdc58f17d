#include "kestrel/conversion/AdoDatabase_win.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <map>
#include <set>

#include "FakeAdo.h"
#include "common/exchange_result.h"
#include "common/files.h"
#include "common/text.h"
#include "kestrel/conversion/ConvertExchangeFile.h"
#include "kestrel/conversion/Values.h"
#include "tests/support/FakeEnvironment.h"
#include "tests/support/TerminalDatabaseFixture.h"

namespace kestrel::conversion {
namespace {

using kestrel::testing::DatabaseErrorOf;
using kestrel::testing::kDocument;
using kestrel::testing::kGoods;
using V = std::vector<std::u16string_view>;

std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

class AdoDatabaseTest : public ::testing::Test {
 protected:
  std::unique_ptr<Database> Open(const std::u16string& password = u"mxqlbrwz") {
    return OpenAdoDatabase(common::ToPath(u"C:\\Обмен\\dbtsd_v2.2.sdf"), password,
                           [this](const wchar_t* id) { return fakeado::Create(script_, id); });
  }
  fakeado::Script script_;
};

TEST_F(AdoDatabaseTest, OpensWithTheFixedConnectionStringAndClosesOnce) {
  auto db = Open();
  EXPECT_EQ(script_.connection_string,
            L"Provider=Microsoft.SQLSERVER.CE.OLEDB.3.5;Data Source=C:\\Обмен\\dbtsd_v2.2.sdf;Mode=ReadWrite;"
            L"SSCE:Max Buffer Size=4096;SSCE:Database Password=mxqlbrwz;SSCE:Encrypt Database=False;"
            L"SSCE:Default Lock Escalation=100;SSCE:Temp File Directory=\"\";SSCE:Default Lock Timeout=5000;"
            L"SSCE:AutoShrink Threshold=60;SSCE:Flush Interval=10;SSCE:Test Callback Pointer=0;"
            L"SSCE:Max Database Size=256;SSCE:Temp File Max Size=128;SSCE:Encryption Mode=0;");
  EXPECT_EQ(script_.opens, 1);
  db->Close();
  db.reset();
  EXPECT_EQ(script_.closes, 1);
}

TEST_F(AdoDatabaseTest, OpeningFailureGivesTheProvidersTextWithoutThePassword) {
  script_.open_error = L"Указан неверный пароль. [ Password = secret-1 ]";
  EXPECT_EQ(DatabaseErrorOf([&] { Open(u"secret-1"); }).message, u"Указан неверный пароль. [ Password = *** ]");
}

TEST_F(AdoDatabaseTest, ValuesAreBoundAsParametersOfTheirKinds) {
  auto db = Open();
  db->Insert(kGoods, V{u"1'; DROP TABLE tbfoods; --", u"Сыр «Российский» 50%", u"1250.50", u"-3"});
  db->Insert(kGoods, V{u"2", u"", u"0", u"12345678901234567890.123"});
  db->Insert(kDocument, V{u"7", u"D1", u"Док", u"2026-12-03 14:05:09", u"", u"0"});
  ASSERT_EQ(script_.runs.size(), 3u);
  EXPECT_EQ(script_.commands_created, 2) << "each statement is prepared once and reused";
  EXPECT_TRUE(script_.every_command_prepared);
  EXPECT_TRUE(script_.every_command_is_text);

  const auto& goods = script_.runs[0];
  EXPECT_EQ(goods.sql, L"INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES (?, ?, ?, ?)");
  EXPECT_EQ(goods.options, kAdCmdText | kAdExecuteNoRecords);
  ASSERT_EQ(goods.values.size(), 4u);
  EXPECT_EQ(goods.values[0].type, kAdVarWChar);
  EXPECT_EQ(goods.values[0].vt, VT_BSTR);
  EXPECT_EQ(goods.values[0].text, L"1'; DROP TABLE tbfoods; --");
  EXPECT_EQ(goods.values[1].text, L"Сыр «Российский» 50%");
  EXPECT_EQ(goods.values[2].type, kAdNumeric);
  EXPECT_EQ(goods.values[2].vt, VT_DECIMAL);
  EXPECT_EQ(goods.values[2].text, L"1250.5");
  EXPECT_EQ(goods.values[2].precision, 5);
  EXPECT_EQ(goods.values[2].scale, 1);
  EXPECT_EQ(goods.values[3].text, L"-3");
  EXPECT_EQ(script_.runs[1].values[3].text, L"<wide>") << "23 digits go beyond 64 bits";
  EXPECT_EQ(script_.runs[1].values[3].scale, 3);

  const auto& document = script_.runs[2];
  EXPECT_EQ(document.values[3].type, kAdDBTimeStamp);
  EXPECT_EQ(document.values[3].vt, VT_DATE);
  wchar_t expected[64];
  std::swprintf(expected, 64, L"%.6f", ToOleDate({2026, 12, 3, 14, 5, 9}));
  EXPECT_EQ(document.values[3].text, expected);
}

TEST_F(AdoDatabaseTest, RejectionsCarryTheProvidersTextAndTheirKindFromItsNumbers) {
  auto db = Open();
  struct Case {
    fakeado::ProviderError error;
    Rejection kind;
  } cases[] = {
      {{W(kIntegrityText) + L"[ Constraint name = PK_tbfoods ]", static_cast<HRESULT>(0x80040E2Fu), 25016},
       Rejection::kIntegrity},
      {{L"A duplicate value cannot be inserted into a unique index.", E_FAIL, 25016}, Rejection::kIntegrity},
      {{L"The value violated the integrity constraints.", static_cast<HRESULT>(0x80040E2Fu), 0}, Rejection::kIntegrity},
      {{W(kIntegrityText) + L"(but another failure)", E_FAIL, 25090}, Rejection::kOther},
      {{L"The column cannot be modified.", E_FAIL, 0}, Rejection::kOther},
  };
  for (const auto& c : cases) {
    script_.run_error = [&](const fakeado::CommandRun& run) {
      return run.values[0].text == L"bad" ? c.error : fakeado::ProviderError();
    };
    const auto error = DatabaseErrorOf([&] { db->Insert(kGoods, V{u"bad", u"", u"1", u"1"}); });
    EXPECT_EQ(error.message, std::u16string(c.error.text.begin(), c.error.text.end()));
    EXPECT_EQ(error.kind, c.kind) << common::ToUtf8(error.message);
  }
  db->Insert(kGoods, V{u"ok", u"", u"1", u"1"});
  EXPECT_EQ(script_.runs.size(), 1u);
}

TEST_F(AdoDatabaseTest, MalformedNumberNeverReachesTheProvider) {
  auto db = Open();
  EXPECT_EQ(DatabaseErrorOf([&] { db->Insert(kGoods, V{u"1", u"", u"1 250", u"1"}); }).message,
            NotANumberMessage(u"pricein", u"1 250"));
  EXPECT_TRUE(script_.runs.empty());
}

TEST_F(AdoDatabaseTest, FixedStatementsAndDocumentLookups) {
  auto db = Open();
  db->Execute(u"DELETE FROM tbfoods");
  ASSERT_EQ(script_.connection_executes.size(), 1u);
  EXPECT_EQ(script_.connection_executes[0].first, L"DELETE FROM tbfoods");
  EXPECT_EQ(script_.connection_executes[0].second, kAdCmdText | kAdExecuteNoRecords);

  script_.documents[L"D1"] = {41, 7};
  const auto found = db->FindDocument(u"D1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, u"41");
  EXPECT_EQ(found->typedoc, u"7");
  EXPECT_FALSE(db->FindDocument(u"D2"));
  EXPECT_EQ(script_.recordsets_open, 0) << "every recordset is closed";
}

// The whole conversion over ADO: the provider's integrity rejections are passed over for guarded
// kinds, in whatever language the provider speaks.
TEST_F(AdoDatabaseTest, ConversionOverAdo) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / L"kestrel-ado-test";
  std::filesystem::create_directories(folder);
  {
    std::ofstream in(folder / L"in.tsd", std::ios::binary | std::ios::trunc);
    in << common::EncodeAnsi(u"@1;461;1,5;2;Хлеб;\r\n@1;462;1,5;2;Хлеб;\r\n|7;D1;Док;03.12.2026;;\r\n?D1;1;2;3;4;461\r\n");
  }
  script_.documents[L"D1"] = {5, 7};
  auto stored = std::make_shared<std::set<std::wstring>>();
  script_.run_error = [stored](const fakeado::CommandRun& run) -> fakeado::ProviderError {
    if (run.sql.find(L"INTO tbfoods") == std::wstring::npos || stored->insert(run.values[0].text).second) return {};
    return {L"A duplicate value cannot be inserted into a unique index. [ Constraint name = PK_tbfoods ]", E_FAIL,
            25016};
  };
  kestrel::testing::FakeEnvironment env;
  env.LogInto(folder);
  env.params.program_folder = common::FromPath(folder) + u"\\";
  env.boxes = {false, true, true, true, true, true};
  env.UseDatabase([this](const std::filesystem::path& file, const std::u16string& password) {
    return OpenAdoDatabase(file, password, [this](const wchar_t* id) { return fakeado::Create(script_, id); });
  });
  const bool ok = ConvertExchangeFile(env, env.Inputs());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
  // One goods row (the repeated one rejected in silence), two barcodes, the header, its line.
  ASSERT_EQ(script_.runs.size(), 5u);
  EXPECT_EQ(script_.runs[1].values[1].text, L"461");
  EXPECT_EQ(script_.runs[2].values[1].text, L"462");
  const auto& line = script_.runs[4];
  EXPECT_EQ(line.sql, L"INSERT INTO tbsubdoc (iddoc, idoutfood, price, [plan], fact, shtrih) VALUES (?, ?, ?, ?, ?, ?)");
  EXPECT_EQ(line.values[0].text, L"5");
  EXPECT_EQ(line.values[3].text, L"0") << "type 7";
  EXPECT_EQ(line.values[4].text, L"0");
  EXPECT_EQ(script_.closes, 1);
  env.LogInto(folder / L"gone");  // lets go of exelog.txt
  std::filesystem::remove_all(folder);
}

// A load that adds to and updates the goods, over ADO: the same statements as over SQLite, with
// the keys bound as text parameters. The fake provider keeps the goods codes and barcodes that
// loads of 4601 (goods 0, since gone), 4602, 4603 (goods 1, 2) and 4605 (goods 4) left.
TEST_F(AdoDatabaseTest, GoodsUpdateOverAdo) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder = std::filesystem::path(temp) / L"kestrel-ado-update-test";
  std::filesystem::create_directories(folder);
  {
    std::ofstream in(folder / L"in.tsd", std::ios::binary | std::ios::trunc);
    in << common::EncodeAnsi(u"@0;4602;0;25,50;Молоко 2,5%;бут;\r\n@1;4604;0;40;Кефир;л;\r\n"
                             u"@2;4601;1;12;Хлеб бородинский;шт;\r\n@3;4604;0;41;Кефир 1%;пак;\r\n");
  }
  struct Tables {
    std::set<std::wstring> goods{L"1", L"2", L"4"};
    std::map<std::wstring, std::wstring> barcodes{{L"4601", L"0"}, {L"4602", L"1"}, {L"4603", L"2"}, {L"4605", L"4"}};
  };
  auto tables = std::make_shared<Tables>();
  script_.run_error = [tables](const fakeado::CommandRun& run) -> fakeado::ProviderError {
    if (run.sql.rfind(L"INSERT INTO tbfoods", 0) == 0) tables->goods.insert(run.values.at(0).text);
    if (run.sql.rfind(L"INSERT INTO tbshtrih", 0) == 0) tables->barcodes[run.values.at(1).text] = run.values[0].text;
    return {};
  };
  using Rows = std::vector<std::wstring>;
  script_.lookup = [tables](const fakeado::CommandRun& q) -> Rows {
    if (q.sql == L"SELECT COUNT(*) FROM tbfoods") return {std::to_wstring(tables->goods.size())};
    if (q.sql == L"SELECT COUNT(*) FROM tbshtrih") return {std::to_wstring(tables->barcodes.size())};
    if (q.sql == L"SELECT s.idout FROM tbshtrih s LEFT JOIN tbfoods f ON f.idout = s.idout WHERE f.idout IS NULL") {
      Rows codes;
      for (const auto& [barcode, code] : tables->barcodes)
        if (!tables->goods.contains(code)) codes.push_back(code);
      return codes;
    }
    const std::wstring key = q.values.at(0).text;
    if (q.sql == L"SELECT idout FROM tbfoods WHERE idout = ?") return tables->goods.contains(key) ? Rows{key} : Rows{};
    if (q.sql == L"SELECT idout FROM tbshtrih WHERE shtrih = ?") {
      const auto found = tables->barcodes.find(key);
      return found == tables->barcodes.end() ? Rows{} : Rows{found->second};
    }
    ADD_FAILURE() << "unexpected query";
    return {};
  };
  kestrel::testing::FakeEnvironment env;
  env.LogInto(folder);
  env.params.program_folder = common::FromPath(folder) + u"\\";
  env.params.update_goods = true;
  env.boxes = {true, true, true, true, true, true};
  env.UseDatabase([this](const std::filesystem::path& file, const std::u16string& password) {
    return OpenAdoDatabase(file, password, [this](const wchar_t* id) { return fakeado::Create(script_, id); });
  });
  EXPECT_TRUE(ConvertExchangeFile(env, env.Inputs()));
  EXPECT_TRUE(env.fake_ui.dialogs.empty());
  EXPECT_TRUE(script_.connection_executes.empty()) << "nothing is cleared";

  const std::wstring goods_update = L"UPDATE tbfoods SET name = ?, pricein = ?, priceout = ? WHERE idout = ?";
  const std::wstring barcode_update = L"UPDATE tbshtrih SET subname = ? WHERE idout = ? AND shtrih = ?";
  const std::wstring goods_insert = L"INSERT INTO tbfoods (idout, name, pricein, priceout) VALUES (?, ?, ?, ?)";
  const std::wstring barcode_insert = L"INSERT INTO tbshtrih (idout, shtrih, subname) VALUES (?, ?, ?)";
  const struct {
    std::wstring sql;
    std::vector<std::wstring> values;
  } expected[] = {
      {goods_update, {L"Молоко 2,5%", L"0", L"25.5", L"1"}}, {barcode_update, {L"бут", L"1", L"4602"}},
      {goods_insert, {L"5", L"Кефир", L"0", L"40"}},          {barcode_insert, {L"5", L"4604", L"л"}},
      {goods_insert, {L"0", L"Хлеб бородинский", L"1", L"12"}}, {barcode_update, {L"шт", L"0", L"4601"}},
      {goods_update, {L"Кефир 1%", L"0", L"41", L"5"}},       {barcode_update, {L"пак", L"5", L"4604"}},
  };
  ASSERT_EQ(script_.runs.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(script_.runs[i].sql, expected[i].sql);
    std::vector<std::wstring> values;
    for (const auto& v : script_.runs[i].values) values.push_back(v.text);
    EXPECT_EQ(values, expected[i].values);
  }
  // Code 4, the larger count, is taken: the next number is tried.
  std::vector<std::wstring> codes_tried;
  for (const auto& q : script_.queries) {
    for (const auto& key : q.values) EXPECT_EQ(key.type, kAdVarWChar) << "keys are text parameters";
    if (q.sql == L"SELECT idout FROM tbfoods WHERE idout = ?") codes_tried.push_back(q.values.at(0).text);
  }
  EXPECT_EQ(codes_tried, (std::vector<std::wstring>{L"1", L"4", L"5", L"0", L"5"}))
      << "the goods of 4602, two codes tried for 4604, the goods of 4601, then of 4604";
  EXPECT_EQ(script_.recordsets_open, 0);
  env.LogInto(folder / L"gone");
  const auto log = common::ReadFileBytes(folder / L"exelog.txt");
  ASSERT_TRUE(log);
  EXPECT_EQ(common::LastGoodsUpdate(common::DecodeAnsi(*log)), (common::GoodsUpdateCounts{2, 1}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kestrel::conversion
