#pragma once
// Whole numbers the host hands over in types wider than 32 bits or unsigned: an integer when the
// value fits in 32 signed bits, a double otherwise, so that no value wraps around.
#include <cstdint>

#include "terminals/Value.h"

namespace terminals {

Value WholeNumberValue(std::int64_t n);
Value UnsignedWholeNumberValue(std::uint64_t n);

}  // namespace terminals
