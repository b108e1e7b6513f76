// Kana, width and case conversion: mb_convert_kana's option letters in
// Shift_JIS, the direct _a and _w operations, the character-set names, letter
// case.
#include <nokra/encoding/system.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "encoding/kana_internal.h"
#include "support/support.h"

namespace nokra::common {
namespace {

using namespace std::string_view_literals;
using test::ByteString;
using test::Bytes;
using test::Hex;

struct KanaCase {
  const char* options;
  std::string_view in;
  std::string_view out;
};

// Shift_JIS, worked out by hand from the code chart.
// clang-format off
const KanaCase kShiftJisCases[] = {
    // Half-width kana to full width, marks joined or kept apart.
    {nullptr, "\xB6\xDE\xB7\xDE"sv, "\x83\x4B\x83\x4D"sv},                  // ｶﾞｷﾞ -> ガギ
    {"K", "\xB6\xDE\xB7\xDE"sv, "\x83\x4A\x81\x4A\x83\x4C\x81\x4A"sv},      // -> カ゛キ゛
    {"KV", "\xCA\xDF\xCA\xDE"sv, "\x83\x70\x83\x6F"sv},                     // ﾊﾟﾊﾞ -> パバ
    {"VK", "\xCA\xDF"sv, "\x83\x70"sv},                                     // V anywhere
    {"HV", "\xCA\xDF\xB6\xDE"sv, "\x82\xCF\x82\xAA"sv},                     // ﾊﾟｶﾞ -> ぱが
    {"H", "\xCA\xDF"sv, "\x82\xCD\x81\x4B"sv},                              // -> は゜
    {"KV", "\xB1\xDE\xB3\xDE"sv, "\x83\x41\x81\x4A\x83\x45\x81\x4A"sv},     // ｱﾞｳﾞ -> ア゛ウ゛
    {"KV", "\xB6\xDF"sv, "\x83\x4A\x81\x4B"sv},                             // ｶﾟ -> カ゜
    {"KV", "\xDE\xDF\xB0"sv, "\x81\x4A\x81\x4B\x81\x5B"sv},                 // ﾞﾟｰ -> ゛゜ー
    {"KV", "\xB6"sv, "\x83\x4A"sv},                                         // no mark follows
    {"K", "\xDC"sv, "\x83\x8F"sv},                                          // ﾜ -> ワ, not ヮ
    {"H", "\xDC\xA6\xDD"sv, "\x82\xED\x82\xF0\x82\xF1"sv},                  // ﾜｦﾝ -> わをん
    {"K", "\xA7\xAF\xAE"sv, "\x83\x40\x83\x62\x83\x87"sv},                  // ｧｯｮ -> ァッョ
    {"KV", "abc 1\xA1\xA5"sv, "abc 1\xA1\xA5"sv},                           // no row: copied
    // Full-width kana to half width and between the scripts.
    {"k", "\x83\x4B"sv, "\xB6\xDE"sv},                                      // ガ -> ｶﾞ
    {"h", "\x82\xCF"sv, "\xCA\xDF"sv},                                      // ぱ -> ﾊﾟ
    {"k", "\x83\x8E\x83\x62"sv, "\xDC\xAF"sv},                              // ヮッ -> ﾜｯ
    {"h", "\x82\xEC\x81\x5B\x81\x4A"sv, "\xDC\xB0\xDE"sv},                  // ゎー゛ -> ﾜｰﾞ
    {"k", "\x82\xA0\x81\x5B"sv, "\x82\xA0\xB0"sv},                          // あー -> あｰ
    {"c", "\x83\x41\x83\x4B\x81\x5B"sv, "\x82\xA0\x82\xAA\x81\x5B"sv},      // アガー -> あがー
    {"C", "\x82\xEC\x82\xF1"sv, "\x83\x8E\x83\x93"sv},                      // ゎん -> ヮン
    {"KVC", "\xB6\xDE\x82\xAA"sv, "\x83\x4B\x83\x4B"sv},                    // ｶﾞが -> ガガ
    // ヴ, ヵ and ヶ have no row in any direction.
    {"kc", "\x83\x94\x83\x95\x83\x96"sv, "\x83\x94\x83\x95\x83\x96"sv},
    {"KVH", "\xB3\xDE"sv, "\x83\x45\x81\x4A"sv},                            // ｳﾞ -> ウ゛
    // Punctuation and iteration marks have no row either.
    {"KH", "\xA1\xA2\xA3\xA4\xA5"sv, "\xA1\xA2\xA3\xA4\xA5"sv},                  // ｡｢｣､･
    {"kh", "\x81\x42\x81\x75\x81\x76\x81\x41\x81\x45"sv,
     "\x81\x42\x81\x75\x81\x76\x81\x41\x81\x45"sv},                              // 。「」、・
    {"cC", "\x81\x52\x81\x53\x81\x54\x81\x55"sv, "\x81\x52\x81\x53\x81\x54\x81\x55"sv},  // ヽヾゝゞ
    // Letters, digits, symbols and the space.
    {"a", "\x82\x60\x82\x61\x82\x83\x82\x50\x82\x51\x81\x49"sv, "ABc12!"sv},  // ＡＢｃ１２！
    {"a", "\x81\x60\x81\x66\x81\x68\x81\x8F"sv, "\x81\x60\x81\x66\x81\x68\x81\x8F"sv},  // ～’”￥
    {"a", "\x81\x7C\x81\x4F\x81\x97\x81\x5E"sv, "-^@/"sv},
    {"A", "a\"b'c\\d~e"sv, "\x82\x81\"\x82\x82'\x82\x83\\\x82\x84~\x82\x85"sv},
    {"A", "Zz09!-^}"sv, "\x82\x79\x82\x9A\x82\x4F\x82\x58\x81\x49\x81\x7C\x81\x4F\x81\x70"sv},
    {"r", "\x82\x60\x82\x9A\x82\x50\x81\x49"sv, "Az\x82\x50\x81\x49"sv},    // letters only
    {"n", "\x82\x60\x82\x4F\x82\x58"sv, "\x82\x60" "09"sv},                 // digits only
    {"R", "aZ0!"sv, "\x82\x81\x82\x79" "0!"sv},
    {"N", "a09"sv, "a\x82\x4F\x82\x58"sv},
    {"S", "a b  "sv, "a\x81\x40" "b\x81\x40\x81\x40"sv},
    {"s", "a\x81\x40" "b\x81\x40"sv, "a b "sv},
    // A trail byte in the ASCII range is never taken for a character.
    {"a", "\x83\x41\x83\x61"sv, "\x83\x41\x83\x61"sv},                      // アチ
    {"s", "\x82\x20"sv, "\x82\x20"sv},
    // Letters run in order and as often as they occur; others do nothing.
    {"RrR", "a"sv, "\x82\x81"sv},
    {"RrRr", "a"sv, "a"sv},
    {"kH", "\x83\x4B"sv, "\x82\xA9\x81\x4A"sv},                             // ガ -> ｶﾞ -> か゛
    {"kHV", "\x83\x4B"sv, "\x82\xAA"sv},                                    // ガ -> ｶﾞ -> が
    {"xyz09-", "\xB6\xDE" "a\x82\x60"sv, "\xB6\xDE" "a\x82\x60"sv},
    {"V", "\xB6\xDE"sv, "\xB6\xDE"sv},
    {"", "\xB6\xDE"sv, "\xB6\xDE"sv},
    {"KV", ""sv, ""sv},
    // Embedded NULs are ordinary bytes; a character cut by the end is kept.
    {"K", "\xB1\0\xB1"sv, "\x83\x41\0\x83\x41"sv},
    {"k", "\x83\x4B\x83"sv, "\xB6\xDE\x83"sv},
    {"KV", "\xB6\x82"sv, "\x83\x4A\x82"sv},
    {"A", "a\x82"sv, "\x82\x81\x82"sv},
};
// clang-format on

TEST(MbConvertKana, ShiftJisCases) {
  for (const KanaCase& c : kShiftJisCases) {
    SCOPED_TRACE(testing::Message()
                 << (c.options != nullptr ? c.options : "(null)") << " on " << Hex(c.in));
    EXPECT_EQ(Hex(c.out), Hex(System::mb_convert_kana(ByteString(c.in), c.options, nullptr)));
    EXPECT_EQ(Hex(c.out), Hex(System::mb_convert_kana(ByteString(c.in), c.options, "Shift_JIS")));
    EXPECT_EQ(Hex(c.out), Hex(System::mb_convert_kana(ByteString(c.in), c.options, "cp932")));
  }
}

// The same letters on UTF-8 text.
TEST(MbConvertKana, Utf8Cases) {
  struct Utf8Case {
    const char* options;
    std::u16string_view in;
    std::u16string_view out;
  };
  // clang-format off
  const Utf8Case cases[] = {
      {nullptr, u"ｶﾞｷﾞﾊﾟｱﾞ", u"ガギパア゛"},
      {"K", u"ｶﾞﾊﾟ", u"カ゛ハ゜"},
      {"HV", u"ﾊﾞﾜｧ", u"ばわぁ"},
      {"k", u"ガパーヮヴ", u"ｶﾞﾊﾟｰﾜヴ"},
      {"h", u"がぱゎ", u"ｶﾞﾊﾟﾜ"},
      {"c", u"ガヴヵヶ", u"がヴヵヶ"},
      {"C", u"ゎぱ", u"ヮパ"},
      {"a", u"ＡＢｃ１２！－￥～’”＼", u"ABc12!-￥～’”＼"},
      {"A", u"a\"b'c\\d~e-", u"ａ\"ｂ'ｃ\\ｄ~ｅ－"},
      {"S", u"a b", u"a\u3000b"},
      {"s", u"a\u3000b", u"a b"},
      {"KVC", u"ｶﾞが", u"ガガ"},
      {"", u"ｶﾞ", u"ｶﾞ"},
  };
  // clang-format on
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.options != nullptr ? c.options : "(null)") << " on " << test::Utf8(c.in));
    const C_String out =
        System::mb_convert_kana(C_String(test::Utf8(c.in).c_str()), c.options, "UTF-8");
    EXPECT_EQ(test::Utf8(c.out), Bytes(out));
  }
}

// Full-width and ASCII letters map onto each other in both directions.
TEST(MbConvertKana, EveryLetterBothWays) {
  for (char16_t c = u'A'; c <= u'z'; ++c) {
    if (c > u'Z' && c < u'a') continue;
    const char16_t full = static_cast<char16_t>(c + 0xFEE0);
    SCOPED_TRACE(testing::Message() << Hex(std::u16string(1, c)));
    EXPECT_EQ(Hex(std::u16string(1, full)),
              Hex(System::mb_htoz_alpha_w(C_WString(std::u16string(1, c).c_str()))));
    EXPECT_EQ(Hex(std::u16string(1, c)),
              Hex(System::mb_ztoh_alpha_w(C_WString(std::u16string(1, full).c_str()))));
    EXPECT_EQ(Hex(std::u16string(1, c)),
              Hex(System::mb_htoz_number_w(C_WString(std::u16string(1, c).c_str()))));
  }
  for (char16_t c = u'0'; c <= u'9'; ++c) {
    const char16_t full = static_cast<char16_t>(c + 0xFEE0);
    EXPECT_EQ(Hex(std::u16string(1, full)),
              Hex(System::mb_htoz_number_w(C_WString(std::u16string(1, c).c_str()))));
    EXPECT_EQ(Hex(std::u16string(1, c)),
              Hex(System::mb_ztoh_number_w(C_WString(std::u16string(1, full).c_str()))));
    EXPECT_EQ(Hex(std::u16string(1, full)),
              Hex(System::mb_ztoh_alpha_w(C_WString(std::u16string(1, full).c_str()))));
  }
}

// The direct operations: each _a form in Shift_JIS and each _w form in UTF-16.
TEST(KanaDirect, ShiftJisAndUtf16Forms) {
  struct DirectCase {
    const char* name;
    C_String (*a)(const C_String&);
    C_WString (*w)(const C_WString&);
    std::string_view sjis_in, sjis_out;
    std::u16string_view in, out;
  };
  // clang-format off
  const DirectCase cases[] = {
      {"ztoh_kanakana", System::mb_ztoh_kanakana_a, System::mb_ztoh_kanakana_w, "\x83\x4B\x82\xAA"sv,
       "\xB6\xDE\x82\xAA"sv, u"ガが", u"ｶﾞが"},
      {"ztoh_hirakana", System::mb_ztoh_hirakana_a, System::mb_ztoh_hirakana_w, "\x82\xCF\x83\x70"sv,
       "\xCA\xDF\x83\x70"sv, u"ぱパ", u"ﾊﾟパ"},
      {"ztoz_kanahira", System::mb_ztoz_kanahira_a, System::mb_ztoz_kanahira_w, "\x83\x94\x83\x41"sv,
       "\x83\x94\x82\xA0"sv, u"ヴア", u"ヴあ"},
      {"ztoz_hirakana", System::mb_ztoz_hirakana_a, System::mb_ztoz_hirakana_w, "\x82\xEC\x82\xA0"sv,
       "\x83\x8E\x83\x41"sv, u"ゎあ", u"ヮア"},
      {"htoz_space", System::mb_htoz_space_a, System::mb_htoz_space_w, " a "sv, "\x81\x40" "a\x81\x40"sv,
       u" a ", u"\u3000a\u3000"},
      {"ztoh_space", System::mb_ztoh_space_a, System::mb_ztoh_space_w, "\x81\x40" "a"sv, " a"sv,
       u"\u3000a", u" a"},
      {"htoz_alpha", System::mb_htoz_alpha_a, System::mb_htoz_alpha_w, "aZ1!"sv, "\x82\x81\x82\x79" "1!"sv,
       u"aZ1!", u"ａＺ1!"},
      {"ztoh_alpha", System::mb_ztoh_alpha_a, System::mb_ztoh_alpha_w,
       "\x82\x81\x82\x79\x82\x50\x81\x49"sv, "aZ\x82\x50\x81\x49"sv, u"ａＺ１！", u"aZ１！"},
      {"htoz_number", System::mb_htoz_number_a, System::mb_htoz_number_w, "a1"sv, "a\x82\x50"sv,
       u"a1", u"a１"},
      {"ztoh_number", System::mb_ztoh_number_a, System::mb_ztoh_number_w, "\x82\x81\x82\x50"sv,
       "\x82\x81" "1"sv, u"ａ１", u"ａ1"},
      {"htoz_alnumsymbol", System::mb_htoz_alnumsymbol_a, System::mb_htoz_alnumsymbol_w, "a1!~"sv,
       "\x82\x81\x82\x50\x81\x49~"sv, u"a1!~", u"ａ１！~"},
      {"ztoh_alnumsymbol", System::mb_ztoh_alnumsymbol_a, System::mb_ztoh_alnumsymbol_w,
       "\x82\x81\x82\x50\x81\x49\x81\x60"sv, "a1!\x81\x60"sv, u"ａ１！～", u"a1!～"},
      {"convert_upper", System::mb_convert_upper_a, System::mb_convert_upper_w,
       "ab\x82\x81\x82\x61\xB1"sv, "AB\x82\x81\x82\x61\xB1"sv, u"abａｂ", u"ABａｂ"},
      {"convert_lower", System::mb_convert_lower_a, System::mb_convert_lower_w,
       "AB\x82\x60\x83\x41"sv, "ab\x82\x60\x83\x41"sv, u"ABＡア", u"abＡア"},
  };
  // clang-format on
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.sjis_out), Hex(c.a(ByteString(c.sjis_in))));
    EXPECT_EQ(Hex(c.out), Hex(c.w(C_WString(std::u16string(c.in).c_str()))));
    EXPECT_EQ("", Hex(c.a(C_String())));
    EXPECT_EQ("", Hex(c.w(C_WString())));
  }
}

TEST(KanaDirect, ComposeFlag) {
  const C_String half("\xB6\xDE\xCA\xDF");  // ｶﾞﾊﾟ
  EXPECT_EQ(Hex("\x83\x4B\x83\x70"), Hex(System::mb_htoz_kanakana_a(half, 1)));
  EXPECT_EQ(Hex("\x83\x4A\x81\x4A\x83\x6E\x81\x4B"), Hex(System::mb_htoz_kanakana_a(half, 0)));
  EXPECT_EQ(Hex("\x82\xAA\x82\xCF"), Hex(System::mb_htoz_kanahira_a(half, 7)));
  EXPECT_EQ(Hex("\x82\xA9\x81\x4A\x82\xCD\x81\x4B"), Hex(System::mb_htoz_kanahira_a(half, 0)));
  const C_WString wide(u"ｶﾞﾊﾟｳﾞ");
  EXPECT_EQ(Hex(u"ガパウ゛"), Hex(System::mb_htoz_kanakana_w(wide, 1)));
  EXPECT_EQ(Hex(u"カ゛ハ゜ウ゛"), Hex(System::mb_htoz_kanakana_w(wide, 0)));
  EXPECT_EQ(Hex(u"がぱう゛"), Hex(System::mb_htoz_kanahira_w(wide, 1)));
  EXPECT_EQ(Hex(u"か゛は゜う゛"), Hex(System::mb_htoz_kanahira_w(wide, 0)));
}

// Every character set the round trip takes, and some it refuses.
TEST(MbConvertKana, CharacterSetNames) {
  struct NameCase {
    const char* charset;
    std::string_view in;
    std::string_view out;
  };
  // clang-format off
  const NameCase cases[] = {
      {"CP932", "\xB6\xDE"sv, "\x83\x4B"sv},
      {"EUC", "\x8E\xB6\x8E\xDE" "a"sv, "\xA5\xAC" "a"sv},                // ｶﾞa -> ガa (iconv EUC-JP)
      {"euc", "\xA4\xA2"sv, "\xA4\xA2"sv},                                // あ stays
      {"JIS", "\xB6\xDE"sv, "\x1B\x24\x42\x25\x2C\x1B\x28\x4A"sv},        // ガ framed by ESC $ B / ESC ( J
      {"UTF-8", "\xEF\xBD\xB6\xEF\xBE\x9E"sv, "\xE3\x82\xAC"sv},
      {"utf8", "\xEF\xBE\x8A\xEF\xBE\x9F"sv, "\xE3\x83\x91"sv},          // ﾊﾟ -> パ
      {"UTF-16", "\x76\xFF\x9E\xFF"sv, "\xAC\x30"sv},                     // U+FF76 U+FF9E -> U+30AC
      {"UTF-16", "\x76\xFF\x9E\xFF\x41"sv, "\xAC\x30"sv},                 // odd last byte dropped
      {"UTF-16LE", "\xB6\xDE"sv, ""sv},
      {"ISO-2022-JP", "\xB6\xDE"sv, ""sv},
      {"UTF-7", "abc"sv, ""sv},
      {"EUC-JP", "abc"sv, ""sv},
      {"", "abc"sv, ""sv},
  };
  // clang-format on
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.charset << " " << Hex(c.in));
    EXPECT_EQ(Hex(c.out), Hex(System::mb_convert_kana(ByteString(c.in), "KV", c.charset)));
  }
}

TEST(MbConvertCase, Modes) {
  struct CaseCase {
    int mode;
    std::string_view in;
    std::string_view out;
  };
  // clang-format off
  const CaseCase cases[] = {
      {2, "hello wORLD"sv, "Hello World"sv},
      {0, "hello wORLD"sv, "HELLO WORLD"sv},
      {1, "hello wORLD"sv, "hello world"sv},
      {-1, "hello wORLD"sv, "Hello World"sv},
      {7, "it's 2nd-RATE x"sv, "It'S 2Nd-Rate X"sv},
      // Full-width letters never change; a double-byte character or a
      // half-width kana starts a new word.
      {0, "\x82\x81\x82\x60"sv, "\x82\x81\x82\x60"sv},
      {1, "\x82\x81\x82\x60"sv, "\x82\x81\x82\x60"sv},
      {2, "\x82\x81\x82\x60"sv, "\x82\x81\x82\x60"sv},
      {2, "aB\x82\xA0" "cD\xB1" "eF"sv, "Ab\x82\xA0" "Cd\xB1" "Ef"sv},
      // Trail bytes that look like letters belong to their character.
      {1, "\x83\x41\x83\x5A"sv, "\x83\x41\x83\x5A"sv},
      {0, "\x83\x61\x83\x7A"sv, "\x83\x61\x83\x7A"sv},
      {2, "\x83\x61\x83\x7A" "ab"sv, "\x83\x61\x83\x7A" "Ab"sv},
      {0, "a\0b"sv, "A\0B"sv},
      {0, "ab\x83"sv, "AB\x83"sv},
      {2, ""sv, ""sv},
  };
  // clang-format on
  for (const CaseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " on " << Hex(c.in));
    EXPECT_EQ(Hex(c.out), Hex(System::mb_convert_case(ByteString(c.in), c.mode, nullptr)));
  }
}

TEST(MbConvertCase, CharacterSetNames) {
  struct NameCase {
    const char* charset;
    std::string_view in;
    std::string_view out;
  };
  // clang-format off
  const NameCase cases[] = {
      {"CP932", "ab\x82\x81"sv, "Ab\x82\x81"sv},
      {"EUC", "\xA4\xA2" "ab"sv, "\xA4\xA2" "Ab"sv},
      {"JIS", "ab\r\ncd"sv, "Ab\nCd"sv},                       // CR dropped on the way back
      {"UTF-8", "\xEF\xBD\x81" "ab"sv, "\xEF\xBD\x81" "Ab"sv},  // ａab
      {"UTF-16", "a\0b\0"sv, "A\0b\0"sv},
      {"UTF-16LE", "ab"sv, ""sv},
      {"UTF-32", "ab"sv, ""sv},
  };
  // clang-format on
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(Hex(c.out), Hex(System::mb_convert_case(ByteString(c.in), 2, c.charset)));
  }
}

// The UTF-8 direct forms use the same tables as mb_convert_kana on UTF-8, and
// repeated calls give the same results.
TEST(KanaDirect, Utf8RepeatsAreStable) {
  const C_WString text(u"ｶﾞﾊﾟアあＡ１ ");
  const C_WString first = System::mb_htoz_kanakana_w(text, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hex(first), Hex(System::mb_htoz_kanakana_w(text, 1)));
  EXPECT_EQ(Hex(u"ガパアあＡ１ "), Hex(first));
}

}  // namespace
}  // namespace nokra::common
