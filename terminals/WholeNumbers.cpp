#include "terminals/WholeNumbers.h"

#include <limits>

namespace terminals {

Value WholeNumberValue(std::int64_t n) {
  if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
    return Value::Integer(static_cast<std::int32_t>(n));
  return Value::Double(static_cast<double>(n));
}

Value UnsignedWholeNumberValue(std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return Value::Double(static_cast<double>(n));
  return Value::Integer(static_cast<std::int32_t>(n));
}

}  // namespace terminals
