#pragma once
// Handing a goods table to a Windows-type terminal: the host adds the values of the table one by
// one, four to a row; the table is sorted, written as goods records into in.tsd, and the exchange
// server is run with the send job.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/ComponentState.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/TableBuffer.h"

namespace terminals {

// Adds a value at the next position of the table: a fifth value starts a new row. Every line
// break of the value (CR LF, a lone CR, a lone LF) is kept as blanks, one per character.
void AddValueToTable(ComponentState& state, std::u16string_view value);

// Row indexes in ascending order of columns 1 to 4, each compared by UTF-16 code units, case
// sensitive, a text that begins another first.
std::vector<std::uint32_t> SortedRows(const TableBuffer& table);

// The goods record of a row for in.tsd: "@" index ";" value 1 ";0;" value 3 ";" value 2 ";" value 4 ";".
void AppendGoodsLine(std::u16string& out, std::size_t index, const TableBuffer& table, std::size_t row);

// The whole of in.tsd for the table: its rows sorted, in the system's ANSI code page, CR LF after
// every line.
std::string ExchangeFileBytes(const TableBuffer& table, AnsiEncoder encode);

// Makes every value of the table safe for in.tsd by the rule the driver's upload follows too
// (ExchangeFileValues: ";" becomes ",", and so on), logging each change.
void MakeTableSafe(Environment& env, TableBuffer& table);

// The members of the upload.
void BeginDownLoadTable(Environment& env);
// Sorts, empties the buffer, writes in.tsd into the exchange folder and runs the send job. When the
// file cannot be written the server is not started and Error is raised. The buffer is empty
// afterwards whatever failed, so the table is handed over again for another try.
void DownLoadTable(Environment& env, std::int32_t form_number);

}  // namespace terminals
