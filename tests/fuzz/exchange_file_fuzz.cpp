// The exchange file reader and the field splitter on any bytes: every line is read, none is
// longer than the limit, the count given up front is the count read, and the fields of a line
// joined again give the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fields.h"
#include "kestrel/conversion/ExchangeFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using kestrel::conversion::ExchangeFile;

constexpr char16_t kUnset[] = u"\x01unset";

// The fields of a line with up to ten of them, joined by the separator, give the line without
// one separator at its end.
void CheckSplit(std::u16string_view line, std::u16string_view separator) {
  common::FieldSlots slots;
  for (auto& slot : slots) slot = kUnset;
  common::SplitFields(line, separator, slots);
  std::size_t separators = 0;
  for (std::size_t at = line.find(separator); at != std::u16string_view::npos;
       at = line.find(separator, at + separator.size()))
    ++separators;
  if (separators > 9) return;
  std::u16string joined;
  std::size_t k = 0;
  for (; k < slots.size() && slots[k] != kUnset; ++k) {
    if (k > 0) joined += separator;
    joined += slots[k];
  }
  FUZZ_CHECK(k >= 1);
  std::u16string_view expected = line;
  if (expected.ends_with(separator)) expected.remove_suffix(separator.size());
  FUZZ_CHECK(joined == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = ExchangeFile::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t lines = 0;
  std::u16string_view line;
  while (file.NextLine(line)) {
    ++lines;
    FUZZ_CHECK(line.size() <= kestrel::conversion::kMaxLineLength);
    CheckSplit(line, u";");
  }
  FUZZ_CHECK(lines == file.LineCount());
  FUZZ_CHECK(!file.NextLine(line));
  return 0;
}
