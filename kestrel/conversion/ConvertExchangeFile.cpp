#include "kestrel/conversion/ConvertExchangeFile.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <unordered_set>

#include "common/exchange_result.h"
#include "common/fields.h"
#include "common/files.h"
#include "common/text.h"
#include "kestrel/ProgressPacer.h"
#include "kestrel/conversion/ExchangeFile.h"
#include "kestrel/conversion/FileTroubles.h"
#include "kestrel/conversion/RunDatabase.h"
#include "kestrel/conversion/Values.h"

namespace kestrel {
namespace {

using conversion::Column;
using conversion::ConversionError;
using conversion::Database;
using conversion::InsertStatement;
using conversion::Lookup;
using conversion::UpdateStatement;
using conversion::ValueKind;
using Values = std::span<const std::u16string_view>;

constexpr auto kText = ValueKind::kText;
constexpr auto kNumber = ValueKind::kNumber;
constexpr auto kDateTime = ValueKind::kDateTime;

// The insertions of a run; each is prepared once by the engine and reused for every row.
struct Statements {
  InsertStatement goods{u"tbfoods", {{u"idout", kText}, {u"name", kText}, {u"pricein", kNumber}, {u"priceout", kNumber}}};
  InsertStatement barcode{u"tbshtrih", {{u"idout", kText}, {u"shtrih", kText}, {u"subname", kText}}};
  InsertStatement barcode_with_prices{
      u"tbshtrih",
      {{u"idout", kText}, {u"shtrih", kText}, {u"subname", kText}, {u"pricein", kNumber}, {u"priceout", kNumber}}};
  // A load that adds to and updates the goods there: a goods record is known by its barcode.
  UpdateStatement goods_update{u"tbfoods", {{u"name", kText}, {u"pricein", kNumber}, {u"priceout", kNumber}},
                               {{u"idout", kText}}};
  UpdateStatement barcode_update{u"tbshtrih", {{u"subname", kText}}, {{u"idout", kText}, {u"shtrih", kText}}};
  UpdateStatement barcode_update_with_prices{u"tbshtrih",
                                             {{u"subname", kText}, {u"pricein", kNumber}, {u"priceout", kNumber}},
                                             {{u"idout", kText}, {u"shtrih", kText}}};
  Lookup barcode_owner{u"SELECT idout FROM tbshtrih WHERE shtrih = ?", {{u"shtrih", kText}}};
  Lookup goods_by_code{u"SELECT idout FROM tbfoods WHERE idout = ?", {{u"idout", kText}}};
  // A new goods code must be free in both tables: a barcode row stays when its goods row was
  // refused, and would otherwise become the new goods' barcode. Those codes are read once.
  Lookup barcodes_without_goods{u"SELECT s.idout FROM tbshtrih s LEFT JOIN tbfoods f ON f.idout = s.idout "
                                u"WHERE f.idout IS NULL",
                                {}};
  Lookup goods_count{u"SELECT COUNT(*) FROM tbfoods", {}};
  Lookup barcode_count{u"SELECT COUNT(*) FROM tbshtrih", {}};
  InsertStatement contragent{u"tbcontragents", {{u"idout", kText}, {u"name", kText}}};
  InsertStatement warehouse{u"tbwarehouse", {{u"idout", kText}, {u"name", kText}}};
  InsertStatement user{u"tbusers",
                       {{u"idout", kText}, {u"name", kText}, {u"pass", kText}, {u"l1", kNumber}, {u"l2", kNumber},
                        {u"l3", kNumber}, {u"l4", kNumber}, {u"l5", kNumber}, {u"l6", kNumber}, {u"l7", kNumber}}};
  InsertStatement settings{u"tbsettings",
                           {{u"idout", kText}, {u"p1", kText}, {u"p2", kNumber}, {u"p3", kNumber}, {u"p4", kNumber},
                            {u"p5", kNumber}, {u"p6", kNumber}, {u"p7", kNumber}, {u"idoutuser", kNumber}}};
  InsertStatement document{u"tbdocums",
                           {{u"typedoc", kNumber}, {u"idout", kText}, {u"name", kText}, {u"dt", kDateTime},
                            {u"idobject1", kText}, {u"idobject2", kText}}};
  InsertStatement document_line{u"tbsubdoc",
                                {{u"iddoc", kNumber}, {u"idoutfood", kText}, {u"price", kNumber}, {u"plan", kNumber},
                                 {u"fact", kNumber}, {u"shtrih", kText}}};
  InsertStatement supplier_price{
      u"tbpricepost", {{u"idout", kText}, {u"idcontragent", kNumber}, {u"idfood", kNumber}, {u"price", kNumber}}};
};

const Statements& AllStatements() {
  static const Statements statements;
  return statements;
}

// In place, so that a line costs no allocation.
void ReplaceChar(std::u16string& s, char16_t from, char16_t to) { std::replace(s.begin(), s.end(), from, to); }
void RemoveBlanks(std::u16string& s) { s.erase(std::remove(s.begin(), s.end(), u' '), s.end()); }

enum class Next { kGoOn, kStop };

// How a guarded statement ended: it took effect, the database refused it and the run goes on, or
// the operator stopped the run.
enum class Guard { kDone, kPassedOver, kStop };

Next NextAfter(Guard g) { return g == Guard::kStop ? Next::kStop : Next::kGoOn; }

// Turns the lines of the exchange file into statements.
class LineLoader {
 public:
  LineLoader(Environment& env, Database& db, const CheckBoxes& boxes, const LaunchParameters& params)
      : env_(env),
        db_(db),
        boxes_(boxes),
        specprice_(params.specprice),
        update_goods_(params.update_goods),
        st_(AllStatements()) {}

  // What a load that adds to and updates the goods did, in goods.
  common::GoodsUpdateCounts GoodsCounts() const {
    return {added_.size(), updated_.size()};
  }

  Next Handle(std::u16string_view line) {
    // Slots start empty for every line: a short line must not inherit the fields of the one before.
    for (auto& slot : slots_) slot.clear();
    common::SplitFields(line, u";", slots_);
    switch (line.front()) {
      case u'@': return boxes_.nom ? (update_goods_ ? GoodsUpdate() : Goods()) : Next::kGoOn;
      case u'-': return boxes_.kontr ? Contragent() : Next::kGoOn;
      case u'*': return User();
      case u'&': return Settings();
      case u'+': return boxes_.wh ? Warehouse() : Next::kGoOn;
      case u'|': return boxes_.docs ? DocumentHeader() : Next::kGoOn;
      case u'?': return boxes_.docs ? DocumentLine() : Next::kGoOn;
      case u'>': return SupplierPrice();
      default: return Next::kGoOn;
    }
  }

 private:
  std::u16string& Slot(int k) { return slots_[static_cast<std::size_t>(k - 1)]; }
  std::u16string_view Code() const { return std::u16string_view(slots_[0]).substr(1); }

  // A statement with its own error handling: an integrity rejection is passed over, any other
  // failure asks the operator whether to stop.
  template <typename S>
  Guard Guarded(const S& statement, Values values, std::u16string_view prefix, std::u16string_view value) {
    try {
      if constexpr (std::is_same_v<S, UpdateStatement>)
        db_.Update(statement, values);
      else
        db_.Insert(statement, values);
      return Guard::kDone;
    } catch (const conversion::DatabaseError& e) {
      if (e.kind() == conversion::Rejection::kIntegrity) return Guard::kPassedOver;
      // A trouble of the file ends the run: no later row can fare better.
      if (conversion::IsFileTrouble(e.kind())) throw;
      std::u16string text(prefix);
      text += value;
      text += u" >\r\n";
      text += e.message();
      text += u"\r\n";
      text += statement.Render(values);
      if (!env_.ui().ErrorQuestion(text + u"\r\n\r\nПрервать процесс конвертации?")) return Guard::kPassedOver;
      env_.NoteFailure(u"Конвертация прервана оператором: " + text);
      return Guard::kStop;
    }
  }

  // Slots 3 to 5 of a goods record as both kinds of load store them.
  void CleanGoodsSlots() {
    auto& price_in = Slot(3);
    auto& price_out = Slot(4);
    auto& name = Slot(5);
    if (price_in.empty()) price_in.assign(1, u'0');
    if (price_out.empty()) price_out.assign(1, u'0');
    ReplaceChar(name, u'\'', u'`');
    for (auto* price : {&price_in, &price_out}) {
      RemoveBlanks(*price);
      ReplaceChar(*price, u',', u'.');
    }
  }

  Next Goods() {
    CleanGoodsSlots();
    const auto& name = Slot(5);
    const std::array<std::u16string_view, 4> goods{Code(), name, Slot(3), Slot(4)};
    if (Guarded(st_.goods, goods, kGoodsPrefix, name) == Guard::kStop) return Next::kStop;

    const auto& barcode = Slot(2);
    env_.WriteLog(std::u16string(u"Length(Trim(s1)) s1=").append(barcode));
    if (common::TrimView(barcode).empty()) return Next::kGoOn;
    return NextAfter(InsertBarcode(Code()));
  }

  // The barcode row of slot 2 for the goods `code`, logged and guarded.
  Guard InsertBarcode(std::u16string_view code) {
    const std::array<std::u16string_view, 5> row{code, Slot(2), Slot(6), Slot(3), Slot(4)};
    const InsertStatement& statement = specprice_ ? st_.barcode_with_prices : st_.barcode;
    const Values values = Values(row).first(statement.columns().size());
    env_.WriteLog(statement.Render(values));
    return Guarded(statement, values, kBarcodePrefix, BarcodeWhat());
  }

  std::u16string BarcodeWhat() { return Slot(2) + u" > товара < " + Slot(5); }

  // A goods record of a load that adds to and updates the goods there. The record's own code is
  // the sender's numbering of that one load and names nothing in the database; the barcode does.
  // A barcode the database has: its goods get the record's name and prices, its row the
  // sub-name (and the prices with specprice). A new barcode: a new goods row under a code no goods
  // row has, with its barcode row. Every statement is logged.
  Next GoodsUpdate() {
    CleanGoodsSlots();
    const auto& barcode = Slot(2);
    const auto& name = Slot(5);
    env_.WriteLog(std::u16string(u"Length(Trim(s1)) s1=").append(barcode));
    if (common::TrimView(barcode).empty()) {
      env_.WriteLog(u"Товар без штрих-кода не обновлён: " + name);
      return Next::kGoOn;
    }
    const std::array<std::u16string_view, 1> barcode_key{barcode};
    if (const auto owner = db_.LookUp(st_.barcode_owner, barcode_key)) {
      const std::array<std::u16string_view, 1> code_key{*owner};
      if (!db_.LookUp(st_.goods_by_code, code_key)) {
        // A barcode left without its goods: the goods come back under its code.
        if (const Guard g = InsertGoods(*owner); g != Guard::kDone) return NextAfter(g);
      } else {
        const std::array<std::u16string_view, 4> goods{name, Slot(3), Slot(4), *owner};
        env_.WriteLog(st_.goods_update.Render(goods));
        const Guard g = Guarded(st_.goods_update, goods, kGoodsPrefix, name);
        if (g == Guard::kStop) return Next::kStop;
        if (g == Guard::kDone && !added_.contains(*owner)) updated_.insert(*owner);
      }
      const UpdateStatement& statement = specprice_ ? st_.barcode_update_with_prices : st_.barcode_update;
      const std::array<std::u16string_view, 5> with_prices{Slot(6), Slot(3), Slot(4), *owner, barcode};
      const std::array<std::u16string_view, 3> without_prices{Slot(6), *owner, barcode};
      const Values values = specprice_ ? Values(with_prices) : Values(without_prices);
      env_.WriteLog(statement.Render(values));
      return NextAfter(Guarded(statement, values, kBarcodePrefix, BarcodeWhat()));
    }
    const std::u16string code = NewGoodsCode();
    if (const Guard g = InsertGoods(code); g != Guard::kDone) return NextAfter(g);
    return NextAfter(InsertBarcode(code));
  }

  Guard InsertGoods(std::u16string_view code) {
    const std::array<std::u16string_view, 4> goods{code, Slot(5), Slot(3), Slot(4)};
    env_.WriteLog(st_.goods.Render(goods));
    const Guard g = Guarded(st_.goods, goods, kGoodsPrefix, Slot(5));
    if (g == Guard::kDone) {
      updated_.erase(std::u16string(code));
      added_.emplace(code);
    }
    return g;
  }

  // A code that no goods row and no barcode row has: numbers from the larger count of the two
  // tables up (after a full load the first is free), each tried against the goods and the codes of
  // barcodes without goods, since a code is any text and the numbers need not be dense. The rows
  // this run adds are there at once, so a later goods gets a later code; they never leave a barcode
  // without its goods.
  std::u16string NewGoodsCode() {
    if (!next_code_) {
      next_code_ = std::max(Count(st_.goods_count), Count(st_.barcode_count));
      for (std::u16string& code : db_.LookUpAll(st_.barcodes_without_goods, {}))
        codes_without_goods_.insert(std::move(code));
    }
    for (;; ++*next_code_) {
      const std::u16string code = common::ToU16(static_cast<long long>(*next_code_));
      const std::array<std::u16string_view, 1> key{code};
      if (!codes_without_goods_.contains(code) && !db_.LookUp(st_.goods_by_code, key)) {
        ++*next_code_;
        return code;
      }
    }
  }

  std::int64_t Count(const Lookup& count) {
    const auto text = db_.LookUp(count, {});
    const auto number = text ? conversion::ParseDecimal(*text) : std::nullopt;
    const auto whole = number ? number->ToInt64() : std::nullopt;
    return whole ? *whole : 0;
  }

  Next Contragent() {
    const std::array<std::u16string_view, 2> row{Code(), Slot(2)};
    return NextAfter(Guarded(st_.contragent, row, u"Ошибка при обработке контрагента < ", Slot(2)));
  }

  Next Warehouse() {
    const std::array<std::u16string_view, 2> row{Code(), Slot(2)};
    return NextAfter(Guarded(st_.warehouse, row, u"Ошибка при обработке склада < ", Slot(2)));
  }

  Next User() {
    const std::array<std::u16string_view, 10> row{Code(), Slot(2), Slot(3), Slot(4), Slot(5),
                                                  Slot(6), Slot(7), Slot(8), Slot(9), Slot(10)};
    db_.Insert(st_.user, row);
    return Next::kGoOn;
  }

  Next Settings() {
    const std::array<std::u16string_view, 9> row{Code(), Slot(2), Slot(3), Slot(4), Slot(5),
                                                 Slot(6), Slot(7), Slot(8), Slot(9)};
    db_.Insert(st_.settings, row);
    return Next::kGoOn;
  }

  Next DocumentHeader() {
    if (Slot(6).empty()) Slot(6).assign(1, u'0');
    const auto date = conversion::ParseRegionalDateTime(Slot(4));
    if (!date) throw ConversionError(conversion::NotADateMessage(Slot(4)));
    const std::u16string stored = conversion::FormatStoredDateTime(*date);
    const std::array<std::u16string_view, 6> row{Code(), Slot(2), Slot(3), stored, Slot(5), Slot(6)};
    return NextAfter(Guarded(st_.document, row, u"Ошибка при обработке документа < ", Slot(3)));
  }

  Next DocumentLine() {
    const auto document = db_.FindDocument(Code());
    if (!document) return Next::kGoOn;
    for (int k : {3, 4, 5}) {
      ReplaceChar(Slot(k), u',', u'.');
      RemoveBlanks(Slot(k));
    }
    const bool type7 = document->typedoc == u"7";
    const std::array<std::u16string_view, 6> row{document->id,
                                                 Slot(2),
                                                 Slot(3),
                                                 type7 ? std::u16string_view(u"0") : Slot(4),
                                                 type7 ? std::u16string_view(u"0") : Slot(5),
                                                 Slot(6)};
    return NextAfter(Guarded(st_.document_line, row, u"Ошибка при обработке позиции в документе < ", Code()));
  }

  Next SupplierPrice() {
    auto& price = Slot(4);
    RemoveBlanks(price);
    ReplaceChar(price, u',', u'.');
    const std::array<std::u16string_view, 4> row{Code(), Slot(2), Slot(3), common::TrimView(price)};
    db_.Insert(st_.supplier_price, row);
    return Next::kGoOn;
  }

  static constexpr std::u16string_view kGoodsPrefix = u"Ошибка при обработке товара < ";
  static constexpr std::u16string_view kBarcodePrefix = u"Ошибка при обработке штрих-кода < ";

  Environment& env_;
  Database& db_;
  const CheckBoxes boxes_;
  const bool specprice_;
  const bool update_goods_;
  const Statements& st_;
  common::FieldSlots slots_;
  // A load that adds to and updates the goods: the codes it added and those it updated (an added
  // goods that comes again is still one added), and the next code to try for a new goods.
  std::unordered_set<std::u16string> added_, updated_;
  std::optional<std::int64_t> next_code_;
  std::unordered_set<std::u16string> codes_without_goods_;
};

void Clear(Database& db, const CheckBoxes& boxes) {
  if (boxes.nom) {
    db.Execute(u"DELETE FROM tbfoods");
    db.Execute(u"DELETE FROM tbshtrih");
  }
  if (boxes.kontr) db.Execute(u"DELETE FROM tbcontragents");
  if (boxes.wh) db.Execute(u"DELETE FROM tbwarehouse");
  if (boxes.docs) {
    db.Execute(u"DELETE FROM tbdocums");
    db.Execute(u"DELETE FROM tbsubdoc");
    db.Execute(u"DELETE FROM tbdetailsubdoc");
  }
  if (boxes.user) {
    db.Execute(u"DELETE FROM tbusers");
    db.Execute(u"DELETE FROM tbsettings");
  }
}

}  // namespace

bool ConvertExchangeFile(Environment& env, const JobInputs& inputs) {
  const LaunchParameters& params = inputs.params;
  if (params.noconvert) {
    env.WriteLog(u"noconvert = true");
    return true;
  }
  bool result = false;
  auto progress = env.ui().CreateProgressWindow();
  env.WriteLog(u"Начало конвертации");
  std::unique_ptr<conversion::RunDatabase> run;
  std::u16string failure;
  try {
    // The input is read before anything is opened or cleared: a run that cannot read it changes nothing.
    auto file = conversion::ExchangeFile::Load(env.files(),
                                               common::ToPath(params.program_folder + conversion::kExchangeFileName));
    const CheckBoxes& boxes = inputs.boxes;
    // A load that adds to and updates the goods keeps what the terminal holds.
    const bool clearing = boxes.clear && !params.update_goods;
    const auto database = common::ToPath(params.program_folder + conversion::kDatabaseFileName);
    try {
      run = std::make_unique<conversion::RunDatabase>(env, database, inputs.database_password, clearing);
      Database& db = run->db();
      progress->SetBar2(0);
      progress->SetBar1(0);
      progress->Show();
      env.WriteLog(u"Выполнено подключение к dbtsd_v2.2.sdf");

      if (clearing) {
        Clear(db, boxes);
        env.WriteLog(u"Выполнено удаление данных");
      }

      const auto lines = static_cast<std::int64_t>(file.LineCount());
      progress->SetBar1Max(lines);
      ProgressPacer pacer([&env] { return env.clock().Ticks(); });
      LineLoader loader(env, db, boxes, params);
      std::u16string_view line;
      for (std::int64_t k = 0; file.NextLine(line); ++k) {
        if (k + 1 == lines || pacer.Due()) progress->SetBar1(k);
        if (line.empty()) continue;
        // The operator stopped: nothing more is logged, and the run takes no effect.
        if (loader.Handle(line) == Next::kStop) return false;
      }
      run->Finish();
      if (params.update_goods && boxes.nom) env.WriteLog(common::GoodsUpdateLogMessage(loader.GoodsCounts()));
    } catch (const conversion::DatabaseError& e) {
      if (!conversion::IsFileTrouble(e.kind())) throw;
      throw ConversionError(conversion::FileTroubleText(e.kind(), common::FromPath(database), e.message()));
    }
    result = true;
  } catch (const ConversionError& e) {
    failure = e.message();
  } catch (const std::exception& e) {
    failure = common::FromUtf8(e.what());
  }
  if (!result) {
    run.reset();  // the database stays as it was before the run
    const std::u16string text = u"Ошибка при конвертации данных!\r\n" + failure;
    env.ui().Error(text);
    env.NoteFailure(text);
  }
  env.WriteLog(result ? u"Конвертация данных выполнена успешно" : u"Конвертация данных не выполнена");
  return result;
}

}  // namespace kestrel
