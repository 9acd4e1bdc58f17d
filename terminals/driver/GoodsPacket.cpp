#include "terminals/driver/GoodsPacket.h"

#include "common/text.h"
#include "terminals/driver/Base64.h"
#include "terminals/driver/DecimalText.h"
#include "terminals/driver/DriverXml.h"

namespace terminals::driver {
namespace {

std::u16string Where(std::size_t index) {
  return u"Выгрузка: запись номер " + common::ToU16(static_cast<long long>(index)) + u": ";
}

std::optional<bool> ReadFullLoad(const pugi::xml_node& table, std::u16string& error) {
  const auto text = AttributeAnyOf(table, {"FullLoad"});
  if (!text) return false;  // as the oldest library sends it: no attribute, no clearing
  const std::u16string_view t = common::TrimView(*text);
  if (common::EqualsNoCase(t, u"true") || t == u"1" || common::EqualsNoCase(t, u"истина")) return true;
  if (common::EqualsNoCase(t, u"false") || t == u"0" || common::EqualsNoCase(t, u"ложь") || t.empty()) return false;
  error = u"Выгрузка: значение FullLoad \"" + *text + u"\" не true и не false.";
  return std::nullopt;
}

// A number attribute: "0" when missing or empty, the canonical form otherwise.
bool ReadNumber(const pugi::xml_node& record, const char* name, std::u16string& out, std::u16string& error,
                std::size_t index) {
  const auto text = AttributeAnyOf(record, {name});
  if (!text || common::TrimView(*text).empty()) {
    out = u"0";
    return true;
  }
  const auto number = CanonicalDecimal(*text);
  if (!number) {
    error = Where(index) + u"значение " + common::ToU16(name) + u" \"" + *text + u"\" не число.";
    return false;
  }
  out = *number;
  return true;
}

bool ReadBarcode(const pugi::xml_node& record, std::u16string& out, std::u16string& error, std::size_t index) {
  if (const auto encoded = AttributeAnyOf(record, {"BarCodeBase64"})) {
    const auto bytes = DecodeBase64(common::ToUtf8(*encoded));
    if (!bytes) {
      error = Where(index) + u"значение BarCodeBase64 не в кодировке Base64.";
      return false;
    }
    out = common::FromUtf8(*bytes);
  } else if (const auto plain = AttributeAnyOf(record, {"BarCode"})) {
    out = *plain;
  } else {
    error = Where(index) + u"нет атрибута BarCode.";
    return false;
  }
  if (common::TrimView(out).empty()) {
    error = Where(index) + u"штрихкод пуст.";
    return false;
  }
  return true;
}

}  // namespace

GoodsPacketRead ReadGoodsPacket(std::u16string_view xml) {
  GoodsPacketRead read;
  pugi::xml_document doc;
  if (auto refusal = ParseXml(xml, doc)) {
    read.error = u"Выгрузка: " + *refusal;
    return read;
  }
  const pugi::xml_node table = doc.document_element();
  if (!SameAsciiName(table.name(), "Table")) {
    read.error = u"Выгрузка: ожидается элемент Table, а не " + common::FromUtf8(table.name()) + u".";
    return read;
  }
  GoodsPacket packet;
  const auto full_load = ReadFullLoad(table, read.error);
  if (!full_load) return read;
  packet.full_load = *full_load;
  std::size_t index = 0;
  for (const pugi::xml_node record : table.children()) {
    if (record.type() != pugi::node_element || !SameAsciiName(record.name(), "Record")) continue;
    ++index;
    GoodsRecord r;
    if (!ReadBarcode(record, r.barcode, read.error, index)) return read;
    r.name = AttributeAnyOf(record, {"Name"}).value_or(u"");
    r.unit = AttributeAnyOf(record, {"UnitOfMeasurement"}).value_or(u"");
    r.characteristic = AttributeAnyOf(record, {"CharacteristicOfNomenclature"}).value_or(u"");
    r.article = AttributeAnyOf(record, {"Article"}).value_or(u"");
    if (!ReadNumber(record, "Price", r.price, read.error, index)) return read;
    if (!ReadNumber(record, "Quantity", r.quantity, read.error, index)) return read;
    packet.records.push_back(std::move(r));
  }
  read.packet = std::move(packet);
  return read;
}

}  // namespace terminals::driver
