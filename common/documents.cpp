#include "common/documents.h"

#include "common/text.h"

namespace common {
namespace {

constexpr char16_t kFieldEnd = u';';

bool HasByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
}

// Field `number` (from 1) when a ";" ends it; empty otherwise. Reads no further than that field.
std::u16string_view EndedField(std::u16string_view line, std::size_t number) {
  std::size_t start = 0;
  for (std::size_t field = 1;; ++field) {
    const std::size_t end = line.find(kFieldEnd, start);
    if (end == std::u16string_view::npos) return {};
    if (field == number) return line.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace

std::u16string DecodeWindows1251Text(std::string_view bytes) { return DecodeAnsi(bytes); }

bool IsDocumentHeader(std::u16string_view line) { return !line.empty() && line.front() == kHeaderMarker; }

bool IsDocumentLine(std::u16string_view line) { return !line.empty() && line.front() == kDocumentLineMarker; }

std::u16string DocumentName(std::u16string_view header_line) { return std::u16string(EndedField(header_line, 3)); }

DocumentLineValues ReadDocumentLine(std::u16string_view line) {
  return {std::u16string(EndedField(line, 5)), std::u16string(EndedField(line, 6))};
}

DocumentsFile DocumentsFile::FromBytes(std::string_view bytes, DocumentsDecoder decode) {
  DocumentsFile file;
  const std::u16string text = HasByteOrderMark(bytes) ? DecodeFileText(bytes) : decode(bytes);
  file.lines_ = SplitLines(text);
  return file;
}

std::vector<DocumentHeader> DocumentsFile::Headers() const {
  std::vector<DocumentHeader> headers;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (IsDocumentHeader(lines_[i])) headers.push_back({i, DocumentName(lines_[i])});
  return headers;
}

std::vector<std::size_t> DocumentsFile::NonDocumentLineIndexes() const {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (!IsDocumentLine(lines_[i])) indexes.push_back(i);
  return indexes;
}

std::span<const std::u16string> DocumentsFile::LinesAfter(std::size_t line_index) const {
  if (line_index >= lines_.size()) return {};
  const std::size_t first = line_index + 1;
  std::size_t end = first;
  while (end < lines_.size() && IsDocumentLine(lines_[end])) ++end;
  return std::span<const std::u16string>(lines_).subspan(first, end - first);
}

}  // namespace common
