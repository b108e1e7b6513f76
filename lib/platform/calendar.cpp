// UTC calendar arithmetic and the fixed asctime layout: pure functions, the same
// on every platform, so UTC results never depend on the local zone.
#include "platform/calendar.h"

namespace nokra::platform {
namespace {

// Divides rounding toward negative infinity rather than toward zero, so negative inputs land in
// the earlier era, year or day: floor_div(-1, 12) is -1 where -1 / 12 is 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970 to (year, month 1-12, day 1-31) and back: the calendar is
// counted in 400-year eras of 146097 days starting on 1 March, so the leap day
// falls at the end of each counted year.
struct Civil {
  std::int64_t year;
  int month;
  int day;
};

// Traced for day 0: days becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, which gives
// day 1, month 1 and year 369 + 1600 + 1 = 1970.
Civil civil_from_days(std::int64_t days) {
  days += 719468;  // days from 0000-03-01 to 1970-01-01
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t doe = days - era * 146097;                                    // 0-146096
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0-399
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // 0-365
  const std::int64_t mp = (5 * doy + 2) / 153;  // 0-11, March first
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February are the last months of a March-based counted year, so they belong to the
  // next calendar year.
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr const char kWeekdays[] = "SunMonTueWedThuFriSat";
constexpr const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

void put_two(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Moves January and February back into the previous March-based year, mirroring the adjustment
  // in civil_from_days.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t yoe = year - era * 400;  // 0-399
  const std::int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t utc_seconds(std::int64_t year, std::int64_t month0, std::int64_t day,
                         std::int64_t hour, std::int64_t minute, std::int64_t second) {
  // Carries whole years out of month0 first: month0 -1 gives year - 1 and month 12, and month0 12
  // gives year + 1 and month 1.
  year += floor_div(month0, 12);
  const int month = static_cast<int>(month0 - floor_div(month0, 12) * 12) + 1;
  // Day and time fields are added as plain offsets, so out-of-range values carry into the next or
  // previous day without further checks.
  const std::int64_t days = days_from_civil(year, month, 1) + day - 1;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool utc_fields(std::int64_t t, std::tm* out) {
  if (!in_time_range(t)) return false;
  // Since t is already checked to be non-negative, seconds lies in 0-86399 and days is
  // non-negative, so the plain % below cannot go negative.
  const std::int64_t days = floor_div(t, 86400);
  const std::int64_t seconds = t - days * 86400;
  const Civil civil = civil_from_days(days);
  std::tm fields{};
  fields.tm_sec = static_cast<int>(seconds % 60);
  fields.tm_min = static_cast<int>(seconds / 60 % 60);
  fields.tm_hour = static_cast<int>(seconds / 3600);
  fields.tm_mday = civil.day;
  fields.tm_mon = civil.month - 1;
  fields.tm_year = static_cast<int>(civil.year - 1900);
  fields.tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  fields.tm_yday = static_cast<int>(days - days_from_civil(civil.year, 1, 1));
  fields.tm_isdst = 0;
  *out = fields;
  return true;
}

// Every field is checked before anything is written, so out stays untouched on false; two-digit
// fields accept up to 99.
bool format_asctime(const std::tm& fields, char (&out)[kAscTimeLength + 1]) {
  const std::int64_t year = static_cast<std::int64_t>(fields.tm_year) + 1900;
  if (fields.tm_wday < 0 || fields.tm_wday > 6 || fields.tm_mon < 0 || fields.tm_mon > 11 ||
      year < 0 || year > 9999 || fields.tm_mday < 0 || fields.tm_mday > 99 || fields.tm_hour < 0 ||
      fields.tm_hour > 99 || fields.tm_min < 0 || fields.tm_min > 99 || fields.tm_sec < 0 ||
      fields.tm_sec > 99) {
    return false;
  }
  // "Www Mmm dd hh:mm:ss yyyy\n"
  char* p = out;
  for (int i = 0; i < 3; ++i) *p++ = kWeekdays[fields.tm_wday * 3 + i];
  *p++ = ' ';
  for (int i = 0; i < 3; ++i) *p++ = kMonths[fields.tm_mon * 3 + i];
  *p++ = ' ';
  put_two(p, fields.tm_mday);
  p[2] = ' ';
  put_two(p + 3, fields.tm_hour);
  p[5] = ':';
  put_two(p + 6, fields.tm_min);
  p[8] = ':';
  put_two(p + 9, fields.tm_sec);
  p[11] = ' ';
  // The year is written as two two-digit halves, so 2024 gives "20" and "24", and 42 gives "0042".
  put_two(p + 12, static_cast<int>(year / 100));
  put_two(p + 14, static_cast<int>(year % 100));
  p[16] = '\n';
  // The text fills 25 characters with the newline, then the NUL.
  p[17] = '\0';
  return true;
}

}  // namespace nokra::platform
