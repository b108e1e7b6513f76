// Editing of both string classes: trimming, squeezing, replacing, ASCII case
// conversion, appending a wide character and the Shift_JIS byte classes.
#include <gtest/gtest.h>

#include <nokra/strings/c_string.h>

#include <climits>
#include <string>
#include <string_view>

#include "strings/unit_text.h"

namespace nokra::test {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------- Trim

struct TrimCase {
  // Views rather than C strings, so a case can hold NUL bytes written with the sv suffix.
  std::string_view text;
  std::string_view expected;
  const char* why;
};

// clang-format off
constexpr TrimCase kTrimCases[] = {
  {" \tx \n",                     "x",                "blanks and controls at both ends"},
  {"   ",                         "",                 "only blanks"},
  {"",                            "",                 "empty"},
  {"x",                           "x",                "nothing to trim"},
  {"\x01\x1F" "a b\x7F \r\n",     "a b\x7F",          "inner blank and DEL stay"},
  {"\x81\x40x",                   "\x81\x40x",        "full-width space is not trimmed"},
  {"\xA0" "a\xA0",                "\xA0" "a\xA0",     "bytes above 0x7F are not blanks"},
  {"a\0 "sv,                      "a",                "trailing NUL counts as blank"},
  {" \0a "sv,                     " \0a"sv,           "leading blanks end at a NUL and stay"},
};
// clang-format on

template <class S>
class Trim : public testing::Test {};
// Each typed test below runs once per type in StringTypes, with names from StringTypeNames.
TYPED_TEST_SUITE(Trim, StringTypes, StringTypeNames);

// Trim removes units of value 0x20 or less from both ends; DEL and every unit above 0x7F stay.
TYPED_TEST(Trim, RemovesUnitsUpTo0x20) {
  for (const TrimCase& c : kTrimCases) {
    // The trace adds the case's reason and input to any failure, since one test walks the whole
    // table.
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text));
    EXPECT_EQ(HexText<TypeParam>(c.expected), HexResult(MakeText<TypeParam>(c.text).Trim()));
  }
}

// Results on both sides of the 32-unit inline buffer, so both ways of handing
// the result over are exercised.
TYPED_TEST(Trim, ResultsOfEveryLength) {
  // Each input adds four blanks, so every input is beyond 31 units, while results of 30 and 31 fit
  // inline and 32, 33 and 300 do not.
  for (int n : {30, 31, 32, 33, 300}) {
    SCOPED_TRACE(n);
    const std::string inner(static_cast<std::size_t>(n), 'x');
    const TypeParam text = MakeText<TypeParam>("  " + inner + "\t\t");
    EXPECT_EQ(HexText<TypeParam>(inner), HexResult(text.Trim()));
    // With width 1, the list " \t" trims both ends, " " only the leading blanks, leaving the tabs,
    // and "\t" only the trailing tabs.
    EXPECT_EQ(HexText<TypeParam>(inner), HexResult(text.TrimChars(" \t", 1)));
    EXPECT_EQ(HexText<TypeParam>(inner + "\t\t"), HexResult(text.TrimFirstChars(" ", 1)));
    EXPECT_EQ(HexText<TypeParam>("  " + inner), HexResult(text.TrimLastChars("\t", 1)));
  }
}

TEST(Trim, WideUnitsAbove0x20Stay) {
  // The ideographic space, and a unit whose low byte is a blank.
  EXPECT_EQ(Hex(u"\u3000a\u0120"), HexResult(C_WString(u" \u3000a\u0120\n").Trim()));
}

// ---------------------------------------------------------------- TrimChars family

enum class Ends { kBoth, kFirst, kLast };

// The list is read as entries of width units each, so with width 2 "\x81\x40" is one entry and
// with width 1 it would be two.
struct TrimCharsCase {
  Ends ends;
  std::string_view text;
  std::string_view list;
  int width;
  std::string_view expected;
  const char* why;
};

// clang-format off
constexpr TrimCharsCase kTrimCharsCases[] = {
  {Ends::kBoth,  "* ab*",                " *",           1, "ab",           "blank and asterisk"},
  {Ends::kBoth,  "\x81\x40\x41\x81\x40", "\x81\x40",     2, "\x41",         "full-width spaces"},
  {Ends::kFirst, "xxx",                  "x",            1, "",             "all trimmed from the start"},
  {Ends::kLast,  "xxx",                  "x",            1, "x",            "first unit survives"},
  {Ends::kBoth,  "xxx",                  "x",            1, "",             "all trimmed"},
  {Ends::kFirst, "**a**",                "*",            1, "a**",          "start only"},
  {Ends::kLast,  "**a**",                "*",            1, "**a",          "end only"},
  {Ends::kLast,  "\x78\x81\x81\x40",     "\x81\x40",     2, "\x78\x81",     "end does not know characters"},
  {Ends::kLast,  "a***",                 "**",           2, "a*",           "whole widths back from the end"},
  {Ends::kFirst, "\x81\x40\x81",         "\x81\x40",     2, "\x81",         "group cut by the text's end"},
  {Ends::kLast,  "xy",                   "xyz",          3, "xy",           "text shorter than a group"},
  {Ends::kBoth,  "xy",                   "xyz",          3, "xy",           "text shorter than a group"},
  {Ends::kLast,  "a\x81\0"sv,            "\x81\x40\x81", 2, "a\x81\0"sv,    "a cut last group of the list is absent"},
  {Ends::kFirst, "\x81\0a"sv,            "\x40\x40\x81", 2, "\x81",         "a cut last group of the list is absent"},
  {Ends::kFirst, "*a\0b"sv,              "*",            1, "a",            "start only: up to the first NUL"},
  {Ends::kBoth,  "*a\0b*"sv,             "*",            1, "a\0b"sv,       "both ends: by count"},
  {Ends::kBoth,  "*a*",                  "*",            0, "*a*",          "width 0 copies"},
  {Ends::kFirst, "*a*",                  "*",           -1, "*a*",          "negative width copies"},
  {Ends::kLast,  "*a*",                  "",             1, "*a*",          "empty list copies"},
  {Ends::kBoth,  "",                     "*",            1, "",             "empty text"},
  {Ends::kBoth,  "**a**",                "*",      INT_MAX, "**a**",        "huge width"},
  {Ends::kLast,  "**a**",                "*",      INT_MAX, "**a**",        "huge width"},
};
// clang-format on

template <class S>
S TrimEnds(const S& text, Ends ends, std::string_view list, int width) {
  // The same table drives both types: the byte class gets a std::string copy of the list, the wide
  // class a C_WString made from the same bytes.
  if constexpr (std::is_same_v<S, C_String>) {
    const std::string chars(list);  // the byte class takes a terminated list
    switch (ends) {
      case Ends::kBoth: return text.TrimChars(chars.c_str(), width);
      case Ends::kFirst: return text.TrimFirstChars(chars.c_str(), width);
      case Ends::kLast: return text.TrimLastChars(chars.c_str(), width);
    }
  } else {
    const C_WString chars = MakeText<C_WString>(list);
    switch (ends) {
      case Ends::kBoth: return text.TrimChars(chars, width);
      case Ends::kFirst: return text.TrimFirstChars(chars, width);
      case Ends::kLast: return text.TrimLastChars(chars, width);
    }
  }
  // Reached only for a value outside Ends; it keeps every path returning.
  return S();
}

template <class S>
class TrimChars : public testing::Test {};
TYPED_TEST_SUITE(TrimChars, StringTypes, StringTypeNames);

// Groups of width units are matched against the list's entries, and the end is stepped back in
// whole widths whatever characters the bytes belong to. For "a***" with "**" and width 2, the last
// two units match and go, then "a*" does not, leaving "a*".
TYPED_TEST(TrimChars, RemovesListedCharactersAtTheEnds) {
  for (const TrimCharsCase& c : kTrimCharsCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text) << " / " << Hex(c.list)
                                    << " width " << c.width << " ends "
                                    << static_cast<int>(c.ends));
    const TypeParam text = MakeText<TypeParam>(c.text);
    EXPECT_EQ(HexText<TypeParam>(c.expected), HexResult(TrimEnds(text, c.ends, c.list, c.width)));
  }
}

// A null list returns an unchanged copy from all three byte forms and from the wide forms taking
// const char*.
TEST(TrimChars, NullListCopies) {
  const C_String text("*a*");
  EXPECT_EQ("2A 61 2A", HexResult(text.TrimChars(nullptr, 1)));
  EXPECT_EQ("2A 61 2A", HexResult(text.TrimFirstChars(nullptr, 1)));
  EXPECT_EQ("2A 61 2A", HexResult(text.TrimLastChars(nullptr, 1)));
  const C_WString wide(u"*a*");
  EXPECT_EQ("002A 0061 002A", HexResult(wide.TrimChars(static_cast<const char*>(nullptr), 1)));
  EXPECT_EQ("002A 0061 002A", HexResult(wide.TrimFirstChars(static_cast<const char*>(nullptr), 1)));
  EXPECT_EQ("002A 0061 002A", HexResult(wide.TrimLastChars(static_cast<const char*>(nullptr), 1)));
}

// The width of 1 counts units of the converted list, not the two bytes given.
TEST(TrimChars, WideTakesShiftJisList) {
  // 0x81 0x40 is the ideographic space U+3000.
  const C_WString text(u"\u3000\u3000a\u3000");
  EXPECT_EQ(Hex(u"a"), HexResult(text.TrimChars("\x81\x40", 1)));
  EXPECT_EQ(Hex(u"a\u3000"), HexResult(text.TrimFirstChars("\x81\x40", 1)));
  EXPECT_EQ(Hex(u"\u3000\u3000a"), HexResult(text.TrimLastChars("\x81\x40", 1)));
}

// ---------------------------------------------------------------- Squeeze

struct SqueezeCase {
  std::string_view text;
  const char* list;  // null for no list
  std::string_view expected;
  const char* why;
};

// clang-format off
constexpr SqueezeCase kSqueezeCases[] = {
  {"aabbbc",            "",      "abc",         "every run with an empty list"},
  {"aabbbc",            nullptr, "abc",         "every run without a list"},
  {"aabbbc",            "b",     "aabc",        "listed units only"},
  {"aa  bb--",          " -",    "aa bb-",      "several listed units"},
  {"abab",              "",      "abab",        "units apart are not a run"},
  {"",                  "",      "",            "empty"},
  {"\xA0\xA0\x82\x82",  "",      "\xA0\x82",    "bytes above 0x7F"},
  {"\x82\xA0\xA0",      "\xA0",  "\x82\xA0",    "a trail byte joins a run"},
  {"\0\0a"sv,           "",      "\0a"sv,       "a run of NULs keeps one"},
};
// clang-format on

template <class S>
class Squeeze : public testing::Test {};
TYPED_TEST_SUITE(Squeeze, StringTypes, StringTypeNames);

// Squeeze keeps one unit of each run of equal neighbours: every run with an empty or null list,
// otherwise only runs of listed units. Units are compared singly, with no notion of double-byte
// characters.
TYPED_TEST(Squeeze, ShortensRuns) {
  for (const SqueezeCase& c : kSqueezeCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text) << " / " << Hex(c.list));
    const TypeParam text = MakeText<TypeParam>(c.text);
    TypeParam result;
    if constexpr (std::is_same_v<TypeParam, C_String>) {
      result = text.Squeeze(c.list);
    } else {
      // The wide list is text, so a null list is passed as empty; the first two rows show the byte
      // class gives the same result for both.
      result = text.Squeeze(MakeText<C_WString>(c.list == nullptr ? "" : c.list));
    }
    EXPECT_EQ(HexText<TypeParam>(c.expected), HexResult(result));
  }
}

// 40 copies of "aab", 120 units, squeeze to 80 units, both beyond the inline buffer.
TYPED_TEST(Squeeze, LongText) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    text += "aab";
    expected += "ab";
  }
  EXPECT_EQ(HexText<TypeParam>(expected), HexResult(MakeText<TypeParam>(text).Squeeze("")));
}

// ---------------------------------------------------------------- Replace

struct ReplaceCase {
  std::string_view text;
  char from;
  char to;
  std::string_view expected;
  const char* why;
};

// clang-format off
constexpr ReplaceCase kReplaceCases[] = {
  {"\x95\x5C",  '\\',   '/', "\x95/",   "trail byte of a double-byte character too"},
  {"a.b.c",     '.',    '-', "a-b-c",   "every occurrence"},
  {"abc",       'x',    'y', "abc",     "no occurrence"},
  {"\xA0" "a",  '\xA0', 'x', "xa",      "byte above 0x7F"},
  {"a\0a"sv,    'a',    'b', "b",       "up to the first NUL"},
  {"",          'a',    'b', "",        "empty"},
};
// clang-format on

template <class S>
class ReplaceUnit : public testing::Test {};
TYPED_TEST_SUITE(ReplaceUnit, StringTypes, StringTypeNames);

// Replace works unit by unit up to the first NUL and drops what follows it, so a trail byte equal
// to from is replaced as well.
TYPED_TEST(ReplaceUnit, ReplacesEveryUnit) {
  using Unit = UnitOf<TypeParam>;
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.text));
    // Going through unsigned char keeps bytes above 0x7F positive: '\xA0' becomes unit 0xA0, not
    // the 0xFFA0 a wide unit would get from the negative char.
    const auto from = static_cast<Unit>(static_cast<unsigned char>(c.from));
    const auto to = static_cast<Unit>(static_cast<unsigned char>(c.to));
    EXPECT_EQ(HexText<TypeParam>(c.expected),
              HexResult(MakeText<TypeParam>(c.text).Replace(from, to)));
  }
}

// 100 units, so replacement also runs on heap text.
TYPED_TEST(ReplaceUnit, LongText) {
  const std::string text(100, 'a');
  EXPECT_EQ(HexText<TypeParam>(std::string(100, 'b')),
            HexResult(MakeText<TypeParam>(text).Replace(UnitOf<TypeParam>{'a'}, UnitOf<TypeParam>{'b'})));
}

// ---------------------------------------------------------------- case

struct CaseCase {
  std::string_view text;
  std::string_view upper;
  std::string_view lower;
};

// clang-format off
constexpr CaseCase kCaseCases[] = {
  {"abcXYZ019@[`{",  "ABCXYZ019@[`{",  "abcxyz019@[`{"},
  {"\x83\x61",       "\x83\x41",       "\x83\x61"},       // katakana trail byte 'a'
  {"\x83\x41",       "\x83\x41",       "\x83\x61"},       // katakana trail byte 'A'
  {"\xB1\xE0\xFF",   "\xB1\xE0\xFF",   "\xB1\xE0\xFF"},   // bytes above 0x7F
  {"ab\0cd"sv,       "AB",             "ab"},             // up to the first NUL
  {"",               "",               ""},
};
// clang-format on

template <class S>
class AsciiCase : public testing::Test {};
TYPED_TEST_SUITE(AsciiCase, StringTypes, StringTypeNames);

// Only a to z and A to Z change; neighbours such as '@', '[', '`' and '{' stay, and the byte class
// changes trail bytes too.
TYPED_TEST(AsciiCase, ConvertsAsciiLettersOnly) {
  for (const CaseCase& c : kCaseCases) {
    SCOPED_TRACE(Hex(c.text));
    const TypeParam text = MakeText<TypeParam>(c.text);
    EXPECT_EQ(HexText<TypeParam>(c.upper), HexResult(text.ToUpper()));
    EXPECT_EQ(HexText<TypeParam>(c.lower), HexResult(text.ToLower()));
  }
}

// Every byte value 1 to 255 in one text.
TEST(AsciiCase, EveryByte) {
  std::string text;
  std::string upper;
  std::string lower;
  // Starts at 1 because the text is built through c_str, where a 0 byte would end it; the expected
  // texts move only ASCII letters by 32.
  for (int b = 1; b < 256; ++b) {
    text += static_cast<char>(b);
    upper += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    lower += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
  }
  EXPECT_EQ(Hex(upper), HexResult(C_String(text.c_str()).ToUpper()));
  EXPECT_EQ(Hex(lower), HexResult(C_String(text.c_str()).ToLower()));
}

// Every unit value 1 to 0xFFFF in one text: U+00E9, the full-width letters and
// units whose low byte is an ASCII letter all stay.
TEST(AsciiCase, EveryWideUnit) {
  std::u16string text;
  std::u16string upper;
  std::u16string lower;
  // Every unit from 1 to 0xFFFF, surrogate units included, one by one; the length check proves
  // none ended the text early.
  for (int u = 1; u < 0x10000; ++u) {
    text += static_cast<char16_t>(u);
    upper += static_cast<char16_t>(u >= 'a' && u <= 'z' ? u - 32 : u);
    lower += static_cast<char16_t>(u >= 'A' && u <= 'Z' ? u + 32 : u);
  }
  const C_WString wide(text.c_str());
  ASSERT_EQ(0xFFFF, wide.Length());
  EXPECT_TRUE(Units(wide.ToUpper()) == upper);
  EXPECT_TRUE(Units(wide.ToLower()) == lower);
  EXPECT_EQ(Hex(u"\u00E9\uFF41\uFF21"), HexResult(C_WString(u"\u00E9\uFF41\uFF21").ToUpper()));
}

// ---------------------------------------------------------------- ConcatWChar

TEST(ConcatWChar, AppendsOneUnit) {
  // ConcatWChar returns a copy with one unit added; a NUL unit adds nothing, so empty text stays
  // empty and renders as an empty string.
  EXPECT_EQ(Hex(u"\u3042"), HexResult(C_WString().ConcatWChar(u'\u3042')));
  EXPECT_EQ(Hex(u"ab\u3042"), HexResult(C_WString(u"ab").ConcatWChar(u'\u3042')));
  EXPECT_EQ(Hex(u"ab"), HexResult(C_WString(u"ab").ConcatWChar(u'\0')));
  EXPECT_EQ("", HexResult(C_WString().ConcatWChar(u'\0')));
  // NUL units in the text are kept.
  EXPECT_EQ("0061 0000 0062 0063", HexResult(MakeText<C_WString>("a\0b"sv).ConcatWChar(u'c')));
}

TEST(ConcatWChar, AcrossTheInlineBuffer) {
  // Results are n + 1 units: n = 31 gives 32, the first length that does not fit inline.
  for (int n : {30, 31, 32, 300}) {
    SCOPED_TRACE(n);
    const std::u16string text(static_cast<std::size_t>(n), u'x');
    EXPECT_EQ(Hex(text + u'y'), HexResult(C_WString(text.c_str()).ConcatWChar(u'y')));
  }
}

// ---------------------------------------------------------------- Shift_JIS classes

TEST(IsSJIS, EveryByteValue) {
  // All 256 bytes go in through MakeText, since c_str would stop at the 0 byte; byte b sits at
  // index b, so IsSJIS_1 and IsSJIS_2, which take an index, see every byte value.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const C_String text = MakeText<C_String>(all);
  ASSERT_EQ(256, text.Length());
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC), text.IsSJIS_1(b));
    EXPECT_EQ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC), text.IsSJIS_2(b));
  }
}

TEST(IsSJIS, OutOfRange) {
  const C_String text("\x81\x40");
  // Negative indexes, the length 2 and anything beyond give false, as does index 0 of empty text.
  for (int i : {-1, 2, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(text.IsSJIS_1(i));
    EXPECT_FALSE(text.IsSJIS_2(i));
  }
  EXPECT_FALSE(C_String().IsSJIS_1(0));
  EXPECT_FALSE(C_String().IsSJIS_2(0));
}

}  // namespace
}  // namespace nokra::test
