// Code-page converters: CP932 and UTF-8 both ways, the length and capacity
// rules, malformed input, and full cross-checks against glibc iconv.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra::platform {
namespace {

using test::Hex;
using test::Iconv;
using test::Utf16LeBytes;
using test::Utf16LeUnits;

constexpr unsigned kCodePage1252 = 1252;

// What our converters give, measured first and then written into exactly that
// much room; a disagreement between the two passes fails the test.
std::u16string Decode(unsigned code_page, std::string_view in) {
  const int needed =
      multi_byte_to_wide_char(code_page, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(needed), u'\0');
  if (needed > 0) {
    EXPECT_EQ(needed, multi_byte_to_wide_char(code_page, in.data(), static_cast<int>(in.size()),
                                              out.data(), needed));
  }
  return out;
}

std::string Encode(unsigned code_page, std::u16string_view in, int* used_default = nullptr) {
  int measured_default = -1;
  const int needed = wide_char_to_multi_byte(code_page, in.data(), static_cast<int>(in.size()),
                                             nullptr, 0, &measured_default);
  std::string out(static_cast<std::size_t>(needed), '\0');
  int written_default = -1;
  if (needed > 0) {
    EXPECT_EQ(needed, wide_char_to_multi_byte(code_page, in.data(), static_cast<int>(in.size()),
                                              out.data(), needed, &written_default));
    EXPECT_EQ(measured_default, written_default);
  }
  if (used_default != nullptr) *used_default = measured_default;
  return out;
}

bool IsTrailByte(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// ---------------------------------------------------------------- CP932 cases

struct Cp932Case {
  const char* bytes;
  char16_t unit;
};
// Pairs that hold both ways, hand-checked against the code page's chart.
constexpr Cp932Case kCp932RoundTrip[] = {
    {"\x81\x8F", 0xFFE5},  // ￥ full-width yen sign
    {"\x81\x5E", 0xFF0F},  // ／ full-width solidus
    {"\x81\x67", 0x201C},  // “
    {"\x81\x40", 0x3000},  // ideographic space
    {"\x81\x5F", 0xFF3C},  // ＼ full-width reverse solidus
    {"\x81\x60", 0xFF5E},  // ～ full-width tilde
    {"\x81\x7C", 0xFF0D},  // － full-width hyphen-minus
    {"\x82\xA0", 0x3042},  // あ
    {"\x83\x94", 0x30F4},  // ヴ
    {"\x88\x9F", 0x4E9C},  // 亜, first level-1 kanji
    {"\xEA\xA4", 0x7199},  // 熙, last JIS X 0208 kanji
    {"\xA1", 0xFF61},      // ｡ half-width ideographic full stop
    {"\xDE", 0xFF9E},      // ﾞ half-width voiced mark
    {"\xDF", 0xFF9F},      // ﾟ
    {"\x5C", 0x005C},      // backslash stays ASCII
    {"\x7E", 0x007E},      // tilde stays ASCII
    {"\x80", 0x0080},      // single bytes outside Shift_JIS proper
    {"\xA0", 0xF8F0},
    {"\xFD", 0xF8F1},
    {"\xFF", 0xF8F3},
    {"\xF0\x40", 0xE000},  // user-defined area
    {"\xF9\xFC", 0xE757},
    // Characters with several codes encode to one of them: the JIS X 0208 code,
    // else the NEC row 13 code, else the IBM extension code, never ED/EE.
    {"\x81\xE0", 0x2252},  // ≒ also 87 90
    {"\x81\xE6", 0x2235},  // ∵ also 87 9A, FA 5B
    {"\x81\xCA", 0xFFE2},  // ￢ also EE F9, FA 54
    {"\x87\x54", 0x2160},  // Ⅰ also FA 4A
    {"\x87\x82", 0x2116},  // № also FA 59
    {"\xFA\x40", 0x2170},  // ⅰ also EE EF
    {"\xFA\x5C", 0x7E8A},  // 纊 also ED 40
    {"\xFC\x4B", 0x9ED1},  // 黑 also EE EC
};

TEST(Cp932, RoundTripCases) {
  for (const Cp932Case& c : kCp932RoundTrip) {
    SCOPED_TRACE(Hex(c.bytes));
    const std::u16string unit(1, c.unit);
    EXPECT_EQ(Hex(unit), Hex(Decode(kCodePage932, c.bytes)));
    EXPECT_EQ(Hex(unit), Hex(Decode(kCodePageAnsi, c.bytes)));
    int used_default = -1;
    EXPECT_EQ(Hex(c.bytes), Hex(Encode(kCodePage932, unit, &used_default)));
    EXPECT_EQ(0, used_default);
    EXPECT_EQ(Hex(c.bytes), Hex(Encode(kCodePageAnsi, unit)));
  }
}

TEST(Cp932, SecondCodesDecode) {
  const Cp932Case cases[] = {
      {"\x87\x90", 0x2252}, {"\x87\x9A", 0x2235}, {"\xEE\xF9", 0xFFE2}, {"\xFA\x54", 0xFFE2},
      {"\xFA\x4A", 0x2160}, {"\xEE\xEF", 0x2170}, {"\xED\x40", 0x7E8A}, {"\xFA\x5B", 0x2235},
  };
  for (const Cp932Case& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Hex(std::u16string(1, c.unit)), Hex(Decode(kCodePage932, c.bytes)));
  }
}

struct DecodeCase {
  std::string_view bytes;
  std::u16string_view units;
};
// Undefined and cut input: one U+30FB per undefined pair or stray lead byte; a
// byte that cannot be a trail byte is converted on its own.
constexpr DecodeCase kCp932Malformed[] = {
    {"\x81", u"\u30FB"},                        // lead byte at the end
    {"ab\x82", u"ab\u30FB"},                    //
    {"\x81\x0A" "b", u"\u30FB\nb"},             // LF is not a trail byte
    {"\x81\x22" "x", u"\u30FB\"x"},             // nor is a quote
    {"\x81\x7F", u"\u30FB\u007F"},              // nor DEL
    {"\x81\xFD", u"\u30FB\uF8F1"},              // FD stands alone
    {{"\x81\x00", 2}, {u"\u30FB\0", 2}},        // NUL after a lead byte survives
    {"\x81\xAD", u"\u30FB"},                    // undefined pair in a defined row
    {"\x85\x40" "a", u"\u30FBa"},               // row 85 is empty
    {"\xEB\x9F", u"\u30FB"},                    // so is row EB
    {"\x81\x81\x40", u"\uFF1D@"},               // 81 is a trail byte here
    {"\x82\x40\x82", u"\u30FB\u30FB"},          // undefined 82 40, then a cut lead
    {"\x82\xA0\x82", u"\u3042\u30FB"},          //
};

TEST(Cp932, MalformedInputIsReplaced) {
  for (const DecodeCase& c : kCp932Malformed) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Hex(c.units), Hex(Decode(kCodePage932, c.bytes)));
  }
}

TEST(Cp932, UnmappableUnitsBecomeQuestionMark) {
  const std::u16string_view cases[] = {
      u"\u00E9",        // é has no CP932 form
      u"\u00A5",        // no best fit: the yen sign does not become 5C
      u"\u2014",        // nor the em dash 81 5C
      u"\u301C",        // nor the wave dash 81 60
      u"\u20AC",        // euro sign
      u"\xD800",        // lone high surrogate
      u"\xDC00",        // lone low surrogate
  };
  for (std::u16string_view c : cases) {
    SCOPED_TRACE(Hex(c));
    int used_default = -1;
    EXPECT_EQ("3F", Hex(Encode(kCodePage932, c, &used_default)));
    EXPECT_EQ(1, used_default);
  }
  int used_default = -1;
  EXPECT_EQ(Hex("a?\x82\xA0?b"),
            Hex(Encode(kCodePageAnsi, u"a\xDE00\u3042\xD83D" u"b", &used_default)));
  EXPECT_EQ(1, used_default);
  EXPECT_EQ(Hex("??"), Hex(Encode(kCodePageAnsi, u"\xDE00\xD800")));  // reversed pair
  EXPECT_EQ(Hex("?"), Hex(Encode(kCodePageAnsi, u"\U0001F600")));  // one for the whole pair
}

// ---------------------------------------------------------------- UTF-8 cases

TEST(Utf8, MarkTableCases) {
  EXPECT_EQ(Hex(u"\uFF9E"), Hex(Decode(kCodePageUtf8, "\xEF\xBE\x9E")));
  EXPECT_EQ(Hex(u"\u3000"), Hex(Decode(kCodePageUtf8, "\xE3\x80\x80")));
  EXPECT_EQ(Hex("\xEF\xBE\x9E"), Hex(Encode(kCodePageUtf8, Decode(kCodePageAnsi, "\xDE"))));
  EXPECT_EQ(Hex("\xE3\x80\x80"), Hex(Encode(kCodePageUtf8, Decode(kCodePageAnsi, "\x81\x40"))));
}

// Worked by hand: each maximal subpart of an ill-formed sequence (the longest
// start of a well-formed sequence, else one byte) becomes one U+FFFD.
constexpr DecodeCase kUtf8Malformed[] = {
    {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    {"\xC0\xAF", u"\uFFFD\uFFFD"},                          // overlong '/'
    {"\xC1\xBF", u"\uFFFD\uFFFD"},                          //
    {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},                // overlong in 3 bytes
    {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},                //
    {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},      // overlong in 4 bytes
    {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},      //
    {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                // U+D800 encoded
    {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},                // U+DFFF encoded
    {"\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // a pair encoded
    {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},      // above U+10FFFF
    {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},      //
    {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},             // 5-byte form
    {"\xFC\x84\x80\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},   // 6-byte form
    {"\xFE\xFF", u"\uFFFD\uFFFD"},                          //
    {"\x80", u"\uFFFD"},                                    // lone continuation
    {"\xBF\xBF" "a", u"\uFFFD\uFFFDa"},                     //
    {"\xC3", u"\uFFFD"},                                    // cut at the end
    {"a\xE3\x81", u"a\uFFFD"},                              //
    {"\xE3", u"\uFFFD"},                                    //
    {"\xF0\x9F\x98", u"\uFFFD"},                            //
    {"\xF0\x9F", u"\uFFFD"},                                //
    {"\xE3\x81" "a", u"\uFFFDa"},                           // cut before ASCII
    {"\xF0\x9F\x98" "ab", u"\uFFFDab"},                     //
    {"\xE3\xC3\xA9", u"\uFFFD\u00E9"},                      // cut before another lead
    {"\xC3\xA9\xC3", u"\u00E9\uFFFD"},                      //
    {"\xED\x9F\xBF", u"\uD7FF"},                            // the edges that are fine
    {"\xEE\x80\x80", u"\uE000"},                            //
    {"\xEF\xBF\xBF", u"\uFFFF"},                            //
    {"\xC2\x80", u"\u0080"},                                //
    {"\xE0\xA0\x80", u"\u0800"},                            //
    {"\xF0\x90\x80\x80", u"\U00010000"},                    //
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                    //
    {"0123456789\xE3\x81\x82\xFF" "0123456789", u"0123456789\u3042\uFFFD0123456789"},
};

TEST(Utf8, MalformedSequencesGiveReplacementPerMaximalSubpart) {
  for (const DecodeCase& c : kUtf8Malformed) {
    SCOPED_TRACE(Hex(c.bytes));
    EXPECT_EQ(Hex(c.units), Hex(Decode(kCodePageUtf8, c.bytes)));
  }
}

struct EncodeCase {
  std::u16string_view units;
  std::string_view bytes;
};
constexpr EncodeCase kUtf16ToUtf8[] = {
    {u"\u0080", "\xC2\x80"},
    {u"\u07FF", "\xDF\xBF"},
    {u"\u0800", "\xE0\xA0\x80"},
    {u"\uFFFF", "\xEF\xBF\xBF"},
    {u"\U0001F600", "\xF0\x9F\x98\x80"},
    {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {u"\xD800", "\xEF\xBF\xBD"},                       // lone high surrogate
    {u"\xDFFF", "\xEF\xBF\xBD"},                       // lone low surrogate
    {u"a\xD83D", "a\xEF\xBF\xBD"},                     // high surrogate at the end
    {u"\xD83D" "a", "\xEF\xBF\xBD" "a"},               // high surrogate before ASCII
    {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // reversed pair
    {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
};

TEST(Utf8, EncodeCases) {
  for (const EncodeCase& c : kUtf16ToUtf8) {
    SCOPED_TRACE(Hex(c.units));
    int used_default = -1;
    EXPECT_EQ(Hex(c.bytes), Hex(Encode(kCodePageUtf8, c.units, &used_default)));
    EXPECT_EQ(0, used_default);  // UTF-8 has no default character
  }
}

// ---------------------------------------------------------------- lengths and capacity

TEST(CodePage, EmptyNullAndUnknownGiveZero) {
  char16_t wide[8] = {};
  char bytes[8] = {};
  for (unsigned cp : {kCodePageAnsi, kCodePage932, kCodePageUtf8}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, "abc", 0, wide, 8));
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, "abc", 0, nullptr, 0));
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, nullptr, 3, wide, 8));
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, nullptr, -1, wide, 8));
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, "abc", -2, wide, 8));
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, "abc", 3, nullptr, 8));
    EXPECT_EQ(0, multi_byte_to_wide_char(cp, "abc", 3, wide, -1));
    int used_default = -1;
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, u"abc", 0, bytes, 8, &used_default));
    EXPECT_EQ(0, used_default);
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, u"abc", 0, nullptr, 0, nullptr));
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, nullptr, 3, bytes, 8, nullptr));
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, nullptr, -1, bytes, 8, nullptr));
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, u"abc", -2, bytes, 8, nullptr));
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, u"abc", 3, nullptr, 8, nullptr));
    EXPECT_EQ(0, wide_char_to_multi_byte(cp, u"abc", 3, bytes, -1, nullptr));
  }
  EXPECT_EQ(0, multi_byte_to_wide_char(kCodePage1252, "abc", 3, wide, 8));
  EXPECT_EQ(0, multi_byte_to_wide_char(kCodePage1252, "abc", 3, nullptr, 0));
  int used_default = -1;
  EXPECT_EQ(0, wide_char_to_multi_byte(kCodePage1252, u"abc", 3, bytes, 8, &used_default));
  EXPECT_EQ(0, used_default);
  EXPECT_EQ(std::u16string(8, u'\0'), std::u16string(wide, 8));
  EXPECT_EQ(std::string(8, '\0'), std::string(bytes, 8));
}

TEST(CodePage, MinusOneConvertsAndCountsTheTerminator) {
  // CP932: a, あ, terminator; stops at the first NUL.
  const char sjis[] = "a\x82\xA0\0zz";
  EXPECT_EQ(3, multi_byte_to_wide_char(kCodePageAnsi, sjis, -1, nullptr, 0));
  char16_t wide[8];
  std::fill(std::begin(wide), std::end(wide), u'#');
  ASSERT_EQ(3, multi_byte_to_wide_char(kCodePageAnsi, sjis, -1, wide, 8));
  EXPECT_EQ(Hex(std::u16string_view(u"a\u3042\0#", 4)), Hex(std::u16string_view(wide, 4)));

  // UTF-8 likewise.
  std::fill(std::begin(wide), std::end(wide), u'#');
  ASSERT_EQ(3, multi_byte_to_wide_char(kCodePageUtf8, "a\xE3\x81\x82", -1, wide, 8));
  EXPECT_EQ(Hex(std::u16string_view(u"a\u3042\0#", 4)), Hex(std::u16string_view(wide, 4)));

  // The empty text is its terminator alone.
  EXPECT_EQ(1, multi_byte_to_wide_char(kCodePage932, "", -1, wide, 8));
  EXPECT_EQ(u'\0', wide[0]);
  // A lead byte before the terminator does not take it as its trail byte.
  ASSERT_EQ(2, multi_byte_to_wide_char(kCodePage932, "\x82", -1, wide, 8));
  EXPECT_EQ(Hex(std::u16string_view(u"\u30FB\0", 2)), Hex(std::u16string_view(wide, 2)));
  ASSERT_EQ(2, multi_byte_to_wide_char(kCodePageUtf8, "\xE3", -1, wide, 8));
  EXPECT_EQ(Hex(std::u16string_view(u"\uFFFD\0", 2)), Hex(std::u16string_view(wide, 2)));

  const char16_t units[] = u"a\u3042\0zz";
  EXPECT_EQ(4, wide_char_to_multi_byte(kCodePage932, units, -1, nullptr, 0, nullptr));
  char bytes[8];
  std::fill(std::begin(bytes), std::end(bytes), '#');
  ASSERT_EQ(4, wide_char_to_multi_byte(kCodePage932, units, -1, bytes, 8, nullptr));
  EXPECT_EQ(Hex(std::string_view("a\x82\xA0\0#", 5)), Hex(std::string_view(bytes, 5)));
  std::fill(std::begin(bytes), std::end(bytes), '#');
  ASSERT_EQ(5, wide_char_to_multi_byte(kCodePageUtf8, units, -1, bytes, 8, nullptr));
  EXPECT_EQ(Hex(std::string_view("a\xE3\x81\x82\0#", 6)), Hex(std::string_view(bytes, 6)));
  EXPECT_EQ(1, wide_char_to_multi_byte(kCodePageUtf8, u"", -1, bytes, 8, nullptr));
}

TEST(CodePage, CapacityZeroMeasuresAndTooSmallGivesZero) {
  struct Case {
    unsigned cp;
    std::string_view bytes;
    std::u16string_view units;
  };
  const Case cases[] = {
      {kCodePage932, "a\x82\xA0\xB1" "bc", u"a\u3042\uFF71bc"},
      {kCodePageUtf8, "a\xE3\x81\x82\xF0\x9F\x98\x80" "b", u"a\u3042\U0001F600b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp);
    const int units = static_cast<int>(c.units.size());
    const int bytes = static_cast<int>(c.bytes.size());
    std::u16string wide(16, u'#');
    EXPECT_EQ(units, multi_byte_to_wide_char(c.cp, c.bytes.data(), bytes, wide.data(), 0));
    EXPECT_EQ(units, multi_byte_to_wide_char(c.cp, c.bytes.data(), bytes, nullptr, 0));
    EXPECT_EQ(0, multi_byte_to_wide_char(c.cp, c.bytes.data(), bytes, wide.data(), units - 1));
    EXPECT_EQ(std::u16string(16, u'#'), wide);  // nothing written when it does not fit
    EXPECT_EQ(units, multi_byte_to_wide_char(c.cp, c.bytes.data(), bytes, wide.data(), units));
    EXPECT_EQ(Hex(c.units), Hex(std::u16string_view(wide).substr(0, c.units.size())));
    EXPECT_EQ(u'#', wide[c.units.size()]);

    std::string narrow(16, '#');
    EXPECT_EQ(bytes, wide_char_to_multi_byte(c.cp, c.units.data(), units, narrow.data(), 0,
                                             nullptr));
    EXPECT_EQ(0, wide_char_to_multi_byte(c.cp, c.units.data(), units, narrow.data(), bytes - 1,
                                         nullptr));
    EXPECT_EQ(std::string(16, '#'), narrow);
    EXPECT_EQ(bytes, wide_char_to_multi_byte(c.cp, c.units.data(), units, narrow.data(), bytes,
                                             nullptr));
    EXPECT_EQ(Hex(c.bytes), Hex(std::string_view(narrow).substr(0, c.bytes.size())));
    EXPECT_EQ('#', narrow[c.bytes.size()]);
  }
}

TEST(CodePage, UsedDefaultIsSetInEveryCall) {
  int used_default = 7;
  char bytes[8];
  EXPECT_EQ(3, wide_char_to_multi_byte(kCodePageAnsi, u"a\u00E9b", 3, nullptr, 0, &used_default));
  EXPECT_EQ(1, used_default);
  EXPECT_EQ(2, wide_char_to_multi_byte(kCodePageAnsi, u"\uFFE5", 1, bytes, 8, &used_default));
  EXPECT_EQ(0, used_default);
  EXPECT_EQ(Hex("\x81\x8F"), Hex(std::string_view(bytes, 2)));
  EXPECT_EQ(3, wide_char_to_multi_byte(kCodePageAnsi, u"a\u00E9b", 3, bytes, 8, &used_default));
  EXPECT_EQ(1, used_default);
  EXPECT_EQ("a?b", std::string_view(bytes, 3));
}

// ---------------------------------------------------------------- cross-checks

// Where our code page and glibc's "CP932" part, and why.
struct Difference {
  char16_t unit;
  std::string_view ours;   // our bytes for the unit, and what they decode to
  std::string_view glibc;  // glibc's bytes for the unit ("" when it has none)
};
constexpr Difference kGlibcDifferences[] = {
    // Single bytes the Windows code page maps and glibc leaves undefined; here
    // they decode and encode both ways.
    {0x0080, "\x80", ""},
    {0xF8F0, "\xA0", ""},
    {0xF8F1, "\xFD", ""},
    {0xF8F2, "\xFE", ""},
    {0xF8F3, "\xFF", ""},
    // glibc's one-way best-fit mappings to look-alikes; without best fit they
    // have no form (a yen sign must not turn into a backslash).
    {0x00A2, "", "\x81\x91"},  // ¢ -> ￠
    {0x00A3, "", "\x81\x92"},  // £ -> ￡
    {0x00A5, "", "\x5C"},      // ¥ -> backslash
    {0x00AC, "", "\x81\xCA"},  // ¬ -> ￢
    {0x2014, "", "\x81\x5C"},  // em dash -> horizontal bar
    {0x2016, "", "\x81\x61"},  // ‖ -> ∥
    {0x203E, "", "\x7E"},      // overline -> tilde
    {0x2212, "", "\x81\x7C"},  // minus sign -> full-width hyphen-minus
    {0x301C, "", "\x81\x60"},  // wave dash -> full-width tilde
};

const Difference* FindDifference(char16_t unit) {
  for (const Difference& d : kGlibcDifferences) {
    if (d.unit == unit) return &d;
  }
  return nullptr;
}

const Difference* FindDifference(std::string_view bytes) {
  for (const Difference& d : kGlibcDifferences) {
    if (!d.ours.empty() && d.ours == bytes) return &d;
  }
  return nullptr;
}

class Cp932VersusIconv : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(decoder_.ok());
    ASSERT_TRUE(encoder_.ok());
  }
  // What a byte sequence of one or two bytes should decode to: glibc's result,
  // or for what glibc rejects, our documented substitutes.
  std::u16string Expected(std::string_view bytes) {
    if (const Difference* d = FindDifference(bytes)) return std::u16string(1, d->unit);
    int error = 0;
    if (const auto out = decoder_(bytes, &error)) return Utf16LeUnits(*out);
    if (bytes.size() == 1) {
      EXPECT_EQ(EINVAL, error) << "glibc rejects the single byte " << Hex(bytes);
      return u"\u30FB";  // a lead byte cut by the end
    }
    const auto trail = static_cast<unsigned char>(bytes[1]);
    if (IsTrailByte(trail)) return u"\u30FB";  // undefined pair
    return u"\u30FB" + Expected(bytes.substr(1));
  }

  Iconv decoder_{"UTF-16LE", "CP932"};
  Iconv encoder_{"CP932", "UTF-16LE"};
};

TEST_F(Cp932VersusIconv, EverySingleByteAndPairDecodes) {
  std::vector<unsigned> leads;
  for (unsigned b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    SCOPED_TRACE(Hex(one));
    EXPECT_EQ(Hex(Expected(one)), Hex(Decode(kCodePage932, one)));
    int error = 0;
    if (!decoder_(one, &error) && error == EINVAL) leads.push_back(b);
  }
  ASSERT_EQ(60u, leads.size());  // 81-9F and E0-FC
  int defined = 0;
  for (unsigned lead : leads) {
    for (unsigned trail = 0; trail < 256; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      SCOPED_TRACE(Hex(pair));
      EXPECT_EQ(Hex(Expected(pair)), Hex(Decode(kCodePage932, pair)));
      if (decoder_(pair)) ++defined;
    }
  }
  // JIS X 0208 (6,879), NEC row 13 (83), NEC-selected IBM extensions (374), IBM
  // extensions (388) and the user-defined area (10 rows of 188).
  EXPECT_EQ(6879 + 83 + 374 + 388 + 1880, defined);
}

TEST_F(Cp932VersusIconv, EveryUtf16UnitEncodes) {
  int mapped = 0;
  for (unsigned u = 0; u < 0x10000; ++u) {
    const std::u16string unit(1, static_cast<char16_t>(u));
    SCOPED_TRACE(Hex(unit));
    std::string expected;
    const Difference* d = FindDifference(static_cast<char16_t>(u));
    if (d != nullptr) {
      const std::string glibc = encoder_(Utf16LeBytes(unit)).value_or("");
      EXPECT_EQ(Hex(d->glibc), Hex(glibc)) << "the difference table is out of date";
      expected = d->ours;
    } else {
      expected = encoder_(Utf16LeBytes(unit)).value_or("");
    }
    const bool unmappable = expected.empty() && u != 0;
    if (unmappable) expected = "?";
    if (u == 0) expected.assign(1, '\0');
    int used_default = -1;
    EXPECT_EQ(Hex(expected), Hex(Encode(kCodePage932, unit, &used_default)));
    EXPECT_EQ(unmappable ? 1 : 0, used_default);
    if (!unmappable) ++mapped;
  }
  // Every character that decodes also encodes, and nothing else does: ASCII,
  // half-width katakana, the 5 other single bytes, and the pairs less the 398
  // second and third codes of the 396 characters that have several.
  EXPECT_EQ(128 + 63 + 5 + (6879 + 83 + 374 + 388 - 398) + 1880, mapped);
}

// A long text with every defined pair between runs of ASCII of every length,
// converted in one call both ways: the inner loops and fast paths keep their
// place across every kind of character.
TEST_F(Cp932VersusIconv, WholeTextAgrees) {
  std::string sjis;
  const std::string ascii = "The quick brown fox jumps over the lazy dog 0123456789";
  std::size_t run = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const auto out = decoder_(pair);
      if (!out || out->size() != 2) continue;
      sjis += pair;
      if (trail % 7 == 0) {
        sjis += ascii.substr(0, run % 20);
        ++run;
      }
      if (trail % 11 == 0) sjis += "\xB1\xDE";  // half-width katakana
    }
  }
  const auto wide_bytes = decoder_(sjis);
  ASSERT_TRUE(wide_bytes);
  const std::u16string wide = Utf16LeUnits(*wide_bytes);
  EXPECT_EQ(wide, Decode(kCodePage932, sjis));
  int used_default = -1;
  std::string back = Encode(kCodePage932, wide, &used_default);
  const auto glibc_back = encoder_(*wide_bytes);
  ASSERT_TRUE(glibc_back);
  EXPECT_EQ(*glibc_back, back);
  EXPECT_EQ(0, used_default);
}

TEST(Utf8VersusIconv, EveryScalarValueBothWays) {
  Iconv to_utf8("UTF-8", "UTF-32LE");
  Iconv to_utf16("UTF-16LE", "UTF-32LE");
  ASSERT_TRUE(to_utf8.ok());
  ASSERT_TRUE(to_utf16.ok());
  std::string utf32;
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    for (int shift = 0; shift < 32; shift += 8) utf32 += static_cast<char>(c >> shift & 0xFF);
  }
  const auto utf8 = to_utf8(utf32);
  const auto utf16_bytes = to_utf16(utf32);
  ASSERT_TRUE(utf8);
  ASSERT_TRUE(utf16_bytes);
  const std::u16string utf16 = Utf16LeUnits(*utf16_bytes);
  EXPECT_TRUE(Decode(kCodePageUtf8, *utf8) == utf16);
  EXPECT_TRUE(Encode(kCodePageUtf8, utf16) == *utf8);
}

// Text around each non-ASCII character at every offset from the 8-byte blocks
// of the ASCII fast paths, both code pages, both ways, against glibc.
TEST(CodePageVersusIconv, AsciiRunsOfEveryLength) {
  struct Peer {
    unsigned cp;
    const char* name;
    std::string_view character;
  };
  const Peer peers[] = {
      {kCodePage932, "CP932", "\x82\xA0"},
      {kCodePage932, "CP932", "\xB1"},
      {kCodePageUtf8, "UTF-8", "\xC3\xA9"},
      {kCodePageUtf8, "UTF-8", "\xE3\x81\x82"},
      {kCodePageUtf8, "UTF-8", "\xF0\x9F\x98\x80"},
  };
  for (const Peer& peer : peers) {
    Iconv decoder("UTF-16LE", peer.name);
    ASSERT_TRUE(decoder.ok());
    for (std::size_t before = 0; before < 20; ++before) {
      for (std::size_t after = 0; after < 20; ++after) {
        std::string text = std::string(before, 'x');
        text += peer.character;
        text += std::string(after, 'y');
        text += peer.character;
        SCOPED_TRACE(Hex(text));
        const auto wide_bytes = decoder(text);
        ASSERT_TRUE(wide_bytes);
        const std::u16string wide = Utf16LeUnits(*wide_bytes);
        EXPECT_EQ(Hex(wide), Hex(Decode(peer.cp, text)));
        EXPECT_EQ(Hex(text), Hex(Encode(peer.cp, wide)));
      }
    }
  }
}

}  // namespace
}  // namespace nokra::platform
