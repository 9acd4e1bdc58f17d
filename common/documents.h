#pragma once
// The terminal documents file out.tsd, shared by the exchange server's document picker and the
// component's document list and report reading.
//
// The terminal writes it as text in the ANSI code page (a byte-order mark, when present, names the
// encoding instead), lines ended by CR LF, fields ended by ";". A line's first character is its
// marker: "|" starts a document header, "?" a document line; other lines carry no document. A
// document is a header followed directly by its "?" lines.
//
// Any bytes are accepted: lines of any length, bytes that are not text, no final line end.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr char16_t kDocumentsFileName[] = u"out.tsd";
inline constexpr char16_t kHeaderMarker = u'|';
inline constexpr char16_t kDocumentLineMarker = u'?';

// Decodes text without a byte-order mark: the system's ANSI code page on Windows.
using DocumentsDecoder = std::u16string (*)(std::string_view bytes);

// Windows-1251, the portable stand-in for the ANSI code page.
std::u16string DecodeWindows1251Text(std::string_view bytes);

bool IsDocumentHeader(std::u16string_view line);  // begins with "|"
bool IsDocumentLine(std::u16string_view line);    // begins with "?"; an empty line does not

// Field 3 of a header line, the document's name; empty unless a ";" follows it.
std::u16string DocumentName(std::u16string_view header_line);

// Fields 5 and 6 of a document line. Only fields ended by ";" count; a missing field is empty.
struct DocumentLineValues {
  std::u16string quantity;  // field 5
  std::u16string barcode;   // field 6
};
DocumentLineValues ReadDocumentLine(std::u16string_view line);

// A header and where it stands in the file.
struct DocumentHeader {
  std::size_t line_index = 0;  // from 0
  std::u16string name;
};

class DocumentsFile {
 public:
  DocumentsFile() = default;
  // Honours a byte-order mark (UTF-16 LE, UTF-16 BE, UTF-8); other text goes through `decode`.
  // Lines end at CR LF, a lone CR or a lone LF; a break after the last line adds no line.
  static DocumentsFile FromBytes(std::string_view bytes, DocumentsDecoder decode = DecodeWindows1251Text);

  const std::vector<std::u16string>& Lines() const { return lines_; }

  // Every "|" line, in file order, with its name: the documents as the picker lists them.
  std::vector<DocumentHeader> Headers() const;

  // Indexes of the lines that do not begin with "?": the entries of the component's list.
  std::vector<std::size_t> NonDocumentLineIndexes() const;

  // The "?" lines directly after line `line_index`, up to the first line that does not begin with
  // "?" or the end of the file. Empty for an index past the end.
  std::span<const std::u16string> LinesAfter(std::size_t line_index) const;

 private:
  std::vector<std::u16string> lines_;
};

}  // namespace common
