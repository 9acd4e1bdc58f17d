#pragma once
// Arithmetic of the progress window's bars: the bars count in 32 bits, the operations in bytes.
#include <cstdint>

namespace kestrel {

class BarScale {
 public:
  void SetMax(std::int64_t max);
  std::int32_t Max() const;                          // what the bar's range ends at
  std::int32_t Position(std::int64_t value) const;  // within 0..Max()

 private:
  std::int64_t max_ = 100;
  int shift_ = 0;  // ranges beyond 32 bits are halved until they fit
};

}  // namespace kestrel
