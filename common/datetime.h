#pragma once
#include <string>

namespace common {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalDateTime CurrentLocalTime();

// The Russian regional formats: short date "dd.MM.yyyy", long time "H:mm:ss".
std::u16string FormatShortDate(const LocalDateTime& t);
std::u16string FormatLongTime(const LocalDateTime& t);
// Short date, a blank, long time.
std::u16string FormatShortDateLongTime(const LocalDateTime& t);

}  // namespace common
