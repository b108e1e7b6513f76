// Shift_JIS <-> ISO-2022-JP and EUC-JP: byte classes, the JIS arithmetic and the
// string conversions, checked by hand-worked bytes and against glibc iconv.
#include <gtest/gtest.h>
#include <nokra/encoding/system.h>

#include <optional>
#include <string>
#include <vector>

#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra::test {
namespace {

using common::System;

// ---------------------------------------------------------------- byte classes

struct ByteRange {
  int low;
  int high;
};
// One classifier and the inclusive byte ranges it must accept; every byte outside them must be
// rejected.
struct ClassCase {
  const char* name;
  int (*classify)(unsigned char);
  std::vector<ByteRange> ranges;
};

// Compares each classifier with its ranges over all 256 byte values. Inside a range the result
// must be exactly 1, elsewhere exactly 0, so any other non-zero return fails.
TEST(ByteClasses, EveryByteOfEveryClass) {
  const ClassCase cases[] = {
      {"is_sjis_kanji", System::is_sjis_kanji, {{0x81, 0x9F}, {0xE0, 0xFC}}},
      {"is_sjis_kanji2", System::is_sjis_kanji2, {{0x40, 0x7E}, {0x80, 0xFC}}},
      {"is_sjis_kana", System::is_sjis_kana, {{0xA1, 0xDF}}},
      {"is_euc_kana", System::is_euc_kana, {{0x8E, 0x8E}}},
      {"is_euc_kanji", System::is_euc_kanji, {{0xA1, 0xFE}}},
      {"is_jis_kanji", System::is_jis_kanji, {{0x21, 0x7E}}},
  };
  for (const ClassCase& c : cases) {
    for (int b = 0; b < 256; ++b) {
      int expected = 0;
      // OR over the ranges, because the lead-byte class has two separate spans.
      for (const ByteRange& r : c.ranges) expected |= (b >= r.low && b <= r.high) ? 1 : 0;
      ASSERT_EQ(expected, c.classify(static_cast<unsigned char>(b))) << c.name << " of " << b;
    }
  }
}

// ---------------------------------------------------------------- one character

TEST(JisSjisChar, HandWorkedCodes) {
  const struct {
    int jis;
    int sjis;
  } cases[] = {
      {0x2422, 0x82A0},  // あ
      {0x2121, 0x8140},  // ideographic space: first cell of the first row
      {0x2160, 0x8180},  // odd row: the trail byte skips 0x7F
      {0x2221, 0x819F},  // even row
      {0x3021, 0x889F},  // 亜
      {0x5E7E, 0x9FFC},  // last code with a lead byte below 0xA0
      {0x5F21, 0xE040},  // first code with a lead byte from 0xE0
      {0x7426, 0xEAA4},  // 熙, the last JIS X 0208 kanji
      {0x7E7E, 0xEFFC},  // the last code of the 94 x 94 space
  };
  for (const auto& c : cases) {
    // The JIS code is split into its two bytes, e.g. 0x2422 gives 0x24 and 0x22, and each case is
    // checked in both directions.
    EXPECT_EQ(c.sjis, System::jis_to_sjis_char(c.jis >> 8, c.jis & 0xFF)) << std::hex << c.jis;
    EXPECT_EQ(c.jis, System::sjis_to_jis_char(c.sjis >> 8, c.sjis & 0xFF)) << std::hex << c.sjis;
  }
  // Only the low 8 bits of the Shift_JIS bytes count.
  EXPECT_EQ(0x2422, System::sjis_to_jis_char(0x182, -0x60));
}

// Every code of the 94 x 94 space must map to a Shift_JIS lead byte and trail byte of the right
// classes, then map back to itself, including codes no character uses.
TEST(JisSjisChar, RoundTripOfTheWholeCodeSpace) {
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      const int sjis = System::jis_to_sjis_char(j1, j2);
      ASSERT_EQ(1, System::is_sjis_kanji(static_cast<unsigned char>(sjis >> 8))) << j1 << "," << j2;
      ASSERT_EQ(1, System::is_sjis_kanji2(static_cast<unsigned char>(sjis))) << j1 << "," << j2;
      // j1 << 8 | j2 rebuilds the code in the form sjis_to_jis_char returns.
      ASSERT_EQ(j1 << 8 | j2, System::sjis_to_jis_char(sjis >> 8, sjis & 0xFF));
    }
  }
}

// ---------------------------------------------------------------- string cases

struct ConversionCase {
  std::string in;
  std::string out;
  const char* what;
};

// Wraps each input with ByteString, runs one converter, and labels any failure with the case's
// description and its input bytes.
void RunCases(const std::vector<ConversionCase>& cases, C_String (*convert)(const C_String&)) {
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ": " << Hex(c.in));
    EXPECT_EQ(Hex(c.out), Hex(convert(ByteString(c.in))));
  }
}

// The second argument selects carriage-return handling: 0 drops every CR (case "carriage returns
// dropped"), 1 keeps it.
C_String SjisToJisDropCr(const C_String& text) { return System::sjis_to_jis(text, 0); }
C_String SjisToJisKeepCr(const C_String& text) { return System::sjis_to_jis(text, 1); }

// The escape sjis_to_jis writes before each double-byte run. kOut is the one it writes after the
// run; jis_to_sjis also accepts ESC $ @ and ESC ( B.
const std::string kIn = "\x1B$B";   // ESC $ B
const std::string kOut = "\x1B(J";  // ESC ( J

TEST(SjisToJis, Cases) {
  // A run of double-byte characters gets one pair of escapes, closed at the end of the text, and
  // half-width katakana stay raw. A lead byte without a usable trail becomes '?', and the
  // following byte (LF, control byte, space) is then read again. Conversion stops at the first
  // NUL, which is why that input is built with an explicit length of 6. Bytes with no form also
  // become '?'.
  RunCases(
      {
          {"", "", "empty"},
          {"abc", "abc", "ASCII"},
          {"\x82\xA0", kIn + "\x24\x22" + kOut, "one character, closed at the end of the text"},
          {"\x82\xA0\x82\xA2", kIn + "\x24\x22\x24\x24" + kOut, "one run, one pair of escapes"},
          {"a\x82\xA0"
           "b\x88\x9F",
           "a" + kIn + "\x24\x22" + kOut + "b" + kIn + "\x30\x21" + kOut, "two runs"},
          {"\xB1\xB2", "\xB1\xB2", "half-width katakana stay raw"},
          {"\x82\xA0\xB1", kIn + "\x24\x22" + kOut + "\xB1", "katakana after a run"},
          {"a\r\nb\r", "a\nb", "carriage returns dropped"},
          {"\x82", "?", "lone lead byte"},
          {"a\x82\xA0\x82", "a" + kIn + "\x24\x22" + kOut + "?", "lead byte cut at the end"},
          {std::string("\x82\xA0\x82\0\x82\xA0", 6), kIn + "\x24\x22" + kOut + "?",
           "stops at the first NUL"},
          {"a\x81\x0A"
           "b",
           "a?\nb", "a lead byte before a LF: '?', the LF read again"},
          {"a\x81\x1F"
           "b",
           "a?\x1F"
           "b",
           "a lead byte before a control byte"},
          {"\x82\xA0\x81 ", kIn + "\x24\x22" + kOut + "? ", "broken pair after a run"},
          {"\xFA\x5C\xFB\xFC\xFA\x40", kIn + "\x79\x21\x7C\x62\x7C\x71" + kOut,
           "IBM extensions as their NEC-selected equivalents"},
          {"\xFA\x5B", kIn + "\x22\x68" + kOut, "an IBM extension with a JIS X 0208 code"},
          {"\xF0\x40\xF9\xFC"
           "a",
           "??a", "user-defined codes"},
          {"\xFC\x4C"
           "a",
           "?a", "an undefined IBM code"},
          {"\x80\xA0\xFD", "???", "single bytes without a form"},
      },
      SjisToJisDropCr);
  // With CRs kept, a CR LF right after a run comes out after the closing escape.
  RunCases({{"a\r\nb", "a\r\nb", "carriage returns kept"},
            {"\x82\xA0\r\n", kIn + "\x24\x22" + kOut + "\r\n", "after a run"}},
           SjisToJisKeepCr);
}

// Both openers and both closers are recognised and dropped. A run left open or containing a space
// or an 8-bit byte still converts, and each lone LF gains a CR.
TEST(JisToSjis, Cases) {
  // Other escapes, whole or cut, are copied through. A pair cut by the end of the text or by a LF
  // gives '?'; in "a LF inside a pair ends it" the run continues after the CR LF.
  RunCases(
      {
          {"", "", "empty"},
          {"abc", "abc", "ASCII"},
          {kIn + "\x24\x22" + kOut, "\x82\xA0", "ESC $ B ... ESC ( J"},
          {"\x1B$@\x24\x22\x1B(B"
           "a",
           "\x82\xA0"
           "a",
           "ESC $ @ ... ESC ( B"},
          {kIn + "\x24\x22\x24\x24", "\x82\xA0\x82\xA2", "run left open at the end"},
          {kIn + "\x24\x22 \x24\x24" + kOut, "\x82\xA0 \x82\xA2", "a space inside a run"},
          {kIn + "\x24\x22\xB1" + kOut, "\x82\xA0\xB1", "an 8-bit byte inside a run"},
          {"\n", "\r\n", "LF at the very start"},
          {"a\nb\r\nc\n", "a\r\nb\r\nc\r\n", "lone LF gets its CR, CR LF stays"},
          {kIn + "\x24\x22\n" + kOut, "\x82\xA0\r\n", "LF inside a run"},
          {"\x1B(I1\x1B(B", "\x1B(I1", "ESC ( I is copied"},
          {"\x1B$(D\x24\x22", "\x1B$(D\x24\x22", "ESC $ ( D is copied"},
          {"a\x1B", "a\x1B", "ESC at the end"},
          {"a\x1B$", "a\x1B$", "ESC cut inside its sequence"},
          {kIn + "\x24", "?", "double-byte-mode byte cut at the end"},
          {kIn + "\x24\x22\x24", "\x82\xA0?", "second character cut"},
          {kIn + "\x24\n\x24\x22" + kOut, "?\r\n\x82\xA0", "a LF inside a pair ends it"},
          {kIn + "\x24\x22\x80\xE0", "\x82\xA0??", "8-bit bytes that are no katakana"},
          {std::string("\x1B$B\x24\x22\0\x24\x22", 8), "\x82\xA0", "stops at the first NUL"},
      },
      System::jis_to_sjis);
}

// 0x8E introduces one half-width katakana byte and 0x8F a JIS X 0212 code. Such a code is kept
// only where CP932 has an equivalent; anything cut or broken gives '?'. A byte that fails as a
// trail, such as a LF, is output on its own.
TEST(EucToSjis, Cases) {
  RunCases(
      {
          {"", "", "empty"},
          {"abc", "abc", "ASCII"},
          {"\xA4\xA2", "\x82\xA0", "hiragana"},
          {"\xB0\xA1\xF4\xA6", "\x88\x9F\xEA\xA4", "first and last kanji"},
          {"\x8E\xB1"
           "a",
           "\xB1"
           "a",
           "single shift 2"},
          {"a\xA4", "a?", "a pair's first byte cut at the end"},
          {"a\x8E", "a?", "single shift 2 cut at the end"},
          {"\x8F\xA1", "?", "single shift 3 cut at the end"},
          {"\xA4\x0A\x41\x0A", "?\nA\n", "a broken pair before a LF"},
          {"\x8E\x41\x8E\xE0", "?A??", "single shift 2 before no katakana"},
          {"\x8F\xA1\xA1", "?", "an unassigned JIS X 0212 code"},
          {"\x8F\xA2\xB7\x8F\xD4\xE3", "\x81\x60\xFA\x5C", "JIS X 0212 that CP932 has"},
          {"\x8F\xB0\xA1\x8F\xA2\xC3", "??", "JIS X 0212 that CP932 lacks"},
          {"\x8F\xB0\x41", "?A", "single shift 3 broken after one byte"},
          {"\x80\xA0\xFF", "???", "bytes that start nothing"},
          {std::string("\xA4\xA2\0\xA4\xA2", 5), "\x82\xA0", "the result ends at a NUL"},
      },
      System::euc_to_sjis);
}

// Half-width katakana gain the 0x8E prefix. Every line break passes unchanged, because this
// direction does not touch CR.
TEST(SjisToEuc, Cases) {
  RunCases(
      {
          {"", "", "empty"},
          {"abc\r\n", "abc\r\n", "ASCII"},
          {"\x82\xA0", "\xA4\xA2", "hiragana"},
          {"\xB1", "\x8E\xB1", "half-width katakana get single shift 2"},
          {"\xA0\xE0\x40", "?\xDF\xA1", "0xA0 is no katakana and has no form"},
          {"a\x82", "a?", "lead byte cut at the end"},
          {"\x81\x0A\x41", "?\nA", "a lead byte before a LF"},
          {"\xFA\x5C\xFB\xFC\xFA\x40", "\xF9\xA1\xFC\xE2\xFC\xF1",
           "IBM extensions as their NEC-selected equivalents"},
          {"\xF0\x40", "?", "a user-defined code"},
          {std::string("\x82\xA0\0\x82\xA0", 5), "\xA4\xA2", "stops at the first NUL"},
      },
      System::sjis_to_euc);
}

// sjis_to_jis with 0 drops each CR, and jis_to_sjis adds one before each lone LF, so text whose
// breaks are all CR LF comes back byte for byte.
TEST(SjisToJis, RoundTripRestoresCrLf) {
  const C_String sjis("\x82\xA0\r\nabc\r\n\x82\xA2\x82\xA4\r\n");
  const C_String jis = System::sjis_to_jis(sjis, 0);
  EXPECT_EQ(-1, jis.IndexOf('\r'));
  EXPECT_EQ(Hex(sjis), Hex(System::jis_to_sjis(jis)));
}

TEST(SjisToEuc, MixedTextMatchesIconv) {
  // あ漢字 ｶﾅ ASCII ＡＢ CR LF
  const std::string sjis = "\x82\xA0\x8A\xBF\x8E\x9A \xB6\xC5 ASCII \x82\x60\x82\x61\r\n";
  // Iconv takes the target encoding first. glibc's EUC-JP output is the reference, and both
  // directions of our conversion are checked against it.
  const Iconv to_euc("EUC-JP", "SHIFT_JIS");
  const Iconv to_sjis("SHIFT_JIS", "EUC-JP");
  ASSERT_TRUE(to_euc.ok() && to_sjis.ok());
  const std::string euc = *to_euc(sjis);
  EXPECT_EQ(Hex(euc), Hex(System::sjis_to_euc(ByteString(sjis))));
  EXPECT_EQ(Hex(sjis), Hex(System::euc_to_sjis(ByteString(euc))));
}

// Every JIS X 0208 character that glibc defines, through all three encodings.
TEST(JisX0208, EveryCharacterAgreesWithIconv) {
  const Iconv euc_to_sjis("SHIFT_JIS", "EUC-JP");
  const Iconv jis_to_sjis("SHIFT_JIS", "ISO-2022-JP");
  ASSERT_TRUE(euc_to_sjis.ok() && jis_to_sjis.ok());
  int compared = 0;
  std::vector<std::string> failures;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      // Row and cell map to JIS bytes by adding 0x20, and EUC-JP sets the high bit of each byte.
      // For example, row 4 cell 2 gives 0x24 0x22 and EUC-JP 0xA4 0xA2.
      const char j1 = static_cast<char>(0x20 + row);
      const char j2 = static_cast<char>(0x20 + cell);
      const std::string euc = {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      const std::optional<std::string> sjis = euc_to_sjis(euc);
      if (!sjis) continue;  // not defined by glibc
      ++compared;
      // The reference text closes with ESC ( B, while ours closes with ESC ( J. So our JIS output
      // is compared with its own literal and then fed to glibc to check that it decodes.
      const std::string jis = "\x1B$B" + std::string{j1, j2} + "\x1B(B";
      const std::string ours_jis = Bytes(System::sjis_to_jis(ByteString(*sjis), 0));
      const bool ok = Bytes(System::euc_to_sjis(ByteString(euc))) == *sjis &&
                      Bytes(System::sjis_to_euc(ByteString(*sjis))) == euc &&
                      Bytes(System::jis_to_sjis(ByteString(jis))) == *sjis &&
                      ours_jis == "\x1B$B" + std::string{j1, j2} + "\x1B(J" &&
                      jis_to_sjis(ours_jis) == *sjis;
      if (!ok) failures.push_back(Hex(euc));
    }
  }
  // JIS X 0208 defines 6879 characters; glibc knows them all.
  EXPECT_EQ(6879, compared);
  // The streamed message is evaluated only when the expectation fails, so front() runs only on a
  // non-empty list.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first EUC-JP " << failures.front();
}

// Codes outside what glibc defines still round-trip through the arithmetic.
TEST(JisX0208, WholeCodeSpaceRoundTrips) {
  // Shift_JIS for every code of the space, one row per CR LF line, including codes glibc leaves
  // undefined. Each conversion, with either CR setting, must restore it exactly.
  std::string sjis;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      const int code = System::jis_to_sjis_char(j1, j2);
      sjis += static_cast<char>(code >> 8);
      sjis += static_cast<char>(code);
    }
    // CR LF line ends let the CR-dropping conversion round-trip too, because jis_to_sjis puts the
    // CR back.
    sjis += "\r\n";
  }
  const C_String text = ByteString(sjis);
  EXPECT_TRUE(Bytes(System::euc_to_sjis(System::sjis_to_euc(text))) == sjis);
  EXPECT_TRUE(Bytes(System::jis_to_sjis(System::sjis_to_jis(text, 0))) == sjis);
  EXPECT_TRUE(Bytes(System::jis_to_sjis(System::sjis_to_jis(text, 1))) == sjis);
}

}  // namespace
}  // namespace nokra::test
