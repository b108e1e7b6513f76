// The clock and local time on Linux: time, clock_gettime, localtime_r, mktime.
#include "platform/calendar.h"

#include <time.h>

namespace nokra::platform {

std::int64_t now_seconds() { return static_cast<std::int64_t>(::time(nullptr)); }

std::int64_t filetime_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Seconds from 1601-01-01 to 1970-01-01: 369 years with 89 leap days.
  constexpr std::int64_t kEpochDelta = 11644473600;
  return (static_cast<std::int64_t>(now.tv_sec) + kEpochDelta) * 10000000 + now.tv_nsec / 100;
}

bool local_fields(std::int64_t t, std::tm* out) {
  if (!in_time_range(t)) return false;
  // localtime_r need not look at TZ again (glibc reads it once); tzset does, so
  // a zone the program sets later is honoured, as mktime honours it.
  ::tzset();
  const time_t value = static_cast<time_t>(t);
  std::tm fields{};
  if (::localtime_r(&value, &fields) == nullptr) return false;
  *out = fields;
  return true;
}

std::int64_t local_seconds(std::tm* fields) {
  const time_t t = ::mktime(fields);
  // mktime's -1 is also its error result; that instant lies outside the range anyway.
  if (t == static_cast<time_t>(-1) || !in_time_range(t)) return -1;
  return static_cast<std::int64_t>(t);
}

}  // namespace nokra::platform
