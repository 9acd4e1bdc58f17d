#include "datetime.h"

#include <cstdio>
#include <ctime>

namespace common {
namespace {
std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}
}  // namespace

LocalDateTime CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::u16string FormatShortDate(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
  return Ascii(buf);
}

std::u16string FormatLongTime(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t.hour, t.minute, t.second);
  return Ascii(buf);
}

std::u16string FormatShortDateLongTime(const LocalDateTime& t) {
  return FormatShortDate(t) + u" " + FormatLongTime(t);
}

}  // namespace common
