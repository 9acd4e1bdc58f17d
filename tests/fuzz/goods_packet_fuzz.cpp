// The goods packet of the driver's upload, on any text: a packet that is read passes the packet
// states, and its records become exactly one in.tsd line each with its six fields, whatever the
// values hold; their barcodes come back unchanged through the download table's XML.
#include <cstddef>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "common/text.h"
#include "terminals/driver/Base64.h"
#include "terminals/driver/DownloadTable.h"
#include "terminals/driver/GoodsExchangeFile.h"
#include "terminals/driver/GoodsPacket.h"
#include "terminals/driver/UploadSession.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace terminals::driver;

namespace {

void CheckExchangeFile(const GoodsPacket& packet) {
  const GoodsExchangeFile file = BuildGoodsExchangeFile(packet.records, InfoField2Source::Article);
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end = file.bytes.find("\r\n"); end != std::string::npos; end = file.bytes.find("\r\n", start)) {
    const std::string line = file.bytes.substr(start, end - start);
    FUZZ_CHECK(!line.empty() && line[0] == '@');
    std::size_t separators = 0;
    for (const char c : line) {
      FUZZ_CHECK(c != '\r' && c != '\n');
      if (c == ';') ++separators;
    }
    FUZZ_CHECK(separators == 6);
    ++lines;
    start = end + 2;
  }
  FUZZ_CHECK(start == file.bytes.size());
  FUZZ_CHECK(lines == packet.records.size());
}

void CheckDownloadTable(const GoodsPacket& packet) {
  std::vector<CountedRecord> records;
  for (const GoodsRecord& r : packet.records) records.push_back({r.barcode, r.quantity});
  pugi::xml_document doc;
  FUZZ_CHECK(doc.load_string(common::ToUtf8(DownloadTableXml(records)).c_str()));
  std::size_t i = 0;
  for (const pugi::xml_node record : doc.child("Table").children("Record")) {
    FUZZ_CHECK(i < records.size());
    std::u16string barcode;
    if (const pugi::xml_attribute plain = record.attribute("BarCode")) {
      barcode = common::FromUtf8(plain.value());
    } else {
      const auto bytes = DecodeBase64(record.attribute("BarCodeBase64").value());
      FUZZ_CHECK(bytes.has_value());
      barcode = common::FromUtf8(*bytes);
    }
    FUZZ_CHECK(barcode == records[i].barcode);
    FUZZ_CHECK(common::FromUtf8(record.attribute("Quantity").value()) == records[i].quantity);
    ++i;
  }
  FUZZ_CHECK(i == records.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the packet status, the rest is the packet's text.
  const std::u16string statuses[] = {u"first", u"regular", u"last", u"other"};
  const std::u16string status = statuses[data[0] % 4];
  const std::u16string xml = common::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const GoodsPacketRead read = ReadGoodsPacket(xml);
  FUZZ_CHECK(read.packet.has_value() == read.error.empty());
  if (!read.packet) return 0;
  for (const GoodsRecord& r : read.packet->records) FUZZ_CHECK(!r.barcode.empty() && !r.price.empty());
  CheckExchangeFile(*read.packet);
  CheckDownloadTable(*read.packet);

  UploadSession session;
  session.Take(xml, u"first");
  const UploadSession::Outcome outcome = session.Take(xml, status);
  if (status == u"last") {
    FUZZ_CHECK(outcome.kind == UploadSession::Outcome::Complete);
    FUZZ_CHECK(outcome.table->records.size() == 2 * read.packet->records.size());
  }
  if (status == u"other") FUZZ_CHECK(outcome.kind == UploadSession::Outcome::Refused && !session.Open());
  return 0;
}
