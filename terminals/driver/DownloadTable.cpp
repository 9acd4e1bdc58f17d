#include "terminals/driver/DownloadTable.h"

#include "common/fields.h"
#include "common/text.h"
#include "terminals/driver/Base64.h"
#include "terminals/driver/DecimalText.h"
#include "terminals/driver/DriverXml.h"

namespace terminals::driver {
namespace {

bool AttributeCarriesUnchanged(std::u16string_view text) {
  if (text.empty()) return true;
  // A parser normalises blanks at the ends of nothing, but a tab, CR or LF inside an attribute
  // comes back as a blank, and a reader may trim: such barcodes go encoded.
  if (text.front() == u' ' || text.back() == u' ') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

CountedRecord Counted(std::u16string barcode, std::u16string_view quantity) {
  const auto number = CanonicalDecimal(quantity);
  return {std::move(barcode), number ? *number : std::u16string(common::TrimView(quantity))};
}

void AppendDocumentLines(std::span<const std::u16string> lines, std::vector<CountedRecord>& out) {
  for (const std::u16string& line : lines) {
    common::DocumentLineValues values = common::ReadDocumentLine(line);
    out.push_back(Counted(std::move(values.barcode), values.quantity));
  }
}

}  // namespace

std::u16string DownloadTableXml(const std::vector<CountedRecord>& records) {
  pugi::xml_document doc;
  pugi::xml_node table = doc.append_child("Table");
  for (const CountedRecord& r : records) {
    pugi::xml_node record = table.append_child("Record");
    if (AttributeCarriesUnchanged(r.barcode)) {
      SetAttribute(record, "BarCode", r.barcode);
    } else {
      // Lone surrogates have no UTF-8 form; the converter's substitute is what the terminal meant
      // as nearly as anything can tell.
      record.append_attribute("BarCodeBase64") = EncodeBase64(common::ToUtf8(r.barcode)).c_str();
    }
    SetAttribute(record, "Quantity", r.quantity);
  }
  return WriteXml(table);
}

std::vector<CountedRecord> RecordsOfDocuments(const common::DocumentsFile& file, DocumentChoice choice,
                                              const ChooseFromList& choose) {
  std::vector<CountedRecord> records;
  const std::vector<common::DocumentHeader> headers = file.Headers();
  if (headers.empty()) return records;
  switch (choice) {
    case DocumentChoice::AllMerged:
      for (const common::DocumentHeader& h : headers) AppendDocumentLines(file.LinesAfter(h.line_index), records);
      break;
    case DocumentChoice::Newest:
      // The terminal appends each document it closes: the last one in the file is the newest.
      AppendDocumentLines(file.LinesAfter(headers.back().line_index), records);
      break;
    case DocumentChoice::Operator: {
      std::vector<std::u16string> names;
      for (const common::DocumentHeader& h : headers) names.push_back(file.Lines()[h.line_index]);
      const auto chosen = choose(names);
      if (chosen && *chosen < headers.size()) AppendDocumentLines(file.LinesAfter(headers[*chosen].line_index), records);
      break;
    }
  }
  return records;
}

std::vector<CountedRecord> RecordsOfReport(std::u16string_view text, std::int32_t barcode_field,
                                           std::int32_t quantity_field) {
  std::vector<CountedRecord> records;
  if (barcode_field < 1 || barcode_field > 10 || quantity_field < 1 || quantity_field > 10) return records;
  for (const std::u16string& line : common::SplitLines(text)) {
    common::FieldSlots fields;
    common::SplitFields(line, u";", fields);
    std::u16string barcode(common::TrimView(fields[barcode_field - 1]));
    if (barcode.empty()) continue;
    records.push_back(Counted(std::move(barcode), fields[quantity_field - 1]));
  }
  return records;
}

}  // namespace terminals::driver
