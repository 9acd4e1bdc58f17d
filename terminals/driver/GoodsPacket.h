#pragma once
// The goods packet of UploadTable: <Table FullLoad="true|false"><Record BarCode=".." Name=".."
// .../>...</Table>. Read tolerantly: attribute names without ASCII case, the barcode as BarCode or
// as BarCodeBase64 (base64 of its UTF-8 bytes, which wins), numbers in any usual form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace terminals::driver {

struct GoodsRecord {
  std::u16string barcode;
  std::u16string name;
  std::u16string unit;            // UnitOfMeasurement
  std::u16string characteristic;  // CharacteristicOfNomenclature
  std::u16string article;
  std::u16string price;     // with a decimal point; "0" when none was sent
  std::u16string quantity;  // likewise
};

struct GoodsPacket {
  bool full_load = false;
  std::vector<GoodsRecord> records;
};

// The packet, or the Russian text of why it was refused; a refused packet yields no records.
// Every record needs a barcode; a price or a quantity must be a number when it is given.
struct GoodsPacketRead {
  std::optional<GoodsPacket> packet;
  std::u16string error;
};
GoodsPacketRead ReadGoodsPacket(std::u16string_view xml);

}  // namespace terminals::driver
