// nokra_strtotime: the three layouts, word positions, fixed time columns, zone
// words, two-digit years, every failure, and results that are the same under
// any local time zone.
#include <gtest/gtest.h>
#include <nokra/system/c_time.h>
#include <time.h>

#include <cstdint>
#include <string_view>

#include "support/support.h"
#include "support/time_zone.h"

namespace nokra::test {
namespace {

using namespace std::string_view_literals;
using common::nokra_strtotime;

// Seconds since 1970 of a UTC date, from glibc.
std::int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // timegm reads the fields as UTC, so expected values do not depend on the local zone set by
  // ScopedZone.
  std::tm fields = CalendarFields(year, month, day, hour, minute, second);
  return timegm(&fields);
}

// Each C_Time starts with this value, and a refused text must leave it unchanged.
constexpr std::int64_t kUnset = 123456789;  // what a C_Time holds before the call

struct DateCase {
  std::string_view text;
  std::int64_t expected;  // kUnset: the text is refused
  const char* why;
};

// Most rows must land on this instant. Zone rows move the clock by the zone's hours: 03:49:37 EST
// plus five hours is 08:49:37 GMT.
const std::int64_t kT = Utc(1994, 11, 6, 8, 49, 37);

// clang-format off
const DateCase kDateCases[] = {
  {"Sun, 06 Nov 1994 08:49:37 GMT",   kT,  "comma form"},
  {"Sunday, 06-Nov-94 08:49:37 GMT",  kT,  "hyphenated comma form"},
  {"Sun Nov  6 08:49:37 1994",        kT,  "form without a comma, two spaces"},
  {"Sun, 06 Nov 1994 03:49:37 EST",   kT,  "EST is five hours behind"},
  {"Sun, 06 Nov 1994 02:49:37 CST",   kT,  "CST six"},
  {"Sun, 06 Nov 1994 01:49:37 MST",   kT,  "MST seven"},
  {"Sun, 06 Nov 1994 00:49:37 PST",   kT,  "PST eight"},
  {"Sunday, 06-Nov-94 03:49:37 EST",  kT,  "zone word of the hyphenated form"},
  {"Sun, 06 Nov 1994 17:49:37 JST",   kT + 9 * 3600, "other zone words count as GMT"},
  {"Sun, 06 Nov 1994 08:49:37",       kT,  "no zone word"},
  {"Sun, 06 Nov 1994 08:49:37 -0500", kUnset, "hyphen makes it the hyphenated form"},
  {"06 Nov 1994 08:49:37 GMT",        kUnset, "no weekday name"},
  {"Sun, 06 Nov 94 08:49:37 GMT",     kUnset, "year 94 is before 1970"},
  {"Sun Nov  6 08:49:37 94",          kUnset, "two-digit year without hyphens"},
  {"Sunday, 06-Nov-69 08:49:37 GMT",  Utc(2069, 11, 6, 8, 49, 37), "69 is 2069"},
  {"Sunday, 06-Nov-70 08:49:37 GMT",  Utc(1970, 11, 6, 8, 49, 37), "70 is 1970"},
  {"Sunday, 06-Nov-00 08:49:37 GMT",  Utc(2000, 11, 6, 8, 49, 37), "00 is 2000"},
  {"Sunday, 06-Nov-1994 08:49:37 GMT", kT, "four-digit year"},
  {"Sunday, 06-Nov-994 08:49:37 GMT", kUnset, "three-digit year"},
  {"Sunday, 06-Nov-19940 08:49:37 GMT", kUnset, "five-digit year"},
  {"Sunday, 06-Nov-94-xx 08:49:37 GMT", kT, "parts after the third are ignored"},
  {"Sunday, 06-Nov 08:49:37 GMT",     kUnset, "only two parts"},
  {"Sunday, 06-Nov- 08:49:37 GMT",    kUnset, "empty year part"},
  {"Sunday, -Nov-94 08:49:37 GMT",    kUnset, "empty day part"},
  {"Sunday, 06--94 08:49:37 GMT",     kUnset, "empty month part"},
  {"Sunday, 06-Xyz-94 08:49:37 GMT",  kUnset, "no month in the month part"},
  {"Sun, 06 Xyz 1994 08:49:37 GMT",   kUnset, "no month name"},
  {"Sun Xyz  6 08:49:37 1994",        kUnset, "no month name without a comma"},
  {"Sun, 06 Xyz 1994 08:49:37 GMT jan", Utc(1994, 1, 6, 8, 49, 37), "month found anywhere"},
  {"Mon, 06 Nov 1994 08:49:37 GMT",   kT,  "weekday not checked against the date"},
  {"Sun, 06 Nov 1994 8:49:37 GMT",    Utc(1994, 11, 6, 8, 9, 7), "fixed time columns"},
  {"Sun, 06 Nov 1994 08:49 GMT",      Utc(1994, 11, 6, 8, 48, 59), "missing seconds are -1"},
  {"Sun, 06 Nov 1994 GMT",            Utc(1994, 11, 6, 0, 0, 0) - 61, "zone in the time column: 0, -1, -1"},
  {"Sun, 06 Nov 1994",                Utc(1994, 11, 6, 0, 0, 0), "no time of day"},
  {"Sun, 06 Nov 1994 24:00:00 GMT",   Utc(1994, 11, 7, 0, 0, 0), "hour 24 carries"},
  {"Sun, 31 Feb 2000 00:00:00 GMT",   Utc(2000, 3, 2, 0, 0, 0), "day 31 of February carries"},
  {"Sun, 00 Nov 1994 00:00:00 GMT",   Utc(1994, 10, 31, 0, 0, 0), "day 0 borrows"},
  {"sUn,\t06 \t NOV  1994\t\t08:49:37   gMt", kT, "tabs, runs of spaces, mixed case"},
  {"Sun, 06 Nov 1994 08:49:37 GMT and more words", kT, "words after the sixth are ignored"},
  {"Sun, 06 Nov 1994 08:49:37 GMT ",  kT,  "trailing space"},
  {" Sun, 06 Nov 1994 08:49:37 GMT",  kUnset, "leading space shifts every word"},
  {"Sun, 06 Nov 1994 08:49:37 GMT\0junk"sv, kT, "text ends at a NUL"},
  {"Sun, 06 Nov\0 1994 08:49:37 GMT"sv, kUnset, "year after the NUL is not seen"},
  {"",                                kUnset, "empty text"},
  {" ",                               kUnset, "one space"},
  {"Sun",                             kUnset, "weekday alone: year 1900"},
  {"Sun,",                            kUnset, "comma form without a second word"},
  {"Thu, 01 Jan 1970 00:00:00 GMT",   0,   "first instant"},
  {"Wed, 31 Dec 1969 23:59:59 GMT",   kUnset, "one second before it"},
  {"Wed, 31 Dec 1969 19:00:00 EST",   0,   "first instant through a zone"},
  {"Wed, 31 Dec 3000 23:59:59 GMT",   32535215999, "last instant"},
  {"Thu, 01 Jan 3001 00:00:00 GMT",   kUnset, "one second after it"},
  {"Wed, 31 Dec 3000 23:59:59 PST",   kUnset, "beyond it through a zone"},
  {"Sun, 99999999999 Nov 1994 08:49:37 GMT", kUnset, "day beyond the int range"},
  {"Sun, 06 Nov -2147483648 08:49:37 GMT", kUnset, "smallest int year"},
  {"Sun, 06 Nov 2147483647 08:49:37 GMT", kUnset, "largest int year"},
  {"Sun, 06 Nov 1994 99:99:99 GMT",   Utc(1994, 11, 6, 99, 99, 99), "columns carry into the day"},
  {"Sun, 06 Nov 1994 1234567890 GMT", Utc(1994, 11, 6, 12, 45, 78), "columns 0-1, 3-4, 6-7"},
  {"Fri, 01 Jun 2012 12:00:00 GMT",   Utc(2012, 6, 1, 12, 0, 0), "Moscow's permanent summer time"},
  {"Sun, 30 Mar 2025 01:30:00 GMT",   Utc(2025, 3, 30, 1, 30, 0), "inside a European DST gap"},
};
// clang-format on

void CheckDateTable() {
  // The time is read from fixed columns 0-1, 3-4 and 6-7 of the time word. "8:49:37" therefore
  // gives "8:", "9:" and "7", that is 8:09:07. A missing part counts as -1, so "08:49" gives
  // 08:48:59.
  for (const DateCase& c : kDateCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text));
    const C_String text = ByteString(c.text);
    // Each row gets a fresh C_Time, so nothing carries over from an earlier row.
    C_Time time(kUnset);
    const int understood = c.expected != kUnset ? 1 : 0;
    // The call must return 1 exactly when the row expects an instant, and 0 when the row expects
    // refusal.
    EXPECT_EQ(understood, nokra_strtotime(text, &time));
    EXPECT_EQ(c.expected, time.GetTime());  // a refused text leaves it as it was
    // Passing no output must not change whether the text is accepted.
    EXPECT_EQ(understood, nokra_strtotime(text, nullptr));
  }
}

TEST(StrToTime, DateTable) {
  // The table's expected values are built in UTC, so UTC is the baseline zone.
  ScopedZone zone("UTC");
  CheckDateTable();
}

TEST(StrToTime, SameResultsUnderEveryZone) {
  ScopedZone zone("UTC");
  for (const char* name : {"Asia/Tokyo", "America/New_York", "Europe/Moscow", "Australia/Lord_Howe",
                           "Europe/Berlin", "Pacific/Kiritimati"}) {
    SCOPED_TRACE(name);
    // The same table, with the same expectations, runs under each zone. These include a half-hour
    // zone, a +14 zone, and zones with DST gaps and permanent summer time.
    ScopedZone::Set(name);
    CheckDateTable();
  }
}

TEST(StrToTime, LongTextUsesItsOwnBuffer) {
  std::string text = "Sun, 06 Nov 1994 08:49:37 GMT";
  // 4000 spaces and a seventh word follow the date. That tail is ignored, so the result is still
  // kT.
  text.append(4000, ' ');
  text += "tail";
  C_Time time(kUnset);
  EXPECT_EQ(1, nokra_strtotime(ByteString(text), &time));
  EXPECT_EQ(kT, time.GetTime());
  std::string spaced(300, '\t');
  // 300 tabs squeeze into a single leading space. That shifts every word, as in the " Sun" row, so
  // the text is refused.
  spaced += "Sun, 06 Nov 1994 08:49:37 GMT";  // tabs squeeze to one leading space
  EXPECT_EQ(0, nokra_strtotime(ByteString(spaced), nullptr));
}

}  // namespace
}  // namespace nokra::test
