// C_Integer: wrapping arithmetic, division edge cases, parsing of byte and
// UTF-16 text, the digit test and the text forms.
#include <gtest/gtest.h>
#include <nokra/strings/c_integer.h>

#include <climits>
#include <string>
#include <string_view>

#include "support/support.h"

namespace nokra::test {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------- operators

TEST(CIntegerOperators, BinaryOperatorsWrapAndLeaveOperandsAlone) {
  // One row of the table: two operands and the expected result of each of the six binary
  // operators, after 32-bit wrapping. Division and remainder by zero are expected to give 0 rather
  // than trap.
  struct Case {
    int a, b;
    int sum, difference, product, quotient, remainder, conjunction;
  };
  // clang-format off
  constexpr Case kCases[] = {
    // a         b    a+b       a-b       a*b          a/b       a%b  a&b
    {7,          2,   9,        5,        14,          3,        1,   2},
    {7,         -2,   5,        9,        -14,         -3,       1,   6},           // toward zero
    {-7,         2,   -5,       -9,       -14,         -3,       -1,  0},           // sign of dividend
    {INT_MAX,    1,   INT_MIN,  INT_MAX - 1, INT_MAX,  INT_MAX,  0,   1},           // + wraps
    {INT_MIN,    1,   INT_MIN + 1, INT_MAX, INT_MIN,   INT_MIN,  0,   0},           // - wraps
    {INT_MIN,   -1,   INT_MAX,  INT_MIN + 1, INT_MIN,  INT_MIN,  0,   INT_MIN},     // / wraps
    {65536,  65536,   131072,   0,        0,           1,        0,   65536},       // * wraps
    {5,          0,   5,        5,        0,           0,        0,   0},           // / by 0
    {-1,         0,   -1,       -1,       0,           0,        0,   0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    // Naming both operands in the trace lets a failure be matched to its row among the nine.
    SCOPED_TRACE(testing::Message() << c.a << " op " << c.b);
    const C_Integer a(c.a), b(c.b);
    EXPECT_EQ(c.sum, (a + b).IntValue());
    EXPECT_EQ(c.difference, (a - b).IntValue());
    EXPECT_EQ(c.product, (a * b).IntValue());
    EXPECT_EQ(c.quotient, (a / b).IntValue());
    EXPECT_EQ(c.remainder, (a % b).IntValue());
    EXPECT_EQ(c.conjunction, (a & b).IntValue());
    // Checking a after all six operators shows that the binary operators return new values and
    // leave their left operand as it was.
    EXPECT_EQ(c.a, a.IntValue());

    // x is reset to c.a before each compound assignment. Without the resets, each result would
    // build on the previous operator's output instead of matching its column.
    C_Integer x(c.a);
    EXPECT_EQ(c.sum, (x += b).IntValue());
    x = c.a;
    EXPECT_EQ(c.difference, (x -= b).IntValue());
    x = c.a;
    EXPECT_EQ(c.product, (x *= b).IntValue());
    x = c.a;
    EXPECT_EQ(c.quotient, (x /= b).IntValue());
    x = c.a;
    EXPECT_EQ(c.remainder, (x %= b).IntValue());
    x = c.a;
    // Binding the result by reference and comparing addresses checks that &= returns x itself, not
    // a copy.
    C_Integer& self = (x &= b);
    EXPECT_EQ(&x, &self);
    EXPECT_EQ(c.conjunction, x.IntValue());
  }
}

// Postfix forms return the old value and prefix forms the new one. From 5, i++ gives 5 and leaves
// 6, ++i gives 7, i-- gives 7 and leaves 6, and --i gives 5.
TEST(CIntegerOperators, IncrementAndDecrement) {
  C_Integer i(5);
  EXPECT_EQ(5, (i++).IntValue());
  EXPECT_EQ(6, i.IntValue());
  EXPECT_EQ(7, (++i).IntValue());
  EXPECT_EQ(7, (i--).IntValue());
  EXPECT_EQ(5, (--i).IntValue());
  EXPECT_EQ(&i, &++i);

  // Incrementing INT_MAX wraps to INT_MIN, and decrementing INT_MIN wraps back, with no trap
  // either way.
  C_Integer top(INT_MAX);
  EXPECT_EQ(INT_MIN, (++top).IntValue());
  EXPECT_EQ(INT_MAX, (--top).IntValue());
}

// Read as unsigned, -1 would be 4294967295 and would compare above 1. These expectations need a
// signed comparison.
TEST(CIntegerOperators, ComparisonsAreSigned) {
  const C_Integer minus_one(-1), one(1), also_one(1);
  EXPECT_TRUE(minus_one < one);
  EXPECT_TRUE(minus_one <= one);
  EXPECT_FALSE(minus_one > one);
  EXPECT_FALSE(minus_one >= one);
  EXPECT_TRUE(one == also_one);
  EXPECT_FALSE(one != also_one);
  EXPECT_TRUE(one <= also_one && one >= also_one);
  EXPECT_TRUE(minus_one != one);
}

// A default C_Integer holds 0. UintValue reads the same 32 bits as unsigned, so -1 comes back as
// 4294967295.
TEST(CIntegerAccess, ValuesAndCopies) {
  EXPECT_EQ(0, C_Integer().IntValue());
  const C_Integer minus_one(-1);
  EXPECT_EQ(4294967295u, minus_one.UintValue());
  EXPECT_EQ(-1, static_cast<int>(minus_one));
  C_Integer copy(minus_one);
  EXPECT_EQ(-1, copy.IntValue());
  C_Integer assigned;
  assigned = minus_one;
  EXPECT_EQ(-1, assigned.IntValue());
}

// ---------------------------------------------------------------- parsing

// The text's bytes widened unit for unit, NULs included.
C_WString Widened(std::string_view bytes) {
  // Each byte is zero-extended to a 16-bit unit, so 0x82 becomes U+0082 and not a negative value.
  // NULs survive because string_view carries its own size.
  std::u16string units;
  for (char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  // The units reach a C_WString through their little-endian byte form and ToByteWString.
  return ByteString(Utf16LeBytes(units)).ToByteWString();
}

// Each row pairs a text with the number all three parsers must return. Empty text gives -1, while
// non-empty text without digits gives 0, so the two cases stay apart.
struct ParseCase {
  std::string_view text;
  int expected;
  const char* why;
};

// clang-format off
constexpr ParseCase kParseCases[] = {
  {"",                 -1,        "empty text"},
  {"42",               42,        "plain number"},
  {" 42x",             42,        "leading space, trailing text"},
  {"\t\n\v\f\r 7",     7,         "every ASCII white space"},
  {"-1",               -1,        "negative, same as empty"},
  {"+15",              15,        "plus sign"},
  {"+-1",              0,         "only one sign"},
  {"- 1",              0,         "no space after the sign"},
  {"12abc",            12,        "digits up to the first other character"},
  {"abc",              0,         "no digits"},
  {"-",                0,         "sign alone"},
  {"007",              7,         "leading zeros"},
  {"1 2",              1,         "stops at the space"},
  {"3\0" "4"sv,        3,         "stops at a NUL"},
  {"\0" "5"sv,         0,         "NUL first"},
  {"2147483647",       INT_MAX,   "largest int"},
  {"-2147483648",      INT_MIN,   "smallest int"},
  {"2147483648",       INT_MAX,   "one past the largest saturates"},
  {"-2147483649",      INT_MIN,   "one past the smallest saturates"},
  {"99999999999999999999999", INT_MAX, "long digit run saturates"},
  {"-000000000000000000012", -12, "long run of zeros is not out of range"},
  {"4294967297",       INT_MAX,   "does not wrap"},
  {"\x82\x4F" "1",     0,         "full-width digit zero is not a digit"},
};
// clang-format on

TEST(CIntegerParse, ByteAndWideTextAgree) {
  // Every row is parsed three ways, from the bytes and twice from the widened units, and all three
  // must agree. So ParseIntA, ParseIntW and ParseInt share one set of rules for signs, spaces,
  // stopping and saturation.
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text));
    EXPECT_EQ(c.expected, C_Integer::ParseIntA(ByteString(c.text)));
    // The wide forms on the same text, unit for byte.
    EXPECT_EQ(c.expected, C_Integer::ParseIntW(Widened(c.text)));
    // ParseInt taking a C_WString is expected to match ParseIntW exactly.
    EXPECT_EQ(c.expected, C_Integer::ParseInt(Widened(c.text)));
  }
}

TEST(CIntegerParse, WideTextTakesOnlyAsciiDigitsAndSpaces) {
  // Only ASCII 0x30 to 0x39 count as digits and only ASCII white space is skipped. Anything else
  // at the start gives 0, not the -1 of empty text.
  EXPECT_EQ(0, C_Integer::ParseIntW(C_WString(u"\xFF11")));  // full-width 1
  EXPECT_EQ(0, C_Integer::ParseIntW(C_WString(u"\x3000"
                                              "1")));           // ideographic space
  // U+0131 has 0x31 ('1') as its low byte. Expecting 0 checks that the whole unit is tested, not
  // just its low byte.
  EXPECT_EQ(0, C_Integer::ParseIntW(C_WString(u"\x0131")));     // 0x31 in the low byte
  EXPECT_EQ(12, C_Integer::ParseIntW(C_WString(u"12\x0663")));  // Arabic-Indic 3 ends it
}

// IsInt returns 1 only when every unit over the whole length is an ASCII digit. A sign, a space, a
// dot, a comma, an inner NUL or empty text gives 0.
TEST(CIntegerIsInt, OnlyDigitsOverTheWholeLength) {
  struct Case {
    std::string_view text;
    int expected;
  };
  // clang-format off
  constexpr Case kCases[] = {
    {"", 0}, {"0123", 1}, {"007", 1}, {"5", 1}, {"+1", 0}, {"-1", 0}, {" 1", 0},
    {"1 ", 0}, {"1.0", 0}, {"1,000", 0}, {"12\0" "3"sv, 0}, {"\x82\x4F", 0},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(Hex(c.text));
    // The byte form and the widened form must give the same answer for every row.
    EXPECT_EQ(c.expected, C_Integer::IsInt(ByteString(c.text)));
    EXPECT_EQ(c.expected, C_Integer::IsInt(Widened(c.text)));
  }
  EXPECT_EQ(0, C_Integer::IsInt(C_WString(u"\xFF11")));  // full-width 1
}

// ---------------------------------------------------------------- text forms

TEST(CIntegerText, DecimalAndHex) {
  // Decimal output keeps the sign of an int argument and prints 4294967295u as written. INT_MIN
  // comes out in full.
  EXPECT_EQ("-5", C_Integer::ToString(-5));
  EXPECT_EQ("0", C_Integer::ToString(0));
  EXPECT_EQ("-2147483648", C_Integer::ToString(INT_MIN));
  EXPECT_EQ("4294967295", C_Integer::ToString(4294967295u));
  // Hex output is lower case, with no prefix and no leading zeros. Negative values show their
  // 32-bit two's-complement bits, so -1 is ffffffff and INT_MIN is 80000000.
  EXPECT_EQ("ff", C_Integer::ToHexString(255));
  EXPECT_EQ("ffffffff", C_Integer::ToHexString(-1));
  EXPECT_EQ("0", C_Integer::ToHexString(0));
  EXPECT_EQ("80000000", C_Integer::ToHexString(INT_MIN));
}

}  // namespace
}  // namespace nokra::test
