#include "terminals/exchange/TableUpload.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/text.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/ComponentPaths.h"
#include "terminals/exchange/ExchangeFileValues.h"
#include "terminals/exchange/ExchangeLaunch.h"

namespace terminals {

namespace {

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

void AddValueToTable(ComponentState& state, std::u16string_view value) {
  // A position left inside a row whose row is gone (the table was emptied) starts a new row.
  if (state.TableColumn <= 0 || state.TableColumn >= TableBuffer::kColumns || state.Table.Rows() == 0)
    state.TableColumn = 0;
  ++state.TableColumn;
  if (state.TableColumn == 1) state.Table.AppendRow();
  const std::size_t row = state.Table.Rows() - 1;
  state.Table.Set(row, state.TableColumn, value);
  // Every line break becomes a blank, in place, so that a value never splits its record's line.
  const std::span<char16_t> stored = state.Table.MutableCell(row, state.TableColumn);
  std::replace_if(stored.begin(), stored.end(), IsLineBreak, u' ');
  if (state.TableColumn == TableBuffer::kColumns) state.TableColumn = 0;
}

std::vector<std::uint32_t> SortedRows(const TableBuffer& table) {
  // First by column 1 alone, on a compact array that a comparison reads without detours (barcodes
  // are nearly always distinct); then each run of equal first cells by the remaining columns.
  struct Entry {
    std::u16string_view first;
    std::uint32_t row;
  };
  std::vector<Entry> entries(table.Rows());
  for (std::size_t r = 0; r < entries.size(); ++r) entries[r] = {table.Cell(r, 1), static_cast<std::uint32_t>(r)};
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int d = a.first.compare(b.first);
    return d != 0 ? d < 0 : a.row < b.row;
  });
  const auto rest = [&table](const Entry& a, const Entry& b) {
    for (int c = 2; c <= TableBuffer::kColumns; ++c) {
      const int d = table.Cell(a.row, c).compare(table.Cell(b.row, c));
      if (d != 0) return d < 0;
    }
    return a.row < b.row;
  };
  for (auto run = entries.begin(); run != entries.end();) {
    auto end = run + 1;
    while (end != entries.end() && end->first == run->first) ++end;
    if (end - run > 1) std::sort(run, end, rest);
    run = end;
  }
  std::vector<std::uint32_t> order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order[i] = entries[i].row;
  return order;
}

void AppendGoodsLine(std::u16string& out, std::size_t index, const TableBuffer& table, std::size_t row) {
  out += u'@';
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%zu", index);
  out.append(digits, digits + n);
  out += u';';
  out += table.Cell(row, 1);
  out += u";0;";
  out += table.Cell(row, 3);
  out += u';';
  out += table.Cell(row, 2);
  out += u';';
  out += table.Cell(row, 4);
  out += u';';
}

std::string ExchangeFileBytes(const TableBuffer& table, AnsiEncoder encode) {
  const std::vector<std::uint32_t> order = SortedRows(table);
  // Lines are gathered into a piece of about this many code units, and each full piece is encoded
  // at once; a piece always ends with a whole line.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string bytes;
  std::size_t total = 0;  // in code units; the ANSI text has as many bytes, bar surrogate pairs
  for (std::size_t r = 0; r < order.size(); ++r)
    for (int c = 1; c <= TableBuffer::kColumns; ++c) total += table.Cell(r, c).size();
  bytes.reserve(total + order.size() * 32);
  std::u16string piece;
  piece.reserve(kPiece + 1024);
  for (std::size_t i = 0; i < order.size(); ++i) {
    AppendGoodsLine(piece, i, table, order[i]);
    piece += u"\r\n";
    if (piece.size() >= kPiece) {
      bytes += encode(piece);
      piece.clear();
    }
  }
  bytes += encode(piece);
  return bytes;
}

void MakeTableSafe(Environment& env, TableBuffer& table) {
  ExchangeFileValues values(env.Load().codec);
  std::vector<std::u16string> log;
  std::array<std::u16string, 4> row;
  for (std::size_t r = 0; r < table.Rows(); ++r) {
    for (int c = 1; c <= TableBuffer::kColumns; ++c) row[c - 1].assign(table.Cell(r, c));
    const std::size_t logged = log.size();
    values.MakeRowSafe(row, r + 1, log);
    if (log.size() == logged) continue;  // every change is logged: nothing changed
    for (int c = 1; c <= TableBuffer::kColumns; ++c)
      if (table.Cell(r, c) != row[c - 1]) table.Set(r, c, row[c - 1]);
  }
  for (const std::u16string& line : log) env.WriteDriverLog(line);
}

void BeginDownLoadTable(Environment& env) {
  ComponentState& state = env.State();
  state.Table.Clear();
  // The next value starts a new row even when the previous table ended inside one.
  state.TableColumn = 0;
  env.WriteDriverLog(u"form1.AdvStringGrid1.clear;");
}

namespace {
// Empties the table when the upload ends, however it ends: a host script that hands its rows over
// again after a failure, without BeginDownLoadTable, must not get each row twice.
class TableEmptier {
 public:
  explicit TableEmptier(ComponentState& state) : state_(state) {}
  ~TableEmptier() { Empty(); }
  TableEmptier(const TableEmptier&) = delete;
  TableEmptier& operator=(const TableEmptier&) = delete;
  void Empty() {
    state_.Table.Clear();
    state_.TableColumn = 0;
  }

 private:
  ComponentState& state_;
};
}  // namespace

void DownLoadTable(Environment& env, std::int32_t form_number) {
  ComponentState& state = env.State();
  TableEmptier emptier(state);
  env.WriteDriverLog(u"DownLoadTable");
  env.files().Remove(ReportFileName(env.TempFolder(), form_number));  // a file that stays is no failure
  if (state.TableColumn != 0 && state.Table.Rows() > 0) {
    env.WriteDriverLog(u"DownLoadTable: в последней строке таблицы " + common::ToU16(state.TableColumn) +
                       u" значения из 4; недостающие значения записаны пустыми");
  }
  MakeTableSafe(env, state.Table);
  const std::string bytes = ExchangeFileBytes(state.Table, env.Load().codec.encode);
  env.WriteDriverLog(u"DownLoadTable - " + common::ToU16(form_number));
  emptier.Empty();  // before the write, whatever its outcome
  // in.tsd is written under the exchange folder's lock: a second job never replaces the first's.
  RunExchange(env, 1, [&] {
    const std::u16string file = env.Exchange().File(u"in.tsd");
    if (!env.files().WriteReplacing(file, bytes)) {
      const std::u16string text =
          u"Не удалось записать файл " + file + u". Сервер обмена не запущен; таблицу нужно передать заново.";
      env.WriteDriverLog(text);
      throw Error(ErrorKind::FileUnwritable, text);
    }
  });
}

}  // namespace terminals
