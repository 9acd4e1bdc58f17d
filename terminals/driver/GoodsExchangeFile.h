#pragma once
// The goods records of an upload as the goods lines of in.tsd, written by the table upload's own
// rules (sort, fields, code page): a record gives the row barcode, name, price and the attribute
// the settings name for "Инф. поле 2". A value the file cannot carry is made safe first and the
// change is reported for the log, so that no value can shift the fields of its line:
// ";" becomes ",", a line break or another control character a blank, and a character outside
// the code page "?".
#include <string>
#include <vector>

#include "terminals/driver/DriverParameters.h"
#include "terminals/driver/GoodsPacket.h"
#include "terminals/exchange/Environment.h"

namespace terminals::driver {

struct GoodsExchangeFile {
  std::string bytes;                // the whole of in.tsd
  std::vector<std::u16string> log;  // one line per value that was changed
};

// Written in `codec`'s code page: the system's on Windows, Windows-1251 in the portable build.
GoodsExchangeFile BuildGoodsExchangeFile(const std::vector<GoodsRecord>& records, InfoField2Source info_field2,
                                          const AnsiCodec& codec = {});

}  // namespace terminals::driver
