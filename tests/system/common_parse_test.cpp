// Decimal and hexadecimal parsers, front insertion and backward search, in
// their byte, wide and unsuffixed forms.
#include <nokra/system/nokra_common.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "support/support.h"

namespace nokra::common {
namespace {

using test::Utf16;

struct DecimalCase {
  const char* text;
  std::int64_t value;
  const char* why;
};
// The rows describe the parser: at most one leading '-', then digits up to the first non-digit,
// with no overflow check. For example, 18446744073709551617 is 2^64 + 1, so it wraps to 1. A
// result of -1 stands both for refused text and for the number -1.
constexpr DecimalCase kDecimalCases[] = {
    {"12ab", 12, "stops at a letter"},
    {"-42", -42, "leading minus"},
    {"4-2", 4, "a later minus ends the walk"},
    {"0", 0, "zero"},
    {"-0", 0, "negative zero"},
    {"007", 7, "leading zeros"},
    {"+5", -1, "plus is not a sign"},
    {" 5", -1, "no blank skipping"},
    {"-", -1, "minus without digits"},
    {"--5", -1, "second minus ends the walk"},
    {"", -1, "empty"},
    {"-1", -1, "indistinguishable from no number"},
    {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), "largest"},
    {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), "smallest"},
    {"18446744073709551617", 1, "wraps at 2^64"},
};

// Each row goes through the byte form, the wide form and the unsuffixed wide form, and all three
// must agree.
TEST(StrToInt64, AllForms) {
  for (const DecimalCase& c : kDecimalCases) {
    SCOPED_TRACE(c.why);
    const std::u16string wide = Utf16(c.text);
    EXPECT_EQ(c.value, nokra_strtoint64_a(c.text));
    EXPECT_EQ(c.value, nokra_strtoint64_w(wide.c_str()));
    EXPECT_EQ(c.value, nokra_strtoint64(wide.c_str()));
  }
  // A null pointer is treated as text without a number.
  EXPECT_EQ(-1, nokra_strtoint64_a(nullptr));
  EXPECT_EQ(-1, nokra_strtoint64_w(nullptr));
}

struct HexCase {
  const char* text;
  int offset;
  int count;  // -1: the whole-text form
  std::int64_t value64;
  const char* why;
};
// There is no sign and no "0x" prefix, so "0x1F" stops at 'x' after reading 0. A negative offset
// or count gives 0. Seventeen digits "1FFFFFFFFFFFFFFFF" keep only the low 64 bits, all ones,
// which reads as -1.
constexpr HexCase kHexCases[] = {
    {"1F", 0, -1, 31, "upper case"},
    {"ff", 0, -1, 255, "lower case"},
    {"aBcDeF", 0, -1, 0xABCDEF, "mixed case"},
    {"1g2", 0, -1, 1, "stops at a non-digit"},
    {"0x1F", 0, -1, 0, "no prefix"},
    {"-1", 0, -1, 0, "no sign"},
    {"", 0, -1, 0, "empty"},
    {"0x7f", 2, 2, 127, "offset and count"},
    {"abcd", 1, 2, 0xBC, "count limits"},
    {"ab", 0, 5, 0xAB, "terminator ends before the count"},
    {"ab", 0, 0, 0, "count 0"},
    {"ab", 2, 2, 0, "offset at the terminator"},
    {"ab", 3, 2, 0, "offset past the terminator"},
    {"ab", 1000, 2, 0, "offset far past the terminator"},
    {"ab", -1, 2, 0, "negative offset"},
    {"ab", 0, -2, 0, "negative count"},
    {"FFFFFFFF", 0, -1, 0xFFFFFFFF, "all 32 bits"},
    {"100000001", 0, -1, 0x100000001, "beyond 32 bits"},
    {"1FFFFFFFFFFFFFFFF", 0, -1, -1, "wraps at 2^64"},
};

TEST(HexToInt, AllForms) {
  for (const HexCase& c : kHexCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << c.text);
    // On the heap at its exact size, so a read past the terminator is caught.
    const std::size_t size = std::strlen(c.text) + 1;
    const auto bytes = std::make_unique<char[]>(size);
    std::memcpy(bytes.get(), c.text, size);
    const std::u16string units = Utf16(c.text);
    const auto wide = std::make_unique<char16_t[]>(size);
    std::memcpy(wide.get(), units.c_str(), size * sizeof(char16_t));
    // The 32-bit forms are expected to give the low 32 bits of the 64-bit value, read as an int.
    // For example, 0x100000001 gives 1 and 0xFFFFFFFF gives -1.
    const int value32 = static_cast<int>(static_cast<std::uint32_t>(c.value64));
    if (c.count == -1) {
      EXPECT_EQ(value32, nokra_hextoint_a(bytes.get()));
      EXPECT_EQ(value32, nokra_hextoint_w(wide.get()));
      EXPECT_EQ(value32, nokra_hextoint(wide.get()));
      EXPECT_EQ(c.value64, nokra_hextoint64_a(bytes.get()));
      EXPECT_EQ(c.value64, nokra_hextoint64_w(wide.get()));
      EXPECT_EQ(c.value64, nokra_hextoint64(wide.get()));
      // The counted form over the whole length agrees.
      const int n = static_cast<int>(size - 1);
      EXPECT_EQ(value32, nokra_hextoint_a(bytes.get(), 0, n));
      EXPECT_EQ(c.value64, nokra_hextoint64_a(bytes.get(), 0, n));
    } else {
      EXPECT_EQ(value32, nokra_hextoint_a(bytes.get(), c.offset, c.count));
      EXPECT_EQ(value32, nokra_hextoint_w(wide.get(), c.offset, c.count));
      EXPECT_EQ(value32, nokra_hextoint(wide.get(), c.offset, c.count));
      EXPECT_EQ(c.value64, nokra_hextoint64_a(bytes.get(), c.offset, c.count));
      EXPECT_EQ(c.value64, nokra_hextoint64_w(wide.get(), c.offset, c.count));
      EXPECT_EQ(c.value64, nokra_hextoint64(wide.get(), c.offset, c.count));
    }
  }
}

TEST(HexToInt, NullAndNonAsciiText) {
  EXPECT_EQ(0, nokra_hextoint_a(nullptr));
  // The counted form also gives 0 for null, whatever the offset and count.
  EXPECT_EQ(0, nokra_hextoint_a(nullptr, 0, 2));
  EXPECT_EQ(0, nokra_hextoint_w(nullptr));
  EXPECT_EQ(0, nokra_hextoint64_w(nullptr, 0, 2));
  // Full-width digits and letters are not hex digits.
  EXPECT_EQ(0, nokra_hextoint_w(u"\uFF11\uFF21"));
  // Parsing stops at the full-width letter, so only the ASCII 'a' counts.
  EXPECT_EQ(0xA, nokra_hextoint_w(u"a\uFF41"));
}

// The return value is the new length of the buffer, for example 10 for "hello" put in front of
// "world".
TEST(StrIns, PutsTextInFront) {
  struct Case {
    const char* buffer;
    const char* text;
    const char* result;
  };
  constexpr Case kCases[] = {
      {"world", "hello", "helloworld"},
      {"", "abc", "abc"},
      {"abc", "", "abc"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " + " << c.buffer);
    // 32 zeroed bytes leave room for every result in the table.
    char bytes[32] = {};
    std::strcpy(bytes, c.buffer);
    EXPECT_EQ(static_cast<int>(std::strlen(c.result)), nokra_strins_a(bytes, c.text));
    EXPECT_STREQ(c.result, bytes);

    std::u16string wide = Utf16(c.buffer);
    // The wide buffer is padded to 32 units so the insertion has room to grow into.
    wide.resize(32, u'\0');
    const std::u16string text = Utf16(c.text);
    EXPECT_EQ(static_cast<int>(std::strlen(c.result)), nokra_strins_w(wide.data(), text.c_str()));
    EXPECT_EQ(Utf16(c.result), std::u16string(wide.c_str()));
    // The buffer is reset because the call above already changed it.
    wide = Utf16(c.buffer);
    wide.resize(32, u'\0');
    EXPECT_EQ(static_cast<int>(std::strlen(c.result)), nokra_strins(wide.data(), text.c_str()));
    EXPECT_EQ(Utf16(c.result), std::u16string(wide.c_str()));
  }
}

TEST(StrIns, TextInsideTheBufferAndNulls) {
  char bytes[16] = "abc";
  // The inserted text lies inside the buffer. The expected "bcabc" requires that text to be taken
  // as it was before the buffer contents move.
  EXPECT_EQ(5, nokra_strins_a(bytes, bytes + 1));  // "bc" in front of "abc"
  EXPECT_STREQ("bcabc", bytes);
  char16_t units[16] = u"xy";
  // Source and destination are the same pointer, so "xy" doubles to "xyxy".
  EXPECT_EQ(4, nokra_strins_w(units, units));
  EXPECT_EQ(std::u16string(u"xyxy"), std::u16string(units));

  EXPECT_EQ(0, nokra_strins_a(nullptr, "a"));
  // A null text leaves the buffer unchanged and returns its length. bytes + 2 points at "abc"
  // inside "bcabc", so the result is 3.
  EXPECT_EQ(3, nokra_strins_a(bytes + 2, nullptr));
  EXPECT_STREQ("bcabc", bytes);
}

// The result is the last match that starts strictly after the lower bound and ends at or before
// the end pointer.
TEST(RStrStr, FindsLastMatchAfterLowerBound) {
  struct Case {
    const char* text;
    int lower;  // offset of the lower bound in text
    int end;    // offset of the end; -1: the terminator
    const char* needle;
    int found;  // offset of the result, -1 for null
    const char* why;
  };
  constexpr Case kCases[] = {
      {"abcabc", 0, -1, "abc", 3, "last of two"},
      {"abc", 0, -1, "abc", -1, "match at the lower bound is not found"},
      {"xabc", 1, -1, "abc", -1, "the same with the bound inside the text"},
      {"xabc", 0, -1, "abc", 1, "one past the bound"},
      {"aaaa", 0, -1, "aa", 2, "overlapping candidates: the last"},
      {"abcabc", 0, 5, "abc", -1, "a match must end by the end"},
      {"abcabcx", 0, 6, "abc", 3, "end inside the text"},
      {"ab", 0, -1, "abc", -1, "needle longer than the range"},
      {"abc", 0, -1, "", 3, "empty needle gives the end"},
      {"abc", 2, 2, "", -1, "empty needle with end at the bound"},
      {"abc", 0, -1, "z", -1, "no match"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // An end of -1 becomes the offset of the terminator.
    const int end = c.end < 0 ? static_cast<int>(std::strlen(c.text)) : c.end;
    const char* found = nokra_rstrstr_a(c.text + c.lower, c.text + end, c.needle);
    // Offsets are measured from the start of text, not from the lower bound.
    EXPECT_EQ(c.found, found == nullptr ? -1 : static_cast<int>(found - c.text));

    const std::u16string wide = Utf16(c.text);
    const std::u16string needle = Utf16(c.needle);
    const char16_t* wfound =
        nokra_rstrstr_w(wide.c_str() + c.lower, wide.c_str() + end, needle.c_str());
    EXPECT_EQ(c.found, wfound == nullptr ? -1 : static_cast<int>(wfound - wide.c_str()));
  }
  const char* text = "abc";
  // A null lower bound, end or needle each give null.
  EXPECT_EQ(nullptr, nokra_rstrstr_a(nullptr, text + 3, "c"));
  EXPECT_EQ(nullptr, nokra_rstrstr_a(text, nullptr, "c"));
  EXPECT_EQ(nullptr, nokra_rstrstr_a(text, text + 3, nullptr));
  EXPECT_EQ(nullptr, nokra_rstrstr_w(nullptr, u"", u""));
}

}  // namespace
}  // namespace nokra::common
