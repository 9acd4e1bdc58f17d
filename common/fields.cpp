#include "fields.h"

namespace common {

void SplitFields(std::u16string_view line, std::u16string_view separator, FieldSlots& slots) {
  if (separator.empty()) return;
  std::size_t start = 0;
  std::size_t field = 0;
  const bool ends_with_separator = line.size() >= separator.size() && line.substr(line.size() - separator.size()) == separator;
  const std::size_t end = ends_with_separator ? line.size() : line.size() + separator.size();
  while (start < end) {
    std::size_t pos = line.find(separator, start);
    if (pos == std::u16string_view::npos) pos = line.size();  // the appended separator
    if (field < slots.size()) slots[field].assign(line.substr(start, pos - start));
    ++field;
    start = pos + separator.size();
  }
}

}  // namespace common
