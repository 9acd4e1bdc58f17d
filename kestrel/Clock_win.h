#pragma once
// The clock on Windows. GetLocalTime, not the C library's localtime: that one reads the time zone
// afresh at every call, which costs more than a log line under Wine.
#include <windows.h>

#include "kestrel/Clock.h"

namespace kestrel {

class WindowsClock final : public Clock {
 public:
  common::LocalDateTime Now() const override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  }
  std::chrono::milliseconds Ticks() const override { return std::chrono::milliseconds(GetTickCount64()); }
};

}  // namespace kestrel
