#pragma once
// What DownloadTable returns: the records collected on the terminal, as
// <Table><Record BarCode=".." Quantity=".."/>...</Table>, and where they come from: the documents
// file of a Windows-type terminal (one document, the newest, or all of them line by line) or the
// report file of a batch terminal.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/documents.h"
#include "terminals/driver/DriverParameters.h"

namespace terminals::driver {

struct CountedRecord {
  std::u16string barcode;
  std::u16string quantity;  // with a decimal point where it is a number, as found otherwise
};

// UTF-8 declaration; a barcode that an attribute cannot carry unchanged (a control character, a
// blank at either end, a lone surrogate) goes as BarCodeBase64, base64 of its UTF-8 bytes.
std::u16string DownloadTableXml(const std::vector<CountedRecord>& records);

// The operator's choice among the listed documents (their header lines, as the component's list
// shows them): the index, or nothing when none was chosen.
using ChooseFromList = std::function<std::optional<std::size_t>(const std::vector<std::u16string>& names)>;

// The records of the documents file as the setting chooses them; `choose` is asked only when the
// operator chooses. Nothing chosen, or no document in the file, gives no records.
std::vector<CountedRecord> RecordsOfDocuments(const common::DocumentsFile& file, DocumentChoice choice,
                                              const ChooseFromList& choose);

// The records of a batch terminal's report file: one per non-empty line, the barcode and the
// quantity taken from the fields the settings number (fields separated by ";"). A line without a
// barcode is passed over.
std::vector<CountedRecord> RecordsOfReport(std::u16string_view text, std::int32_t barcode_field,
                                           std::int32_t quantity_field);

}  // namespace terminals::driver
