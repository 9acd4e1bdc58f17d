#include "terminals/exchange/TableUpload.h"

#include <algorithm>
#include <numeric>

#include "common/text.h"
#include "terminals/Error.h"
#include "terminals/exchange/ComponentEnvironment.h"
#include "terminals/exchange/ExchangeLaunch.h"

namespace terminals {

std::u16string ValueOnOneLine(std::u16string_view value) {
  std::u16string out(value);
  std::replace_if(out.begin(), out.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
  return out;
}

void AddValueToTable(ComponentState& state, std::u16string_view value) {
  // A position left inside a row whose row is gone (the table was emptied) starts a new row.
  if (state.TableColumn <= 0 || state.TableColumn >= TableBuffer::kColumns || state.Table.Rows() == 0)
    state.TableColumn = 0;
  ++state.TableColumn;
  if (state.TableColumn == 1) state.Table.AppendRow();
  state.Table.Set(state.Table.Rows() - 1, state.TableColumn, ValueOnOneLine(value));
  if (state.TableColumn == TableBuffer::kColumns) state.TableColumn = 0;
}

std::vector<std::uint32_t> SortedRows(const TableBuffer& table) {
  std::vector<std::uint32_t> order(table.Rows());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&table](std::uint32_t a, std::uint32_t b) {
    for (int column = 1; column <= TableBuffer::kColumns; ++column) {
      const int c = table.Cell(a, column).compare(table.Cell(b, column));
      if (c != 0) return c < 0;
    }
    return a < b;
  });
  return order;
}

void AppendGoodsLine(std::u16string& out, std::size_t index, const TableBuffer& table, std::size_t row) {
  out += u'@';
  out += common::ToU16(static_cast<long long>(index));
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

std::string ExchangeFileBytes(const TableBuffer& table) {
  const std::vector<std::uint32_t> order = SortedRows(table);
  std::string bytes;
  std::u16string line;
  for (std::size_t i = 0; i < order.size(); ++i) {
    line.clear();
    AppendGoodsLine(line, i, table, order[i]);
    bytes += EncodeSystemAnsi(line);
    bytes += "\r\n";
  }
  return bytes;
}

void BeginDownLoadTable(ExchangeEnvironment& env, ComponentState& state) {
  state.Table.Clear();
  // The next value starts a new row even when the previous table ended inside one.
  state.TableColumn = 0;
  env.Log(u"form1.AdvStringGrid1.clear;");
}

void DownLoadTable(ExchangeEnvironment& env, ComponentState& state, std::int32_t form_number) {
  env.Log(u"DownLoadTable");
  env.RemoveFile(ReportFileName(form_number));
  if (state.TableColumn != 0 && state.Table.Rows() > 0) {
    env.Log(u"DownLoadTable: в последней строке таблицы " + common::ToU16(state.TableColumn) +
            u" значения из 4; недостающие значения записаны пустыми");
  }
  const std::string bytes = ExchangeFileBytes(state.Table);
  env.Log(u"DownLoadTable - " + common::ToU16(form_number));
  const std::u16string file = ComponentFolder() + u"in.tsd";
  if (!env.WriteFileReplacing(file, bytes)) {
    const std::u16string text =
        u"Не удалось записать файл " + file + u". Таблица сохранена в компоненте, сервер обмена не запущен.";
    env.Log(text);
    throw Error(text);
  }
  state.Table.Clear();
  state.TableColumn = 0;
  RunExchange(env, state, 1);
}

}  // namespace terminals
