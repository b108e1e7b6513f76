// Calendar arithmetic and the clock: UTC conversions as pure functions, local
// time through the platform's zone rules, and the supported range of instants.
#pragma once

#include <cstdint>
#include <ctime>

namespace nokra::platform {

// The instants the library converts: 1970-01-01 00:00:00 UTC to
// 3000-12-31 23:59:59 UTC, in seconds since 1970. Conversions of anything
// outside fail.
inline constexpr std::int64_t kFirstTime = 0;
inline constexpr std::int64_t kLastTime = 32535215999;
inline constexpr bool in_time_range(std::int64_t t) { return t >= kFirstTime && t <= kLastTime; }

// ---- Pure rules (portable) ----

// Gregorian leap year, for any year (signed remainders).
inline constexpr bool is_leap_year(std::int64_t year) {
  return year % 400 == 0 || (year % 100 != 0 && year % 4 == 0);
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar,
// negative before it. `month` 1-12, `day` 1-31; not validated.
std::int64_t days_from_civil(std::int64_t year, int month, int day);

// Seconds since 1970 of calendar fields read as UTC, with out-of-range fields
// carried as a calendar does (month 12 is January of the next year, hour 24 the
// next day, second -1 the last second of the previous minute). `month0` is
// 0-11 like tm_mon. No range check; exact for fields within +-2^31.
std::int64_t utc_seconds(std::int64_t year, std::int64_t month0, std::int64_t day,
                         std::int64_t hour, std::int64_t minute, std::int64_t second);

// The UTC broken-down time of `t` (every field, tm_isdst 0). False, and *out
// untouched, when `t` lies outside the range.
bool utc_fields(std::int64_t t, std::tm* out);

// The fixed text of a broken-down time, "Www Mmm dd hh:mm:ss yyyy\n" (English
// names, day zero-padded, 24-hour clock) into `out` with a terminating NUL.
// False, and nothing written, when a field cannot be shown in that layout
// (weekday or month out of 0-6 / 0-11, or a year outside 0-9999).
inline constexpr int kAscTimeLength = 25;
bool format_asctime(const std::tm& fields, char (&out)[kAscTimeLength + 1]);

// ---- Platform calls (one implementation per platform) ----

// Seconds since 1970 now.
std::int64_t now_seconds();
// 100-nanosecond units since 1601-01-01 00:00:00 UTC now, from the wall clock.
std::int64_t filetime_now();
// The local broken-down time of `t` under the zone the environment names (TZ is
// read again on each call). False, and *out untouched, when `t` lies outside
// the range or the platform cannot convert it.
bool local_fields(std::int64_t t, std::tm* out);
// Seconds since 1970 of local calendar fields (normalised as a calendar does;
// tm_isdst 0 reads them as standard time, 1 as daylight time, negative lets the
// zone decide). -1 when the platform cannot convert them or the instant lies
// outside the range. *fields is updated to the normalised time.
std::int64_t local_seconds(std::tm* fields);

}  // namespace nokra::platform
