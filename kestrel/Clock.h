#pragma once
// The clock of the exchange server: local time for people (log stamps, memo lines) and a steady
// count of milliseconds for pacing.
#include <chrono>

#include "common/datetime.h"

namespace kestrel {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual common::LocalDateTime Now() const = 0;
  // Only differences matter.
  virtual std::chrono::milliseconds Ticks() const = 0;
};

// The standard library's clocks.
class SystemClock : public Clock {
 public:
  common::LocalDateTime Now() const override { return common::CurrentLocalTime(); }
  std::chrono::milliseconds Ticks() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

}  // namespace kestrel
