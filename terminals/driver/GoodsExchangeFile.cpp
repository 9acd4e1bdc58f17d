#include "terminals/driver/GoodsExchangeFile.h"

#include <array>

#include "terminals/exchange/ComponentState.h"
#include "terminals/exchange/ExchangeFileValues.h"
#include "terminals/exchange/TableUpload.h"

namespace terminals::driver {
namespace {

const std::u16string& InfoField2Of(const GoodsRecord& r, InfoField2Source source) {
  switch (source) {
    case InfoField2Source::Unit: return r.unit;
    case InfoField2Source::Characteristic: return r.characteristic;
    case InfoField2Source::Article: break;
  }
  return r.article;
}

}  // namespace

GoodsExchangeFile BuildGoodsExchangeFile(const std::vector<GoodsRecord>& records, InfoField2Source info_field2,
                                          const AnsiCodec& codec) {
  GoodsExchangeFile file;
  ExchangeFileValues values(codec);
  // A table of its own: the component's table of the host's AddInTable calls is left alone.
  ComponentState table;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const GoodsRecord& r = records[i];
    std::array<std::u16string, 4> row = {r.barcode, r.name, r.price, InfoField2Of(r, info_field2)};
    values.MakeRowSafe(row, i + 1, file.log);
    for (const std::u16string& value : row) AddValueToTable(table, value);
  }
  file.bytes = ExchangeFileBytes(table.Table, codec.encode);
  return file;
}

}  // namespace terminals::driver
