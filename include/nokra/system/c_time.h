// C_Time: an instant as seconds since 1970-01-01 00:00:00 UTC, its local and
// UTC calendar fields and texts; the calendar helpers, clocks and the date-string
// parser of nokra::common.
#pragma once

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

#include <cstdint>
#include <ctime>

namespace nokra {

// A signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC.
//
// Conversions to calendar fields and texts cover the instants from
// 1970-01-01 00:00:00 UTC to 3000-12-31 23:59:59 UTC; outside that range they
// fail (0 or an empty text), while the value itself may hold any number.
// Local time follows the zone the TZ environment variable names (read again on
// each conversion); UTC results never depend on it.
//
// Example:
//   C_Time now;                                  // the current time
//   std::tm utc;
//   if (now.GetGMTime(&utc)) printf("%d\n", utc.tm_year + 1900);
//   C_WString stamp = now.AscLocalTime();        // u"Sun Nov 06 08:49:37 1994\n"
//   C_Time later(now.GetTime() + 3600);
//   double seconds = later.DiffTime(now);        // 3600.0
class NOKRA_EXPORT C_Time {
 public:
  // The current time, read once.
  C_Time();
  C_Time(const std::int64_t& seconds);  // NOLINT: converting by design
  C_Time(const C_Time& other) = default;
  C_Time& operator=(const C_Time& other) = default;
  virtual ~C_Time() = default;

  C_Time& operator=(const std::int64_t& seconds);
  void SetTime(const std::int64_t& seconds) { time_ = seconds; }

  // The stored value (both names give the same).
  std::int64_t GetTime() const { return time_; }
  std::int64_t GetGMTime() const { return time_; }
  // The local wall-clock time counted as seconds since 1970 as if it were UTC:
  // the value plus the local offset from UTC, daylight saving included. 0 when
  // the value lies outside the range.
  std::int64_t GetLocalTime() const;

  // Fill *fields with the local (GetLocalTime) or UTC (GetGMTime) calendar
  // fields of the value and return 1. 0, and *fields untouched, for a null
  // pointer or a value outside the range.
  int GetLocalTime(std::tm* fields) const;
  int GetGMTime(std::tm* fields) const;

  // The value as text, "Www Mmm dd hh:mm:ss yyyy\n" (English names, day
  // zero-padded, 24-hour clock, 25 units with the line feed). AscTime and
  // AscLocalTime give local time, AscGMTime UTC. Empty outside the range.
  C_WString AscTime() const;
  C_WString AscLocalTime() const;
  C_WString AscGMTime() const;

  // Seconds since 1970 of the record's calendar fields read as UTC: the exact
  // inverse of GetGMTime's fields for every year, before 1970 too. Day, hour,
  // minute and second are not validated and simply add (an hour of 25 adds
  // 25 * 3600); a month outside 0-11 carries into the year. tm_wday, tm_yday and
  // tm_isdst are ignored. 0 for a null pointer.
  std::int64_t DecodeTime(const std::tm* fields) const;

  // This value minus the other's, in seconds.
  double DiffTime(const C_Time& other) const;

  static C_Time CreateTime() { return C_Time(); }
  static C_Time CreateTime(const std::int64_t& seconds) { return C_Time(seconds); }

  // The weekday name of day number `day` (0 Sunday, 1 Monday, ...; any int, taken
  // modulo 7 with a non-negative remainder, so -1 is Saturday): "Sun" to "Sat",
  // or with `japanese` non-zero the Shift_JIS kanji "\x93\xFA" (Sun) to
  // "\x93\x79" (Sat). Static text; never null.
  static const char* WeekofDayToStr(int day, const int& japanese);
  // Days of month 1-12 of the year (Gregorian leap years); 0 for another month.
  static int GetLastMonthDay(int year, int month);
  // Always 1: the value is 64 bits wide.
  static int Is64bits() { return 1; }

 private:
  std::int64_t time_;
};

namespace common {

// 1 when the year is a Gregorian leap year (divisible by 400, or by 4 and not by
// 100), else 0. Holds for negative years too.
NOKRA_EXPORT int nokra_IsLeapYear(int year);
// Days of month 1-12 of the year; 0 for another month.
NOKRA_EXPORT int nokra_GetLastMonthDay(int year, int month);
// Milliseconds from a fixed point in the past on a clock that never jumps,
// wrapping at 2^32; compare two readings by unsigned difference.
NOKRA_EXPORT unsigned long nokra_get_time();
// The offset of local standard time from UTC in seconds, east positive, whether
// or not daylight saving is in effect now (Asia/Tokyo 32400, America/New_York
// -18000). *hours gets offset / 3600 and *minutes (offset / 60) % 60, both
// truncated toward zero (India: 5 and 30; Newfoundland: -3 and -30), when the
// pointers are not null. 0 when the platform cannot convert the current time.
NOKRA_EXPORT int nokra_gmlocaltime_diff(int* hours, int* minutes);

// Reads a date of mail and web protocol headers into *result:
//   "Sun, 06 Nov 1994 08:49:37 GMT"    comma form
//   "Sunday, 06-Nov-94 08:49:37 GMT"   hyphenated comma form
//   "Sun Nov  6 08:49:37 1994"         form without a comma (always UTC)
// Letter case, tabs and runs of spaces do not matter. A weekday name must occur
// somewhere in the text but is not checked against the date; fields are found
// by their position among the space-separated words, and the time of day is read
// from fixed columns (hh:mm:ss; "8:49:37" reads as 08:09:07, a missing seconds
// field as -1, which borrows from the minute). The zone words EST, CST, MST and
// PST move the time by their standard offset; every other zone word, and none,
// means UTC. Only the hyphenated form expands a two-digit year: 00-69 are
// 2000-2069, 70-99 are 1970-1999. Out-of-range fields carry as in a calendar (an
// hour of 24 is the next day). The result never depends on the local zone.
// Returns 1 and stores the instant when the text is understood and the instant
// lies from 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC; else 0, and *result
// keeps its value. A null `result` only reports. The text ends at its first NUL.
NOKRA_EXPORT int nokra_strtotime(const C_String& text, C_Time* result);

}  // namespace common
}  // namespace nokra
