#include "kestrel/BarScale.h"

#include <algorithm>
#include <limits>

namespace kestrel {

void BarScale::SetMax(std::int64_t max) {
  max_ = std::max<std::int64_t>(max, 0);
  shift_ = 0;
  while ((max_ >> shift_) > std::numeric_limits<std::int32_t>::max()) ++shift_;
}

std::int32_t BarScale::Max() const { return static_cast<std::int32_t>(max_ >> shift_); }

std::int32_t BarScale::Position(std::int64_t value) const {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, max_) >> shift_);
}

}  // namespace kestrel
