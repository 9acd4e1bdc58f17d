#include "kestrel/conversion/ExchangeFile.h"

#include <algorithm>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/conversion/Errors.h"

namespace kestrel::conversion {
namespace {

bool HasByteOrderMark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
}

template <typename Unit>
bool IsBreak(Unit c) {
  return c == Unit('\r') || c == Unit('\n');
}

}  // namespace

ExchangeFile ExchangeFile::Load(Files& files, const std::filesystem::path& file) {
  auto contents = files.ReadAll(file);
  if (contents.status != ReadStatus::kRead)
    throw ConversionError(u"Не удается открыть файл \"" + common::FromPath(file) + u"\"");
  return FromBytes(std::move(contents.bytes));
}

ExchangeFile ExchangeFile::FromBytes(std::string bytes) {
  ExchangeFile f;
  if (HasByteOrderMark(bytes)) {
    f.ansi_ = false;
    f.text_ = common::DecodeFileText(bytes);
    f.line_count_ = CountLines(std::u16string_view(f.text_));
    return f;
  }
  // One byte is one character in the code page: decode the 256 of them once.
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
  const std::u16string decoded = common::DecodeAnsi(all);
  for (std::size_t i = 0; i < 256; ++i)
    f.ansi_table_[i] = decoded.size() == 256 ? decoded[i] : common::DecodeAnsi(all.substr(i, 1)).at(0);
  f.bytes_ = std::move(bytes);
  f.line_count_ = CountLines(std::string_view(f.bytes_));
  return f;
}

template <typename Unit>
std::size_t ExchangeFile::CountLines(std::basic_string_view<Unit> text) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsBreak(text[i])) continue;
    ++lines;
    if (text[i] == Unit('\r') && i + 1 < text.size() && text[i + 1] == Unit('\n')) ++i;
    start = i + 1;
  }
  if (start < text.size()) ++lines;  // a last line without a break
  return lines;
}

template <typename Unit>
bool ExchangeFile::NextIn(std::basic_string_view<Unit> text, std::u16string_view& line) {
  if (pos_ >= text.size()) return false;
  const auto* begin = text.data() + pos_;
  const auto* end = text.data() + text.size();
  const auto* brk = std::find_if(begin, end, [](Unit c) { return IsBreak(c); });
  const std::size_t length = static_cast<std::size_t>(brk - begin);
  const std::size_t kept = std::min(length, kMaxLineLength);
  if constexpr (sizeof(Unit) == 1) {
    line_.resize(kept);
    for (std::size_t i = 0; i < kept; ++i) line_[i] = ansi_table_[static_cast<unsigned char>(begin[i])];
    line = line_;
  } else {
    line = std::u16string_view(begin, kept);
  }
  pos_ += length;
  if (brk != end) {
    ++pos_;
    if (*brk == Unit('\r') && brk + 1 != end && brk[1] == Unit('\n')) ++pos_;
  }
  return true;
}

bool ExchangeFile::NextLine(std::u16string_view& line) {
  return ansi_ ? NextIn(std::string_view(bytes_), line) : NextIn(std::u16string_view(text_), line);
}

}  // namespace kestrel::conversion
