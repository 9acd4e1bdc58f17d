#pragma once
// How often a long loop repaints its progress bar: about 10 times a second, smooth enough to watch.
// A repaint can cost more than many lines of work when the window system is slow (a remote
// desktop, Wine): measured under Wine, 30 repaints a second took 40% of a conversion.
#include <chrono>
#include <cstdint>
#include <functional>

namespace kestrel {

class ProgressPacer {
 public:
  using Clock = std::function<std::chrono::milliseconds()>;
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit ProgressPacer(Clock clock) : clock_(std::move(clock)) {}

  // True when a position should be shown now: the first one, and then one per interval.
  bool Due() {
    const auto now = clock_();
    if (shown_ && now - last_ < kInterval) return false;
    shown_ = true;
    last_ = now;
    return true;
  }

 private:
  Clock clock_;
  bool shown_ = false;
  std::chrono::milliseconds last_{0};
};

}  // namespace kestrel
