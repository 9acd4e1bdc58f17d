// The documents file reader (out.tsd) on any bytes: every line is either a document line or one
// of the listed entries, headers are where they say, a document's lines follow its header
// directly, and the fields of any line can be read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/documents.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file =
      common::DocumentsFile::FromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto& lines = file.Lines();
  std::size_t document_lines = 0;
  for (const auto& line : lines) {
    FUZZ_CHECK(line.find_first_of(u"\r\n") == std::u16string::npos);
    if (common::IsDocumentLine(line)) ++document_lines;
    const auto values = common::ReadDocumentLine(line);
    FUZZ_CHECK(values.quantity.find(u';') == std::u16string::npos && values.barcode.find(u';') == std::u16string::npos);
    FUZZ_CHECK(common::DocumentName(line).find(u';') == std::u16string::npos);
  }
  FUZZ_CHECK(file.NonDocumentLineIndexes().size() + document_lines == lines.size());
  for (const auto& header : file.Headers()) {
    FUZZ_CHECK(header.line_index < lines.size());
    FUZZ_CHECK(common::IsDocumentHeader(lines[header.line_index]));
    FUZZ_CHECK(header.name == common::DocumentName(lines[header.line_index]));
    const auto own = file.LinesAfter(header.line_index);
    for (std::size_t k = 0; k < own.size(); ++k) {
      FUZZ_CHECK(common::IsDocumentLine(own[k]));
      FUZZ_CHECK(&own[k] == &lines[header.line_index + 1 + k]);  // directly after the header
    }
    const std::size_t next = header.line_index + 1 + own.size();
    FUZZ_CHECK(next == lines.size() || !common::IsDocumentLine(lines[next]));
  }
  FUZZ_CHECK(file.LinesAfter(lines.size()).empty());
  FUZZ_CHECK(file.LinesAfter(lines.size() + 5).empty());
  return 0;
}
