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

// The record's attributes that the driver reads, found in one pass over its attributes (a packet
// holds thousands of records): the first of each name, without ASCII case, as AttributeAnyOf.
struct RecordAttributes {
  const char* barcode = nullptr;
  const char* barcode64 = nullptr;
  const char* name = nullptr;
  const char* unit = nullptr;
  const char* characteristic = nullptr;
  const char* article = nullptr;
  const char* price = nullptr;
  const char* quantity = nullptr;
};

RecordAttributes FindAttributes(const pugi::xml_node& record) {
  static constexpr struct {
    std::string_view name;
    const char* RecordAttributes::*slot;
  } kSlots[] = {{"BarCode", &RecordAttributes::barcode},
                {"BarCodeBase64", &RecordAttributes::barcode64},
                {"Name", &RecordAttributes::name},
                {"UnitOfMeasurement", &RecordAttributes::unit},
                {"CharacteristicOfNomenclature", &RecordAttributes::characteristic},
                {"Article", &RecordAttributes::article},
                {"Price", &RecordAttributes::price},
                {"Quantity", &RecordAttributes::quantity}};
  RecordAttributes found;
  for (const pugi::xml_attribute a : record.attributes()) {
    const std::string_view name = a.name();
    for (const auto& s : kSlots) {
      if (found.*s.slot == nullptr && SameAsciiName(name, s.name)) {
        found.*s.slot = a.value();
        break;
      }
    }
  }
  return found;
}

std::u16string TextOf(const char* value) { return value ? common::FromUtf8(value) : std::u16string(); }

// A number attribute: "0" when missing or empty, the canonical form otherwise.
bool ReadNumber(const char* value, const char* name, std::u16string& out, std::u16string& error, std::size_t index) {
  const std::u16string text = TextOf(value);
  if (common::TrimView(text).empty()) {
    out = u"0";
    return true;
  }
  const auto number = CanonicalDecimal(text);
  if (!number) {
    error = Where(index) + u"значение " + common::ToU16(name) + u" \"" + text + u"\" не число.";
    return false;
  }
  out = *number;
  return true;
}

bool ReadBarcode(const RecordAttributes& found, std::u16string& out, std::u16string& error, std::size_t index) {
  if (found.barcode64) {
    const auto bytes = DecodeBase64(found.barcode64);
    if (!bytes) {
      error = Where(index) + u"значение BarCodeBase64 не в кодировке Base64.";
      return false;
    }
    out = common::FromUtf8(*bytes);
  } else if (found.barcode) {
    out = common::FromUtf8(found.barcode);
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
    const RecordAttributes found = FindAttributes(record);
    GoodsRecord r;
    if (!ReadBarcode(found, r.barcode, read.error, index)) return read;
    r.name = TextOf(found.name);
    r.unit = TextOf(found.unit);
    r.characteristic = TextOf(found.characteristic);
    r.article = TextOf(found.article);
    if (!ReadNumber(found.price, "Price", r.price, read.error, index)) return read;
    if (!ReadNumber(found.quantity, "Quantity", r.quantity, read.error, index)) return read;
    packet.records.push_back(std::move(r));
  }
  read.packet = std::move(packet);
  return read;
}

}  // namespace terminals::driver
