#include "terminals/driver/DecimalText.h"

namespace terminals::driver {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u202F'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<std::u16string> CanonicalDecimal(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  std::u16string sign;
  if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
    if (text.front() == u'-') sign = u"-";
    text.remove_prefix(1);
  }
  std::u16string whole, fraction;
  bool separator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsDigit(c)) {
      (separator ? fraction : whole) += c;
    } else if ((c == u'.' || c == u',') && !separator) {
      separator = true;
    } else if (IsBlank(c) && !separator && !whole.empty() && i + 1 < text.size() && IsDigit(text[i + 1])) {
      // a group separator between digits of the whole part
    } else {
      return std::nullopt;
    }
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  std::u16string out = sign;
  if (whole.empty()) out += u'0';  // ".5"
  out += whole;
  if (!fraction.empty()) out += u'.' + fraction;
  return out;
}

}  // namespace terminals::driver
