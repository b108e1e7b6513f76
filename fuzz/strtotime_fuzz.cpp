// Fuzz target: nokra_strtotime on any bytes. The result is 0 or 1; a 1 comes
// with an instant from 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC, and a 0
// leaves the given C_Time as it was; a null result reports the same. Every
// accepted instant, written back in the comma form, parses to itself.
#include <nokra/system/c_time.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "fuzz_support.h"

namespace {

using nokra::C_String;
using nokra::C_Time;
using nokra::common::nokra_strtotime;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

constexpr std::int64_t kUnset = -424242;
constexpr std::int64_t kLast = 32535215999;  // 3000-12-31 23:59:59 UTC

// The instant in the comma form, "Www, dd Mmm yyyy hh:mm:ss GMT".
C_String CommaForm(const C_Time& time) {
  std::tm f;
  Check(time.GetGMTime(&f) == 1);
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  return C_String::Stringf("%s, %02d %.3s %04d %02d:%02d:%02d GMT",
                           C_Time::WeekofDayToStr(f.tm_wday, 0), f.tm_mday, kMonths + 3 * f.tm_mon,
                           f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const C_String text = AsString(data, size);
  C_Time time(kUnset);
  const int understood = nokra_strtotime(text, &time);
  Check(understood == 0 || understood == 1);
  Check(nokra_strtotime(text, nullptr) == understood);
  if (understood == 0) {
    Check(time.GetTime() == kUnset);
    return 0;
  }
  Check(time.GetTime() >= 0 && time.GetTime() <= kLast);
  C_Time again(kUnset);
  Check(nokra_strtotime(CommaForm(time), &again) == 1);
  Check(again.GetTime() == time.GetTime());
  return 0;
}
