// The char16_t printf engine: text conversions, numbers, widths and cutting.
#include "platform/wide_format.h"

#include <cstdint>
#include <string>

#include "support/support.h"

namespace nokra::platform {
namespace {

// Pre-fills `capacity` slots with '#' and copies out up to the first NUL, so a missing terminator
// would show up as trailing '#' characters.
std::u16string Format(std::size_t capacity, const char16_t* format, ...) {
  std::u16string buffer(capacity, u'#');
  va_list args;
  va_start(args, format);
  const int n = vsnprintf_u16(buffer.data(), capacity, format, args);
  va_end(args);
  // Failing formats are checked separately, by their return value.
  EXPECT_GE(n, 0);
  return std::u16string(buffer.c_str());
}

TEST(WideFormat, TextConversions) {
  EXPECT_EQ(u"<\u3042>", Format(64, u"<%s>", u"\u3042"));
  EXPECT_EQ(u"<\u3042>", Format(64, u"<%ls>", u"\u3042"));
  EXPECT_EQ(u"<\u3042>", Format(64, u"<%ws>", u"\u3042"));
  // Byte text given with %hs or %S should yield the same character as the wide argument, then 'b'.
  EXPECT_EQ(u"<\u3042b>", Format(64, u"<%hs>", "\x82\xA0" "b"));  // byte text is CP932
  EXPECT_EQ(u"<\u3042b>", Format(64, u"<%S>", "\x82\xA0" "b"));
  EXPECT_EQ(u"[\u3042|x]", Format(64, u"[%c|%hc]", u'\u3042', 'x'));
  EXPECT_EQ(u"[\u3042|x]", Format(64, u"[%lc|%C]", u'\u3042', 'x'));
  // A null text pointer of either width prints "(null)".
  EXPECT_EQ(u"(null)", Format(64, u"%s", static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(u"(null)", Format(64, u"%hs", static_cast<const char*>(nullptr)));
}

TEST(WideFormat, WidthAndPrecision) {
  EXPECT_EQ(u"[  ab]", Format(64, u"[%4s]", u"ab"));
  EXPECT_EQ(u"[ab  ]", Format(64, u"[%-4s]", u"ab"));
  EXPECT_EQ(u"[a]", Format(64, u"[%.1s]", u"ab"));
  EXPECT_EQ(u"[  ab]", Format(64, u"[%*s]", 4, u"ab"));
  // A negative width passed through * left-justifies, as '-' does: -4 gives "ab  ".
  EXPECT_EQ(u"[ab  ]", Format(64, u"[%*s]", -4, u"ab"));
  EXPECT_EQ(u"[a]", Format(64, u"[%.*hs]", 1, "ab"));
}

TEST(WideFormat, Numbers) {
  EXPECT_EQ(u"-42|0042|  2a|2A|3.50|1e+03", Format(64, u"%d|%04u|%4x|%X|%.2f|%.0e", -42, 42u, 42u, 42u, 3.5, 1000.0));
  // Each size prefix reads an argument of its own size; the extreme 64-bit values show that none
  // is truncated.
  EXPECT_EQ(u"9223372036854775807", Format(64, u"%I64d", INT64_MAX));
  EXPECT_EQ(u"9223372036854775807", Format(64, u"%lld", INT64_MAX));
  EXPECT_EQ(u"18446744073709551615", Format(64, u"%llu", UINT64_MAX));
  EXPECT_EQ(u"7|7|7", Format(64, u"%I32d|%zu|%ld", 7, std::size_t{7}, 7L));
  EXPECT_EQ(u"100%", Format(64, u"%d%%", 100));
  EXPECT_EQ(u"+5| 5", Format(64, u"%+d|% d", 5, 5));
}

TEST(WideFormat, CutsToCapacityAndReportsNeededLength) {
  // Capacity 4 holds three characters and the terminator.
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  auto call = [&](std::size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsnprintf_u16(buffer, capacity, format, args);
    va_end(args);
    return n;
  };
  // Returns the full length needed, 6 without the terminator, while writing only "abc".
  EXPECT_EQ(6, call(4, u"%s", u"abcdef"));
  EXPECT_EQ(u"abc", std::u16string(buffer));
  // Capacity 0 still reports the needed length.
  EXPECT_EQ(6, call(0, u"%s", u"abcdef"));
  // An unknown conversion or a null format returns -1.
  EXPECT_EQ(-1, call(4, u"%y"));
  EXPECT_EQ(-1, call(4, nullptr));
}

}  // namespace
}  // namespace nokra::platform
