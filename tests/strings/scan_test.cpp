// Scanning of both string classes: sets of fixed-width characters, text outside
// quoted sections, and the first integer of a text.
#include <gtest/gtest.h>

#include <nokra/strings/c_string.h>

#include <climits>
#include <cstdint>
#include <string_view>

#include "strings/unit_text.h"

namespace nokra::test {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------- character sets

struct SetCase {
  // start is the first index searched, width the units per character in both text and set, and
  // expected the index found or -1.
  std::string_view text;
  std::string_view set;
  int start;
  int width;
  int expected;
  const char* why;
};

// clang-format off
constexpr SetCase kWhichCases[] = {
  {"a;b,c",                ",; ",              0, 1,  1, "first of several"},
  {"a;b,c",                ",; ",              2, 1,  3, "from a start"},
  {"a;b,c",                "xyz",              0, 1, -1, "none occurs"},
  {"a;b,c",                "",                 0, 1, -1, "empty set"},
  {"a;b,c",                ",; ",              0, 0, -1, "width 0"},
  {"a;b,c",                ",; ",              0, -1, -1, "negative width"},
  {"a;b,c",                ",; ",             -1, 1, -1, "negative start"},
  {"a;b,c",                ",; ",              5, 1, -1, "start at the length"},
  {"a;b,c",                ",; ",             99, 1, -1, "start beyond the length"},
  {"\x41\x82\xA0",         "\x82\xA0",         0, 2,  1, "double-byte character at an odd index"},
  {"\x82\xA0\x82\xA0",     "\xA0\x82",         0, 2,  1, "positions step by one unit"},
  {"zab",                  "xyab",             0, 2,  1, "second group"},
  {"ya",                   "xyab",             0, 2, -1, "groups are pairs, not units"},
  {"A\x82",                "\x82\xA0",         0, 2, -1, "group cut by the text's end"},
  {"xA\0"sv,               "\x82\xA0" "A"sv,   0, 2, -1, "a cut last group of the set is absent"},
  {"a\0b"sv,               "\0"sv,             0, 1,  1, "NUL units are characters"},
  {"a;b",                  ";",                0, INT_MAX, -1, "huge width"},
};

constexpr SetCase kSkipCases[] = {
  {"  \tx",                " \t",              0, 1,  3, "blanks and a tab"},
  {"  x",                  " ",                1, 1,  2, "from a start"},
  {"   ",                  " \t",              0, 1, -1, "only set characters"},
  {"abc",                  "",                 0, 1,  0, "empty set gives the start"},
  {"abc",                  "",                 2, 1,  2, "empty set gives the start"},
  {"abc",                  "",                 3, 1, -1, "start at the length"},
  {"abc",                  " ",               -1, 1, -1, "negative start"},
  {"abc",                  " ",                0, 0, -1, "width 0"},
  {"abc",                  " ",                0, -2, -1, "negative width"},
  {"\x81\x40\x81\x40\x41", "\x81\x40",         0, 2,  4, "full-width spaces"},
  {"\x81\x40\x40\x41",     "\x81\x40",         0, 2,  2, "steps by whole characters"},
  {"\x81\x40\x81",         "\x81\x40",         0, 2,  2, "group cut by the text's end"},
  {"\x81\x40\x81\0"sv,     "\x81\x40\x81"sv,   0, 2,  2, "a cut last group of the set is absent"},
  {"ab",                   "a",                0, INT_MAX, 0, "huge width"},
};
// clang-format on

template <class S>
class IndexOfWhich : public testing::Test {};
TYPED_TEST_SUITE(IndexOfWhich, StringTypes, StringTypeNames);

// IndexOfWhich returns the first index from start where width units equal one entry of the set;
// positions step by one unit, so a match can begin inside a double-byte character. For "zab" with
// set "xyab" and width 2, the entries are "xy" and "ab", found at 1.
TYPED_TEST(IndexOfWhich, FindsFirstCharacterOfSet) {
  for (const SetCase& c : kWhichCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text) << " / " << Hex(c.set));
    const TypeParam text = MakeText<TypeParam>(c.text);
    EXPECT_EQ(c.expected, text.IndexOfWhich(MakeText<TypeParam>(c.set), c.start, c.width));
  }
}

template <class S>
class IndexOfSkip : public testing::Test {};
TYPED_TEST_SUITE(IndexOfSkip, StringTypes, StringTypeNames);

// IndexOfSkip steps from start in whole widths and returns the first index whose group is not in
// the set, or -1 if the set covers the rest. For "\x81\x40\x40\x41" with width 2, index 0 matches
// and index 2 does not, giving 2; an empty set returns start itself unless start is at the length.
TYPED_TEST(IndexOfSkip, StepsOverCharactersOfSet) {
  for (const SetCase& c : kSkipCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text) << " / " << Hex(c.set));
    const TypeParam text = MakeText<TypeParam>(c.text);
    EXPECT_EQ(c.expected, text.IndexOfSkip(MakeText<TypeParam>(c.set), c.start, c.width));
  }
}

// ---------------------------------------------------------------- quoted sections

struct QuoteCase {
  std::string_view text;
  std::string_view needle;
  int start;
  int expected;
  const char* why;
};

// clang-format off
constexpr QuoteCase kQuoteCases[] = {
  {"a \"b,c\",d",    ",",       0,  7, "comma inside double quotes"},
  {"a 'b,c,d",       ",",       0, -1, "apostrophe that never closes"},
  {"'a\"b',c",       ",",       0,  5, "double quote inside apostrophes is plain"},
  {"\"it's\",x",     ",",       0,  6, "apostrophe inside double quotes is plain"},
  {"\"a\\\"b,c",     ",",       0,  5, "no escape character"},
  {"a'b,c'b,c",      "b,c",     0,  6, "text of several units"},
  {"x\"y\"",         "\"y\"",   0, -1, "text starting with a quote"},
  {"\"ab\"c",        "",        0,  4, "empty text after a section"},
  {"\"ab\"c",        "",        1,  1, "start inside a section"},
  {"\"ab\"",         "",        0, -1, "empty text, nothing outside sections"},
  {"ab",             "bc",      0, -1, "text cut by the end"},
  {"a,b,c",          ",",       2,  3, "from a start"},
  {"a,b",            ",",      -1, -1, "negative start"},
  {"a,b",            ",",       3, -1, "start at the length"},
  {"a\0,b"sv,        ",",       0,  2, "NUL is an ordinary unit"},
};
// clang-format on

template <class S>
class IndexOfSkipQuote : public testing::Test {};
TYPED_TEST_SUITE(IndexOfSkipQuote, StringTypes, StringTypeNames);

// The needle is found only outside sections opened by '"' or '\'' and closed by the same unit; the
// other quote is plain inside, there is no escape, and a section never closed hides the rest. An
// empty needle gives the first index outside any section, with the start taken as outside: from 1
// in "\"ab\"c" it returns 1.
TYPED_TEST(IndexOfSkipQuote, FindsTextOutsideQuotes) {
  for (const QuoteCase& c : kQuoteCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text));
    const TypeParam text = MakeText<TypeParam>(c.text);
    EXPECT_EQ(c.expected, text.IndexOfSkipQuote(MakeText<TypeParam>(c.needle), c.start));
  }
}

// Only the unit values 0x22 and 0x27 open sections, so the comma at index 1 is found.
TEST(IndexOfSkipQuote, WideUnitsAboveAsciiAreNotQuotes) {
  // U+0122 and U+0127 have the low bytes of '"' and '\''.
  EXPECT_EQ(1, C_WString(u"\u0122,\u0127,").IndexOfSkipQuote(C_WString(u","), 0));
}

// ---------------------------------------------------------------- integers

struct IntCase {
  std::string_view text;
  int start;
  // flags picks what is skipped: 1 apostrophe sections, 2 double-quoted sections, 4 tags from < to
  // >, so 7 skips all three.
  int flags;
  std::int64_t value;
  // end is the index just past the last digit and digits the count of digits; they are -1 and 0
  // when nothing is read.
  int end;
  int digits;
  const char* why;
};

// clang-format off
constexpr IntCase kIntCases[] = {
  {"x = -42;",                  0, 0, -42,  7,  2, "minus sign before the digits"},
  {"- 42",                      0, 0,  42,  4,  2, "blank cancels the sign"},
  {"--5",                       0, 0,   5,  3,  1, "two minus signs cancel"},
  {"+-5",                       0, 0,  -5,  3,  1, "plus keeps the sign"},
  {"-+5",                       0, 0,  -5,  3,  1, "plus keeps the sign"},
  {"a-12b",                     0, 0, -12,  4,  2, "digits end at a letter"},
  {"-1",                        0, 0,  -1,  2,  1, "the number -1, told apart by its digits"},
  {"abc",                       0, 0,  -1, -1,  0, "no digits"},
  {"",                          0, 0,  -1, -1,  0, "empty text"},
  {"12",                        2, 0,  -1, -1,  0, "start at the length"},
  {"12",                        9, 0,  -1, -1,  0, "start beyond the length"},
  {"12",                       -1, 0,  -1, -1,  0, "negative start"},
  {"12 34",                     1, 0,   2,  2,  1, "start inside a number"},
  {"12 34",                     2, 0,  34,  5,  2, "digits run to the end"},
  {"\"12\" 34",                 0, 2,  34,  7,  2, "double-quoted section skipped"},
  {"\"12\" 34",                 0, 0,  12,  3,  2, "no flags"},
  {"\"12\" 34",                 0, 1,  12,  3,  2, "apostrophe bit leaves double quotes"},
  {"'12' 34",                   0, 1,  34,  7,  2, "apostrophe section skipped"},
  {"'12' 34",                   0, 2,  12,  3,  2, "double-quote bit leaves apostrophes"},
  {"\"it's\" 5",                0, 3,   5,  8,  1, "apostrophe inside double quotes"},
  {"\"a\\\"1\" 2",              0, 2,   2,  8,  1, "backslash escapes inside a section"},
  {"-\"x\"5",                   0, 2,   5,  5,  1, "skipped section cancels the sign"},
  {"\"12",                      0, 2,  -1, -1,  0, "section that never closes"},
  {"\"\\",                      0, 2,  -1, -1,  0, "backslash at the end"},
  {"<a b=\"1>\">5",             0, 4,   5, 11,  1, "> inside a quoted attribute value"},
  {"<a b=\"1>\">5",             0, 0,   1,  7,  1, "tags not skipped"},
  {"<a b='>1'>2",               0, 4,   2, 11,  1, "apostrophe attribute value"},
  {"<a b=\"\\\"\" c=3>4",       0, 4,   4, 15,  1, "escaped quote in an attribute value"},
  {"<>7",                       0, 4,   7,  3,  1, "empty tag"},
  {"-<b>5",                     0, 4,   5,  5,  1, "tag cancels the sign"},
  {"1<b>2",                     0, 4,   1,  1,  1, "digits end before a tag"},
  {"<a 12",                     0, 4,  -1, -1,  0, "tag that never ends"},
  {"<a \"\\",                   0, 4,  -1, -1,  0, "backslash at the end of a tag"},
  {"\"1\"'2'<3>4",              0, 7,   4, 10,  1, "all three kinds skipped"},
  {"99999999999999999999",      0, 0, 7766279631452241919, 20, 20, "wraps modulo 2^64"},
  {"18446744073709551615",      0, 0,  -1, 20, 20, "2^64 - 1 reads as -1"},
  {"-9223372036854775808",      0, 0, INT64_MIN, 20, 19, "smallest value"},
  {"\xB1\xB2" "7",              0, 0,   7,  3,  1, "bytes above 0x7F are not digits"},
};
// clang-format on

template <class S>
class EncloseInt64 : public testing::Test {};
TYPED_TEST_SUITE(EncloseInt64, StringTypes, StringTypeNames);

// EncloseInt64 reads the first run of ASCII digits at or after start. Each '-' before it flips the
// sign, '+' leaves it, and any other unit or skipped section resets it, so "--5" is 5 and "-+5" is
// -5. With no digits it returns -1, which only digits = 0 tells apart from the number -1.
TYPED_TEST(EncloseInt64, ReadsFirstNumber) {
  // Inside a tag, quoted attribute values are skipped with backslash escapes, so a '>' inside
  // quotes does not end it: in "<a b=\"1>\">5" the 5 at index 10 is read with end 11.
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << c.text << " flags " << c.flags);
    // Preset to 99 so the checks prove both are written in every case, failures included.
    int end = 99;
    int digits = 99;
    const TypeParam text = MakeText<TypeParam>(c.text);
    // Values wrap modulo 2^64: 10^20 - 1 minus 5 × 2^64 gives 7766279631452241919.
    EXPECT_EQ(c.value, text.EncloseInt64(c.start, &end, c.flags, &digits));
    EXPECT_EQ(c.end, end);
    EXPECT_EQ(c.digits, digits);
  }
}

// Null out pointers are accepted; start 3 is the length of "a-5", so -1 comes back.
TYPED_TEST(EncloseInt64, OutPointersMayBeNull) {
  const TypeParam text = MakeText<TypeParam>("a-5");
  EXPECT_EQ(-5, text.EncloseInt64(0, nullptr, 0, nullptr));
  EXPECT_EQ(-1, text.EncloseInt64(3, nullptr, 0, nullptr));
}

// U+FF0D is no minus and U+012D resets a preceding '-', so both texts read 5, not -5.
TEST(EncloseInt64, WideUnitsAboveAsciiAreNotDigitsOrSigns) {
  // Full-width digits and minus, and units whose low byte is a digit or '-'.
  int digits = 99;
  EXPECT_EQ(-1, C_WString(u"\uFF11\u0131\u0132").EncloseInt64(0, nullptr, 0, &digits));
  EXPECT_EQ(0, digits);
  EXPECT_EQ(5, C_WString(u"\uFF0D5").EncloseInt64(0, nullptr, 0, nullptr));
  EXPECT_EQ(5, C_WString(u"-\u012D5").EncloseInt64(0, nullptr, 0, nullptr));
}

struct Int32Case {
  std::string_view text;
  int value;
};

// clang-format off
constexpr Int32Case kInt32Cases[] = {
  {"4294967297",  1},         // 2^32 + 1
  {"-4294967297", -1},
  {"4294967295",  -1},        // 2^32 - 1
  {"2147483648",  INT_MIN},   // 2^31
  {"-2147483648", INT_MIN},
  {"-2147483647", -2147483647},
};
// clang-format on

template <class S>
class EncloseInt : public testing::Test {};
TYPED_TEST_SUITE(EncloseInt, StringTypes, StringTypeNames);

// EncloseInt keeps the low 32 bits of the 64-bit value: 2^32 + 1 gives 1, its negative -1, and
// 2^31 becomes INT_MIN; end and digits still cover all 10 digits, from index 1 to end 11 in
// "x4294967297y".
TYPED_TEST(EncloseInt, KeepsLow32Bits) {
  for (const Int32Case& c : kInt32Cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, MakeText<TypeParam>(c.text).EncloseInt(0, nullptr, 0, nullptr));
  }
  int end = 0;
  int digits = 0;
  EXPECT_EQ(1, MakeText<TypeParam>("x4294967297y").EncloseInt(0, &end, 0, &digits));
  EXPECT_EQ(11, end);
  EXPECT_EQ(10, digits);
}

}  // namespace
}  // namespace nokra::test
