// The table upload's own work for a goods table: fills the table buffer value by value as
// AddInTable does, measures what the buffer holds, then sorts the rows and writes in.tsd. Also
// writes the same lines, unsorted and without their goods codes, for `sort` to compare with.
//   table_upload_bench ROWS FOLDER
// prints: rows, buffer bytes (its own count and the heap's), in.tsd bytes, ms to sort and write.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/files.h"
#include "common/text.h"
#include "terminals/exchange/ComponentState.h"
#include "terminals/exchange/TableUpload.h"

using namespace terminals;

namespace {

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The same goods rows as the host emulator's "table" command generates.
void FillRow(ComponentState& state, long r) {
  const unsigned long long code = 4600000000000ULL + (static_cast<unsigned long long>(r) * 7919ULL) % 1000000000ULL;
  std::u16string name(u"Молоко \"Домик в деревне\" 3,2% ");
  name += common::ToU16(r % 977);
  name += u" г";
  std::u16string price = common::ToU16(20 + r % 1500);
  price += u",90";
  AddValueToTable(state, common::ToU16(std::to_string(code)));
  AddValueToTable(state, name);
  AddValueToTable(state, price);
  AddValueToTable(state, u"1 л");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: table_upload_bench ROWS FOLDER\n", stderr);
    return 2;
  }
  const long rows = std::atol(argv[1]);
  const std::filesystem::path folder = argv[2];

  auto state = std::make_unique<ComponentState>();
  const std::size_t heap_before = HeapInUse();
  for (long r = 0; r < rows; ++r) FillRow(*state, r);
  const std::size_t heap_buffer = HeapInUse() - heap_before;

  // The baseline's input: the same lines in the order the host gave them.
  std::string unsorted;
  std::u16string line;
  for (std::size_t r = 0; r < state->Table.Rows(); ++r) {
    line.clear();
    AppendGoodsLine(line, 0, state->Table, r);
    unsorted += common::EncodeAnsi(std::u16string_view(line).substr(3));  // without "@0;"
    unsorted += "\r\n";
  }
  common::WriteFileReplacing(folder / "lines.txt", unsorted);

  const auto sort_start = std::chrono::steady_clock::now();
  const auto order = SortedRows(state->Table);
  const double sort_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sort_start).count();
  const auto start = std::chrono::steady_clock::now();
  const std::string bytes = ExchangeFileBytes(state->Table, &common::EncodeAnsi);
  const bool written = common::WriteFileReplacing(folder / "in.tsd", bytes);
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!written) {
    std::fputs("table_upload_bench: cannot write in.tsd\n", stderr);
    return 1;
  }
  std::printf("sort_alone_ms %.1f (%zu rows)\n", sort_ms, order.size());
  std::printf("rows %ld\nbuffer_bytes %zu\nbuffer_heap_bytes %zu\nin_tsd_bytes %zu\nsort_write_ms %.1f\n", rows,
              state->Table.MemoryBytes(), heap_buffer, bytes.size(), ms);
  return 0;
}
