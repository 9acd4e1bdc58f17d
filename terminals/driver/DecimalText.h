#pragma once
// Numbers as the host and the terminals write them, in any of their usual forms: "79.9", "79,9",
// "1 234,50" (blanks or no-break spaces between the digit groups), "+5", ".5". The driver writes
// them back with a decimal point and nothing else.
#include <optional>
#include <string>
#include <string_view>

namespace terminals::driver {

// The number with "." as its separator, without grouping or a plus sign, digits as written
// ("1 234,50" gives "1234.50", ".5" gives "0.5"); nothing when the text is no decimal number.
std::optional<std::u16string> CanonicalDecimal(std::u16string_view text);

}  // namespace terminals::driver
