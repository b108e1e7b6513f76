// C_Time, the calendar helpers and the clocks of nokra::common.
#include <nokra/encoding/system.h>
#include <nokra/system/c_time.h>

#include <iterator>

#include "platform/calendar.h"
#include "platform/clock.h"

namespace nokra {
namespace {

// Days of each month, January first, in a common year.
constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
static_assert(std::size(kMonthDays) == 12);

// Weekday names, Sunday first: English, then the Japanese kanji in Shift_JIS.
// clang-format off
constexpr const char* kWeekdayNames[] = {
  "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat",
  "\x93\xFA",  // 日 Sunday
  "\x8C\x8E",  // 月 Monday
  "\x89\xCE",  // 火 Tuesday
  "\x90\x85",  // 水 Wednesday
  "\x96\xD8",  // 木 Thursday
  "\x8B\xE0",  // 金 Friday
  "\x93\x79",  // 土 Saturday
};
// clang-format on
static_assert(std::size(kWeekdayNames) == 14);

// The fixed text of a broken-down time as UTF-16; empty when it has none.
C_WString asctime_text(const std::tm& fields) {
  char text[platform::kAscTimeLength + 1];
  if (!platform::format_asctime(fields, text)) return C_WString();
  char16_t wide[platform::kAscTimeLength + 1];
  for (int i = 0; i <= platform::kAscTimeLength; ++i) wide[i] = static_cast<char16_t>(text[i]);
  return C_WString(wide);
}

}  // namespace

C_Time::C_Time() : time_(platform::now_seconds()) {}

C_Time::C_Time(const std::int64_t& seconds) : time_(seconds) {}

C_Time& C_Time::operator=(const std::int64_t& seconds) {
  time_ = seconds;
  return *this;
}

std::int64_t C_Time::GetLocalTime() const {
  std::tm fields;
  if (!platform::local_fields(time_, &fields)) return 0;
  return DecodeTime(&fields);
}

int C_Time::GetLocalTime(std::tm* fields) const {
  if (fields == nullptr) return 0;
  return platform::local_fields(time_, fields) ? 1 : 0;
}

int C_Time::GetGMTime(std::tm* fields) const {
  if (fields == nullptr) return 0;
  return platform::utc_fields(time_, fields) ? 1 : 0;
}

C_WString C_Time::AscTime() const { return AscLocalTime(); }

C_WString C_Time::AscLocalTime() const {
  std::tm fields;
  if (!platform::local_fields(time_, &fields)) return C_WString();
  return asctime_text(fields);
}

C_WString C_Time::AscGMTime() const {
  std::tm fields;
  if (!platform::utc_fields(time_, &fields)) return C_WString();
  return asctime_text(fields);
}

std::int64_t C_Time::DecodeTime(const std::tm* fields) const {
  if (fields == nullptr) return 0;
  return platform::utc_seconds(static_cast<std::int64_t>(fields->tm_year) + 1900, fields->tm_mon,
                               fields->tm_mday, fields->tm_hour, fields->tm_min, fields->tm_sec);
}

double C_Time::DiffTime(const C_Time& other) const {
  std::int64_t difference = 0;
  // Values far apart (more than 2^63 seconds) would overflow; their difference is
  // then formed in floating point.
  if (__builtin_sub_overflow(time_, other.time_, &difference)) {
    return static_cast<double>(time_) - static_cast<double>(other.time_);
  }
  return static_cast<double>(difference);
}

const char* C_Time::WeekofDayToStr(int day, const int& japanese) {
  const int index = (day % 7 + 7) % 7;
  return kWeekdayNames[japanese != 0 ? index + 7 : index];
}

int C_Time::GetLastMonthDay(int year, int month) {
  if (month < 1 || month > 12) return 0;
  if (month == 2 && platform::is_leap_year(year)) return 29;
  return kMonthDays[month - 1];
}

namespace common {

int nokra_IsLeapYear(int year) { return platform::is_leap_year(year) ? 1 : 0; }

int nokra_GetLastMonthDay(int year, int month) { return C_Time::GetLastMonthDay(year, month); }

unsigned long nokra_get_time() { return platform::tick_ms(); }

int nokra_gmlocaltime_diff(int* hours, int* minutes) {
  const std::int64_t now = platform::now_seconds();
  std::tm utc;
  std::tm local;
  int offset = 0;
  if (platform::utc_fields(now, &utc) && platform::local_fields(now, &local)) {
    // The UTC fields read as local standard time (tm_isdst 0) lie the standard
    // offset away from the instant itself, whatever daylight saving does now.
    utc.tm_isdst = 0;
    const std::int64_t as_local = platform::local_seconds(&local);
    const std::int64_t as_standard = platform::local_seconds(&utc);
    if (as_local != -1 && as_standard != -1) offset = static_cast<int>(as_local - as_standard);
  }
  if (hours != nullptr) *hours = offset / 3600;
  if (minutes != nullptr) *minutes = offset / 60 % 60;
  return offset;
}

std::int64_t System::currentTimeMillis() {
  // 100-nanosecond units since 1601 to milliseconds since 1970.
  constexpr std::int64_t kMillis1601To1970 = 11644473600000;
  return platform::filetime_now() / 10000 - kMillis1601To1970;
}

}  // namespace common
}  // namespace nokra
