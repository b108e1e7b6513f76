// The string conversions' fast paths: ASCII runs ending at every offset of the
// vector blocks, characters straddling block ends, ill-formed UTF-8 that needs
// more room than the first estimate, results held in storage of the right size,
// and the legacy conversions' special bytes between ASCII runs.
#include <gtest/gtest.h>
#include <nokra/encoding/system.h>

#include <string>
#include <type_traits>

#include "encoding/jis_internal.h"
#include "strings/string_access_internal.h"
#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra::test {
namespace {

using common::System;

int CapacityOf(C_String& s) { return detail::StringAccess::storage(s).capacity; }
int CapacityOf(C_WString& s) { return detail::StringAccess::storage(s).capacity; }
bool IsInline(C_String& s) { return detail::StringAccess::storage(s).heap == nullptr; }
bool IsInline(C_WString& s) { return detail::StringAccess::storage(s).heap == nullptr; }

// Every public conversion, on ASCII runs of 0 to 67 bytes before a character
// (so runs end at every offset of one, two and four 16-byte blocks) and runs
// around the block size after it, against glibc iconv.
TEST(ConversionPaths, AsciiRunsAroundEveryBlockOffset) {
  struct Case {
    const char* utf8;
    const char* sjis;  // null: no CP932 form, each UTF-16 unit becomes '?'
  };
  const Case cases[] = {
      {"\xE3\x81\x82", "\x82\xA0"},   // three bytes, a pair
      {"\xEF\xBD\xB1", "\xB1"},       // half-width katakana: three bytes, one byte
      {"\xCE\xA9", "\x83\xB6"},       // Greek: two bytes, a pair
      {"\xC3\xA9", nullptr},          // two bytes, no form
      {"\xF0\x9F\x98\x80", nullptr},  // four bytes, a surrogate pair
  };
  const Iconv to_utf16("UTF-16LE", "UTF-8");
  ASSERT_TRUE(to_utf16.ok());
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 68; ++before) {
      for (std::size_t after : {0, 1, 15, 16, 17, 31, 33}) {
        std::string utf8 = std::string(before, 'x') + c.utf8 + std::string(after, 'y') + c.utf8;
        utf8 += c.utf8;
        SCOPED_TRACE(Hex(utf8));
        const std::u16string units = Utf16LeUnits(*to_utf16(utf8));
        const C_WString wide = System::_utf8_to_utf16(utf8.data(), static_cast<int>(utf8.size()));
        ASSERT_EQ(Hex(units), Hex(wide));
        ASSERT_EQ(Hex(utf8), Hex(System::utf16_to_utf8(wide)));
        std::string sjis;
        for (const char ch : utf8) {
          if (ch == 'x' || ch == 'y') {
            sjis += ch;
          } else if (c.sjis == nullptr) {
            // One '?' for the character, when its first byte passes.
            if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) sjis += "?";
          } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {
            sjis += c.sjis;
          }
        }
        int used_default = -1;
        ASSERT_EQ(Hex(sjis), Hex(System::utf8_to_sjis(C_String(utf8.c_str()), &used_default)));
        EXPECT_EQ(c.sjis == nullptr ? 1 : 0, used_default);
        ASSERT_EQ(Hex(sjis), Hex(System::utf16_to_sjis(wide)));
        ASSERT_EQ(Hex(sjis), Hex(wide.ToString()));
        if (c.sjis != nullptr) {
          ASSERT_EQ(Hex(utf8), Hex(System::sjis_to_utf8(C_String(sjis.c_str()))));
          ASSERT_EQ(Hex(units), Hex(System::sjis_to_utf16(C_String(sjis.c_str()))));
          ASSERT_EQ(Hex(units), Hex(C_WString(sjis.c_str())));
        }
      }
    }
  }
}

// Runs of kanji (three bytes in UTF-8) broken by another character at every
// position of the eight-character vector blocks, both ways and into Shift_JIS.
TEST(ConversionPaths, ThreeByteRunsBrokenAtEveryPosition) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
    std::string sjis;
  };
  const Case cases[] = {
      {"a", u"a", "a"},
      {"\xC3\xA9", u"\x00E9", "?"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", "?"},
      {"\xEF\xBD\xB1", u"\xFF71", "\xB1"},
      {"\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD", "???"},  // overlong
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD", "???"},  // an encoded surrogate
      {"\xE6\xBC", u"\xFFFD", "?"},                    // cut short
  };
  const std::string kanji = "\xE6\xBC\xA2";  // 漢: 6F22, 8A BF
  const auto repeat = [](const auto& unit, std::size_t k) {
    std::remove_cvref_t<decltype(unit)> out;
    for (std::size_t i = 0; i < k; ++i) out += unit;
    return out;
  };
  for (const Case& c : cases) {
    for (std::size_t before = 0; before < 34; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9, 30}) {
        const std::string utf8 = repeat(kanji, before) + c.utf8 + repeat(kanji, after) + "z";
        SCOPED_TRACE(Hex(utf8));
        const std::u16string utf16 = repeat(std::u16string(u"\x6F22"), before) + c.utf16 +
                                     repeat(std::u16string(u"\x6F22"), after) + u"z";
        const std::string sjis = repeat(std::string("\x8A\xBF"), before) + c.sjis +
                                 repeat(std::string("\x8A\xBF"), after) + "z";
        const C_WString wide = System::utf8_to_utf16(C_String(utf8.c_str()));
        ASSERT_EQ(Hex(utf16), Hex(wide));
        ASSERT_EQ(Hex(sjis), Hex(System::utf8_to_sjis(C_String(utf8.c_str()))));
        ASSERT_EQ(Hex(sjis), Hex(System::utf16_to_sjis(wide)));
        if (c.utf16.find(u'\xFFFD') == std::u16string::npos) {
          ASSERT_EQ(Hex(utf8), Hex(System::utf16_to_utf8(wide)));
        }
      }
    }
  }
  // A lone surrogate inside a run of units: U+FFFD in UTF-8.
  for (std::size_t before = 0; before < 20; ++before) {
    const std::u16string units = repeat(std::u16string(u"\x6F22"), before) + u"\xD800" +
                                 repeat(std::u16string(u"\x6F22"), 9);
    const std::string utf8 = repeat(kanji, before) + "\xEF\xBF\xBD" + repeat(kanji, 9);
    EXPECT_EQ(Hex(utf8), Hex(System::_utf16_to_utf8(units.data(), static_cast<int>(units.size()))));
  }
}

// Ill-formed UTF-8 gives more output than its byte classes promise (a lone
// continuation byte gives one U+FFFD); the result grows from wherever it is.
TEST(ConversionPaths, IllFormedUtf8NeedsMoreThanTheEstimate) {
  for (std::size_t leads : {0, 1, 31, 40}) {
    for (std::size_t strays : {1, 3, 30, 31, 32, 100, 5000}) {
      // Stray continuation bytes, then lead bytes E3 that nothing continues.
      const std::string utf8 =
          "a" + std::string(strays, '\x80') + std::string(leads, '\xE3') + "\xE3\x81\x82z";
      SCOPED_TRACE(testing::Message() << strays << " strays, " << leads << " lead bytes");
      const std::u16string units = u"a" + std::u16string(strays + leads, u'\xFFFD') + u"\x3042z";
      EXPECT_EQ(Hex(units), Hex(System::utf8_to_utf16(C_String(utf8.c_str()))));
      const std::string sjis = "a" + std::string(strays + leads, '?') + "\x82\xA0z";
      int used_default = 0;
      EXPECT_EQ(Hex(sjis), Hex(System::utf8_to_sjis(C_String(utf8.c_str()), &used_default)));
      EXPECT_EQ(1, used_default);
    }
  }
  // A sequence cut by the end of the text, and cut at a NUL inside it.
  EXPECT_EQ("0061 FFFD", Hex(System::_utf8_to_utf16("a\xE3\x81", 3)));
  EXPECT_EQ("0061 FFFD", Hex(System::_utf8_to_utf16("a\xE3\x81\0\x82", 5)));
}

// Results live in the string's inline text when they fit and otherwise in one
// heap buffer of their exact size, also where the first estimate was too large
// (half-width katakana are three bytes in UTF-8 but one in CP932) or too small.
TEST(ConversionPaths, ResultsAreInlineOrExactlySized) {
  std::string kana;
  for (int i = 0; i < 31; ++i) kana += "\xEF\xBD\xB1";
  C_String short_result = System::utf8_to_sjis(C_String(kana.c_str()));
  EXPECT_EQ(31, short_result.Length());
  EXPECT_TRUE(IsInline(short_result));

  for (int i = 0; i < 20000; ++i) kana += "\xEF\xBD\xB1";
  C_String trimmed = System::utf8_to_sjis(C_String(kana.c_str()));
  EXPECT_EQ(20031, trimmed.Length());
  EXPECT_EQ(trimmed.Length() + 1, CapacityOf(trimmed));

  std::string kanji;
  for (int i = 0; i < 1000; ++i) kanji += "\xE6\xBC\xA2";
  C_WString wide = System::utf8_to_utf16(C_String(kanji.c_str()));
  EXPECT_EQ(1000, wide.Length());
  EXPECT_EQ(1001, CapacityOf(wide));
  C_String back = System::utf16_to_utf8(wide);
  EXPECT_EQ(3000, back.Length());
  EXPECT_EQ(3001, CapacityOf(back));
  C_String sjis = wide.ToString();
  EXPECT_EQ(2000, sjis.Length());
  EXPECT_EQ(2001, CapacityOf(sjis));

  C_WString grown = System::utf8_to_utf16(C_String(std::string(3000, '\xBF').c_str()));
  EXPECT_EQ(3000, grown.Length());
  EXPECT_EQ(3001, CapacityOf(grown));

  C_WString short_wide = C_WString("\x82\xA0\x82\xA2");
  EXPECT_EQ(u"\x3042\x3044", Units(short_wide));
  EXPECT_TRUE(IsInline(short_wide));
}

// The legacy conversions copy ASCII runs whole; their special bytes (CR, LF,
// ESC, lead bytes) at every offset of a block still take effect.
TEST(ConversionPaths, LegacyConversionsAroundEveryBlockOffset) {
  const std::string esc_in = "\x1B$B";
  const std::string esc_out = "\x1B(J";
  for (std::size_t before = 0; before < 40; ++before) {
    for (std::size_t after : {0, 15, 16, 17}) {
      const std::string x(before, 'x');
      const std::string y(after, 'y');
      SCOPED_TRACE(testing::Message() << before << " before, " << after << " after");
      // 漢 is 8A BF in Shift_JIS, 34 41 in JIS and B4 C1 in EUC-JP; ｱ is B1.
      const std::string sjis = x + "\r\n\x8A\xBF" + y + "\r\xB1" + y;
      EXPECT_EQ(Hex(x + "\n" + esc_in + "4A" + esc_out + y + "\xB1" + y),
                Hex(System::sjis_to_jis(C_String(sjis.c_str()), 0)));
      EXPECT_EQ(Hex(x + "\r\n" + esc_in + "4A" + esc_out + y + "\r\xB1" + y),
                Hex(System::sjis_to_jis(C_String(sjis.c_str()), 1)));
      EXPECT_EQ(Hex(x + "\r\n\xB4\xC1" + y + "\r\x8E\xB1" + y),
                Hex(System::sjis_to_euc(C_String(sjis.c_str()))));
      EXPECT_EQ(
          Hex(sjis),
          Hex(System::euc_to_sjis(C_String((x + "\r\n\xB4\xC1" + y + "\r\x8E\xB1" + y).c_str()))));
      const std::string jis = x + "\n" + esc_in + "4A" + "\x1B(B" + y + "\r\n" + y + "\n";
      EXPECT_EQ(Hex(x + "\r\n\x8A\xBF" + y + "\r\n" + y + "\r\n"),
                Hex(System::jis_to_sjis(C_String(jis.c_str()))));
    }
  }
}

// The string conversions' pair arithmetic agrees with the character form for
// every pair of the grid (broken pairs are the case tables' matter).
TEST(ConversionPaths, EveryPairAgreesWithTheCharacterForm) {
  for (unsigned first = 0x21; first <= 0x7E; ++first) {
    for (unsigned second = 0x21; second <= 0x7E; ++second) {
      const int code = System::jis_to_sjis_char(static_cast<int>(first), static_cast<int>(second));
      std::string expected{static_cast<char>(code >> 8), static_cast<char>(code)};
      expected = expected.substr(0, expected.find('\0'));
      const std::string euc{static_cast<char>(first | 0x80), static_cast<char>(second ^ 0x80)};
      const std::string jis =
          "\x1B$B" + std::string{static_cast<char>(first), static_cast<char>(second)};
      ASSERT_EQ(Hex(expected), Hex(System::euc_to_sjis(ByteString(euc)))) << first << " " << second;
      ASSERT_EQ(Hex(expected), Hex(System::jis_to_sjis(ByteString(jis)))) << first << " " << second;
    }
  }
}

// Runs of double-byte characters of every length up to three vector blocks,
// broken by other text, from EUC-JP and ISO-2022-JP.
TEST(ConversionPaths, LegacyPairRunsOfEveryLength) {
  // Rows odd and even, cells on both sides of the trail-byte gap at 0x7F.
  const auto pair = [](std::size_t k) {
    return std::pair<unsigned, unsigned>(0x21 + (k * 7) % 0x5E, 0x21 + (k * 13) % 0x5E);
  };
  for (std::size_t before = 0; before < 50; ++before) {
    for (std::size_t after : {0, 1, 8, 9}) {
      std::string euc, jis = "\x1B$B", sjis;
      const auto add = [&](std::size_t count, std::size_t seed) {
        for (std::size_t k = 0; k < count; ++k) {
          const auto [j1, j2] = pair(seed + k);
          euc += {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
          jis += {static_cast<char>(j1), static_cast<char>(j2)};
          const int code = System::jis_to_sjis_char(static_cast<int>(j1), static_cast<int>(j2));
          sjis += {static_cast<char>(code >> 8), static_cast<char>(code)};
        }
      };
      add(before, 0);
      euc += "a\x8E\xB1";
      jis += "\x1B(Ba\x1B$B";
      const std::string sjis_euc = sjis + "a\xB1";
      const std::string sjis_jis = sjis + "a";
      sjis.clear();
      add(after, before);
      SCOPED_TRACE(testing::Message() << before << " before, " << after << " after");
      EXPECT_EQ(Hex(sjis_euc + sjis), Hex(System::euc_to_sjis(ByteString(euc))));
      EXPECT_EQ(Hex(sjis_jis + sjis), Hex(System::jis_to_sjis(ByteString(jis))));
    }
  }
}

// EUC-JP and ISO-2022-JP results are sized from a count of special bytes that
// only well-formed text bears out; other text gives the same result as the
// walkers write into a buffer of their bound.
TEST(ConversionPaths, LegacyTextThatBeliesTheQuickCount) {
  const auto walked = [](std::size_t (*walk)(const unsigned char*, std::size_t, unsigned char*),
                         std::size_t bound, const std::string& in) {
    std::string out(bound, '\0');
    out.resize(walk(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                    reinterpret_cast<unsigned char*>(out.data())));
    return out.substr(0, out.find('\0'));
  };
  const std::string euc_cases[] = {
      "\xB4\x8E",              // single shift as a trail byte
      "abc\x8E",               // single shift cut by the end
      "\x8E\x8E\x8E\x8E\x8E",  // single shifts shifting single shifts
  };
  const std::string jis_cases[] = {
      "\x1B\x1B\x1B\x1B\x1B\x1B",  // escapes that are none
      "\x1B$B4\x1B(B",             // an escape swallowed as a trail byte
      "\x1B$B4\n\n\n",             // line ends swallowed and grown
      "ab\x1B",                    // an escape cut by the end
      "\x1B$Bab\x1B(J\r\n\x1B(Q",  // an unknown escape after well-formed text
  };
  // Repeated, the count falls short by more than the walk's spare room.
  const auto twelve = [](const std::string& c) {
    std::string out;
    for (int i = 0; i < 12; ++i) out += c;
    return out;
  };
  for (std::size_t pad : {0, 1, 20}) {
    const std::string ascii(pad, 'x');
    for (const std::string& one : euc_cases) {
      const std::string c = pad == 20 ? twelve(one) : one;
      const std::string in = ascii + c + ascii;
      SCOPED_TRACE(Hex(in));
      EXPECT_EQ(Hex(walked(detail::euc_to_sjis_bytes, detail::euc_to_sjis_bound(in.size()), in)),
                Hex(System::euc_to_sjis(ByteString(in))));
    }
    for (const std::string& one : jis_cases) {
      const std::string c = pad == 20 ? twelve(one) : one;
      const std::string in = ascii + c + ascii;
      SCOPED_TRACE(Hex(in));
      EXPECT_EQ(Hex(walked(detail::jis_to_sjis_bytes, detail::jis_to_sjis_bound(in.size()), in)),
                Hex(System::jis_to_sjis(ByteString(in))));
    }
  }
}

}  // namespace
}  // namespace nokra::test

namespace nokra::test {
namespace {

// Shift_JIS runs of double-byte characters, eight at a time on the fast path,
// broken at every position by what lies outside the grid or is broken.
TEST(ConversionPaths, ShiftJisRunsBrokenAtEveryPosition) {
  struct Breaker {
    const char* sjis;
    const char* euc;
  };
  const Breaker breakers[] = {
      {"\xF0\x40", "?"},         // user-defined
      {"\xFA\x5C", "\xF9\xA1"},  // IBM extension: its NEC-selected equivalent
      {"\x81\x0A", "?\n"},       // a lead byte before a LF
      {"\xB1", "\x8E\xB1"},      // half-width katakana
      {"\x81\x7F", "?\x7F"},     // 7F is no trail byte
      {"\xEF\xFC", "\xFE\xFE"},  // the grid's last code
  };
  const std::string kanji = "\x8A\xBF";  // 漢: EUC-JP B4 C1
  for (const Breaker& b : breakers) {
    for (std::size_t before = 0; before < 20; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        std::string sjis, euc;
        for (std::size_t k = 0; k < before; ++k) sjis += kanji, euc += "\xB4\xC1";
        sjis += b.sjis;
        euc += b.euc;
        for (std::size_t k = 0; k < after; ++k) sjis += kanji, euc += "\xB4\xC1";
        SCOPED_TRACE(Hex(sjis));
        ASSERT_EQ(Hex(euc), Hex(System::sjis_to_euc(ByteString(sjis))));
      }
    }
  }
}

}  // namespace
}  // namespace nokra::test
