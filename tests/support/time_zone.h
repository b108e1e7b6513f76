// Time helpers for tests: a scoped time zone that sets TZ (setenv + tzset) and
// restores the previous value, so no test depends on the machine's zone, and
// calendar records made from a date.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <ctime>

#include "support/support.h"

namespace nokra::test {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) { Set(zone); }
  ~ScopedZone() {
    tz_.Restore();
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

  // Switches to another zone; the original one still comes back at the end.
  static void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  ScopedEnv tz_{"TZ"};
};

// A record of the date and time (month 1-12); the other fields are 0.
inline std::tm CalendarFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

}  // namespace nokra::test
