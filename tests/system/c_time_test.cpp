// C_Time and the calendar helpers: UTC fields against glibc's timegm/gmtime_r,
// local fields and texts under zones the tests set, the range ends, month
// lengths, weekday names and the clocks.
#include <gtest/gtest.h>
#include <nokra/encoding/system.h>
#include <nokra/system/c_time.h>
#include <time.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "support/support.h"
#include "support/time_zone.h"

namespace nokra::test {
namespace {

using common::nokra_get_time;
using common::nokra_GetLastMonthDay;
using common::nokra_gmlocaltime_diff;
using common::nokra_IsLeapYear;
using common::System;

// kLast is the last second the C_Time conversions accept. The range test checks that one second
// later, and any negative time, fails.
constexpr std::int64_t kLast = 32535215999;  // 3000-12-31 23:59:59 UTC

// Converts a C_WString to UTF-8 through the support helpers so results compare with plain string
// literals.
std::string Text(const C_WString& text) { return Utf8(Units(text)); }

// ---------------------------------------------------------------- UTC fields

TEST(CTimeDecodeTime, MatchesTimegmAroundLeapYearBoundaries) {
  struct Case {
    int year, month, day, hour, minute, second;
  };
  // clang-format off
  constexpr Case kCases[] = {
    {1970, 1, 1, 0, 0, 0},    {1969, 12, 31, 23, 59, 59}, {1972, 2, 29, 12, 0, 0},
    {1972, 3, 1, 0, 0, 0},    {1999, 12, 31, 23, 59, 59}, {2000, 2, 28, 0, 0, 0},
    {2000, 2, 29, 0, 0, 0},   {2000, 3, 1, 0, 0, 0},      {2038, 1, 19, 3, 14, 8},
    {2100, 2, 28, 23, 59, 59}, {2100, 3, 1, 0, 0, 0},     {2400, 2, 29, 6, 30, 0},
    {2400, 3, 1, 0, 0, 0},    {3000, 12, 31, 23, 59, 59}, {3001, 1, 1, 0, 0, 0},
    {1900, 2, 28, 0, 0, 0},   {1900, 3, 1, 0, 0, 0},      {1968, 2, 29, 0, 0, 0},
    {1968, 3, 1, 0, 0, 0},    {1600, 2, 29, 0, 0, 0},     {1601, 1, 1, 0, 0, 0},
    {1, 1, 1, 0, 0, 0},       {9999, 12, 31, 23, 59, 59},
  };
  // clang-format on
  const C_Time time(0);
  // Each case is compared with glibc timegm on a copy, because timegm normalizes the record it is
  // given. The cases run from year 1 to 9999, so DecodeTime is tested well beyond the 1970 to 3000
  // range of the other conversions.
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    std::tm fields = CalendarFields(c.year, c.month, c.day, c.hour, c.minute, c.second);
    std::tm copy = fields;
    const std::int64_t expected = timegm(&copy);
    EXPECT_EQ(expected, time.DecodeTime(&fields));
  }
}

// DecodeTime adds the fields as given. Hour 25 gives 90000, second -1 on 2 January gives 86400 - 1
// = 86399, and day 0 gives -86400. tm_wday, tm_yday and tm_isdst are ignored, and a null record
// yields 0.
TEST(CTimeDecodeTime, FieldsAddWithoutValidation) {
  const C_Time time(0);
  std::tm fields = CalendarFields(1970, 1, 1, 25, 0, 0);
  EXPECT_EQ(25 * 3600, time.DecodeTime(&fields));
  fields = CalendarFields(1970, 1, 2, 0, 0, -1);
  EXPECT_EQ(86399, time.DecodeTime(&fields));
  fields = CalendarFields(1970, 1, 0, 0, 0, 0);  // day 0 is the day before the 1st
  EXPECT_EQ(-86400, time.DecodeTime(&fields));
  fields = CalendarFields(1970, 1, 1, 0, 0, 0);
  fields.tm_wday = 5;
  fields.tm_yday = 100;
  fields.tm_isdst = 1;
  EXPECT_EQ(0, time.DecodeTime(&fields));
  EXPECT_EQ(0, time.DecodeTime(nullptr));
}

// Months outside 0 to 11 carry whole years: tm_mon 12 of 1999 equals January 2000, and tm_mon -1
// of 2000 equals December 1999. With INT_MIN months, year INT_MAX and INT_MIN hours, the result
// must still equal timegm's.
TEST(CTimeDecodeTime, MonthOutsideTheYearCarriesIntoTheYear) {
  const C_Time time(0);
  std::tm thirteenth = CalendarFields(1999, 13, 1, 0, 0, 0);  // tm_mon 12
  std::tm january = CalendarFields(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(time.DecodeTime(&january), time.DecodeTime(&thirteenth));
  std::tm before = CalendarFields(2000, 0, 1, 0, 0, 0);  // tm_mon -1
  std::tm december = CalendarFields(1999, 12, 1, 0, 0, 0);
  EXPECT_EQ(time.DecodeTime(&december), time.DecodeTime(&before));
  std::tm extreme = CalendarFields(2000, 1, 1, 0, 0, 0);
  extreme.tm_mon = INT_MIN;
  extreme.tm_year = INT_MAX;
  extreme.tm_hour = INT_MIN;
  std::tm copy = extreme;
  EXPECT_EQ(timegm(&copy), time.DecodeTime(&extreme));
}

TEST(CTimeGMTime, FieldsMatchGmtimeOverTheWholeRangeAndDecodeBack) {
  // A step of three days and an hour and a bit walks every weekday, month and
  // time-of-day pattern across the range.
  for (std::int64_t t = 0; t <= kLast; t += 3 * 86400 + 3607) {
    std::tm ours{};
    const C_Time time(t);
    ASSERT_EQ(1, time.GetGMTime(&ours)) << t;
    const time_t value = static_cast<time_t>(t);
    std::tm theirs{};
    gmtime_r(&value, &theirs);
    ASSERT_EQ(std::make_tuple(theirs.tm_year, theirs.tm_mon, theirs.tm_mday, theirs.tm_hour,
                              theirs.tm_min, theirs.tm_sec, theirs.tm_wday, theirs.tm_yday),
              std::make_tuple(ours.tm_year, ours.tm_mon, ours.tm_mday, ours.tm_hour, ours.tm_min,
                              ours.tm_sec, ours.tm_wday, ours.tm_yday))
        << t;
    // GetGMTime always reports tm_isdst 0, and decoding its fields must give back the exact second
    // it started from.
    ASSERT_EQ(0, ours.tm_isdst);
    ASSERT_EQ(t, time.DecodeTime(&ours)) << t;
  }
}

TEST(CTimeRange, ConversionsWorkAtTheEndsAndFailOneSecondOutside) {
  // Under Asia/Tokyo a convertible time has local seconds of t + 9 * 3600, which is what the
  // GetLocalTime() check expects.
  ScopedZone zone("Asia/Tokyo");
  struct Case {
    std::int64_t t;
    bool converts;
    const char* utc_text;
  };
  constexpr Case kCases[] = {
      {-1, false, ""},
      {0, true, "Thu Jan 01 00:00:00 1970\n"},
      {kLast, true, "Wed Dec 31 23:59:59 3000\n"},
      {kLast + 1, false, ""},
      {INT64_MIN, false, ""},
      {INT64_MAX, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.t);
    const C_Time time(c.t);
    std::tm fields;
    // The 0x5A fill shows whether a conversion touched the record: a refused time must leave every
    // byte as it was, and an accepted one must change some.
    std::memset(&fields, 0x5A, sizeof fields);
    std::tm untouched = fields;
    EXPECT_EQ(c.converts ? 1 : 0, time.GetGMTime(&fields));
    EXPECT_EQ(c.converts, std::memcmp(&fields, &untouched, sizeof fields) != 0);
    std::memset(&fields, 0x5A, sizeof fields);
    EXPECT_EQ(c.converts ? 1 : 0, time.GetLocalTime(&fields));
    EXPECT_EQ(c.converts, std::memcmp(&fields, &untouched, sizeof fields) != 0);
    // Out of range, the UTC text is empty and GetLocalTime() gives 0. GetTime and GetGMTime()
    // still return the stored value, even INT64_MIN and INT64_MAX.
    EXPECT_EQ(c.utc_text, Text(time.AscGMTime()));
    EXPECT_EQ(c.converts ? c.t + 9 * 3600 : 0, time.GetLocalTime());
    EXPECT_EQ(c.converts, !time.AscLocalTime().Empty());
    EXPECT_EQ(c.converts, !time.AscTime().Empty());
    EXPECT_EQ(c.t, time.GetTime());
    EXPECT_EQ(c.t, time.GetGMTime());
  }
  // The local text of the last instant falls in the next year in Tokyo.
  EXPECT_EQ("Thu Jan 01 08:59:59 3001\n", Text(C_Time(kLast).AscLocalTime()));
}

// A null record is refused with 0 by both field conversions.
TEST(CTimeRange, NullRecordsAreRefused) {
  const C_Time time(0);
  EXPECT_EQ(0, time.GetGMTime(nullptr));
  EXPECT_EQ(0, time.GetLocalTime(nullptr));
}

// ---------------------------------------------------------------- local time

struct LocalCase {
  const char* zone;
  std::int64_t t;
  const char* local_text;
  // The tm_isdst value GetLocalTime must report for this instant.
  int isdst;
  std::int64_t offset;  // local minus UTC, seconds
};

// clang-format off
constexpr LocalCase kLocalCases[] = {
  {"UTC",                 784111777,  "Sun Nov 06 08:49:37 1994\n", 0, 0},
  {"Asia/Tokyo",          0,          "Thu Jan 01 09:00:00 1970\n", 0, 32400},
  {"Asia/Tokyo",          784111777,  "Sun Nov 06 17:49:37 1994\n", 0, 32400},
  // New York, spring forward: 01:59:59 EST is followed by 03:00:00 EDT.
  {"America/New_York",    1710053999, "Sun Mar 10 01:59:59 2024\n", 0, -18000},
  {"America/New_York",    1710054000, "Sun Mar 10 03:00:00 2024\n", 1, -14400},
  // Fall back: 01:59:59 EDT is followed by 01:00:00 EST.
  {"America/New_York",    1730613599, "Sun Nov 03 01:59:59 2024\n", 1, -14400},
  {"America/New_York",    1730613600, "Sun Nov 03 01:00:00 2024\n", 0, -18000},
  // Lord Howe Island ends its half-hour daylight saving.
  {"Australia/Lord_Howe", 1712415599, "Sun Apr 07 01:59:59 2024\n", 1, 39600},
  {"Australia/Lord_Howe", 1712415600, "Sun Apr 07 01:30:00 2024\n", 0, 37800},
};
// clang-format on

TEST(CTimeLocal, FieldsTextsAndLocalSecondsFollowTheZone) {
  ScopedZone zone("UTC");
  for (const LocalCase& c : kLocalCases) {
    SCOPED_TRACE(testing::Message() << c.zone << " " << c.t);
    ScopedZone::Set(c.zone);
    const C_Time time(c.t);
    std::tm fields{};
    ASSERT_EQ(1, time.GetLocalTime(&fields));
    EXPECT_EQ(c.isdst, fields.tm_isdst);
    // Decoding local fields gives local seconds, t plus offset. At the New York fall-back,
    // 1730613600 - 18000 = 1730595600 reads 01:00 again with tm_isdst 0. AscTime must match the
    // local text, not the UTC one.
    EXPECT_EQ(c.t + c.offset, time.DecodeTime(&fields));
    EXPECT_EQ(c.t + c.offset, time.GetLocalTime());
    EXPECT_EQ(c.local_text, Text(time.AscLocalTime()));
    EXPECT_EQ(c.local_text, Text(time.AscTime()));
  }
}

// The UTC text, fields and round trip must be the same whichever zone is set.
TEST(CTimeLocal, UtcResultsDoNotDependOnTheZone) {
  ScopedZone zone("UTC");
  for (const char* name :
       {"UTC", "Asia/Tokyo", "America/New_York", "Europe/Moscow", "Australia/Lord_Howe"}) {
    SCOPED_TRACE(name);
    ScopedZone::Set(name);
    const C_Time time(784111777);
    EXPECT_EQ("Sun Nov 06 08:49:37 1994\n", Text(time.AscGMTime()));
    std::tm fields{};
    ASSERT_EQ(1, time.GetGMTime(&fields));
    EXPECT_EQ(8, fields.tm_hour);
    EXPECT_EQ(784111777, time.DecodeTime(&fields));
  }
}

// nokra_gmlocaltime_diff returns the zone's standard offset in seconds and splits it into hours
// and minutes with the same sign, so St John's -12600 gives -3 and -30. Null output pointers still
// return the offset, and the 99 start values show the outputs are written.
TEST(GmLocaltimeDiff, StandardOffsetWithItsParts) {
  struct Case {
    const char* zone;
    int offset, hours, minutes;
  };
  // clang-format off
  constexpr Case kCases[] = {
    {"UTC",                  0,      0,  0},
    {"Asia/Tokyo",           32400,  9,  0},
    {"America/New_York",    -18000, -5,  0},   // standard time even in summer
    {"Asia/Kolkata",         19800,  5,  30},
    {"America/St_Johns",    -12600, -3, -30},  // both parts negative west of Greenwich
    {"Australia/Lord_Howe",  37800,  10, 30},  // half-hour daylight saving not counted
    {"XST-5:45",             20700,  5,  45},  // a POSIX rule without a zone file
  };
  // clang-format on
  ScopedZone zone("UTC");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.zone);
    ScopedZone::Set(c.zone);
    int hours = 99, minutes = 99;
    EXPECT_EQ(c.offset, nokra_gmlocaltime_diff(&hours, &minutes));
    EXPECT_EQ(c.hours, hours);
    EXPECT_EQ(c.minutes, minutes);
    EXPECT_EQ(c.offset, nokra_gmlocaltime_diff(nullptr, nullptr));
  }
}

// ---------------------------------------------------------------- tables

TEST(CalendarTables, LeapYearsAndMonthLengths) {
  struct Case {
    int year;
    int leap;
  };
  constexpr Case kYears[] = {{2000, 1}, {1900, 0}, {2004, 1}, {2001, 0}, {2100, 0}, {2400, 1},
                             {0, 1},    {-4, 1},   {-100, 0}, {-400, 1}, {-1, 0}};
  // Leap years follow the Gregorian rule for year 0 and negative years too: -4 and -400 are leap
  // years, while -100 and -1 are not. February's last day is 28 plus that flag.
  for (const Case& c : kYears) {
    SCOPED_TRACE(c.year);
    EXPECT_EQ(c.leap, nokra_IsLeapYear(c.year));
    EXPECT_EQ(28 + c.leap, C_Time::GetLastMonthDay(c.year, 2));
    EXPECT_EQ(28 + c.leap, nokra_GetLastMonthDay(c.year, 2));
  }
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(kDays[month - 1], C_Time::GetLastMonthDay(2001, month)) << month;
    EXPECT_EQ(kDays[month - 1], nokra_GetLastMonthDay(2001, month)) << month;
  }
  // Months outside 1 to 12, including INT_MIN and INT_MAX, give 0 from both functions.
  for (int month : {0, 13, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(0, C_Time::GetLastMonthDay(2001, month)) << month;
    EXPECT_EQ(0, nokra_GetLastMonthDay(2001, month)) << month;
  }
}

TEST(CalendarTables, WeekdayNamesInEnglishAndShiftJis) {
  constexpr const char* kEnglish[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // 日 月 火 水 木 金 土 in Shift_JIS.
  constexpr const char* kKanji[] = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85",
                                    "\x96\xD8", "\x8B\xE0", "\x93\x79"};
  for (int day = -15; day <= 15; ++day) {
    // C++ remainder keeps the sign of the dividend, so -15 % 7 is -1; adding 7 gives 6, Saturday.
    // The second % 7 brings positive days back into 0 to 6.
    const int index = ((day % 7) + 7) % 7;
    SCOPED_TRACE(day);
    EXPECT_STREQ(kEnglish[index], C_Time::WeekofDayToStr(day, 0));
    EXPECT_EQ(Hex(kKanji[index]), Hex(C_Time::WeekofDayToStr(day, 1)));
    // Any nonzero second argument selects the Shift_JIS names, as 1 and -3 both show.
    EXPECT_EQ(Hex(kKanji[index]), Hex(C_Time::WeekofDayToStr(day, -3)));
  }
  EXPECT_STREQ("Sat", C_Time::WeekofDayToStr(13, 0));
  EXPECT_STREQ("Sat", C_Time::WeekofDayToStr(-1, 0));
  EXPECT_STREQ("Fri", C_Time::WeekofDayToStr(INT_MIN, 0));  // -2^31 = -2 (mod 7)
  EXPECT_STREQ("Mon", C_Time::WeekofDayToStr(INT_MAX, 0));  // 2^31 - 1 = 1 (mod 7)
}

// ---------------------------------------------------------------- values and clocks

TEST(CTimeValue, CopiesAssignsAndDiffers) {
  // Copy construction and assignment keep the value, and assigning an int64 returns the same
  // object.
  C_Time a(100);
  const C_Time b(a);
  C_Time c(5);
  c = a;
  EXPECT_EQ(100, b.GetTime());
  EXPECT_EQ(100, c.GetTime());
  C_Time& self = (c = std::int64_t{250});
  EXPECT_EQ(&c, &self);
  EXPECT_EQ(250, c.GetTime());
  c.SetTime(-7);
  EXPECT_EQ(-7, c.GetTime());
  // DiffTime is this time minus the argument, in seconds, as a double.
  EXPECT_EQ(150.0, C_Time(250).DiffTime(a));
  EXPECT_EQ(-150.0, a.DiffTime(C_Time(250)));
  EXPECT_EQ(42, C_Time::CreateTime(42).GetTime());
  EXPECT_EQ(1, C_Time::Is64bits());
  // Too far apart for a 64-bit difference: still the right magnitude and sign.
  EXPECT_DOUBLE_EQ(18446744073709551615.0, C_Time(INT64_MAX).DiffTime(C_Time(INT64_MIN)));
  EXPECT_DOUBLE_EQ(-18446744073709551615.0, C_Time(INT64_MIN).DiffTime(C_Time(INT64_MAX)));
}

// Each C_Time read must fall between two time() calls. Because time() truncates to whole seconds,
// the millisecond clock must lie in [before * 1000, (after + 1) * 1000).
TEST(CTimeValue, NowComesFromTheWallClock) {
  const std::int64_t before = time(nullptr);
  const C_Time now;
  const C_Time created = C_Time::CreateTime();
  const std::int64_t millis = System::currentTimeMillis();
  const std::int64_t after = time(nullptr);
  EXPECT_LE(before, now.GetTime());
  EXPECT_LE(now.GetTime(), created.GetTime());
  EXPECT_LE(created.GetTime(), after);
  EXPECT_LE(before * 1000, millis);
  EXPECT_LT(millis, (after + 1) * 1000);
}

TEST(CTimeValue, TickCounterAdvancesWithMonotonicTime) {
  // The test treats the counter as milliseconds: a 20 ms sleep must advance it by at least 20 and
  // by less than 5000. The difference is taken in 32 bits so a wrap still gives the small elapsed
  // value, and the value itself must fit in 32 bits.
  const unsigned long first = nokra_get_time();
  timespec pause{0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  const unsigned long second = nokra_get_time();
  const std::uint32_t elapsed = static_cast<std::uint32_t>(second - first);
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_LE(second, 0xFFFFFFFFul);
}

}  // namespace
}  // namespace nokra::test
