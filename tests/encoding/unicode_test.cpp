// Shift_JIS, UTF-8 and UTF-16 conversions, the descriptor forms and the
// character measures.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nokra/encoding/system.h>

#include <memory>
#include <string>

#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra::test {
namespace {

using common::System;

// あｱ漢 ＡＢ a ～ ∑ in both encodings (code page 932 forms).
const std::string kSjisSample = "\x82\xA0\xB1\x8A\xBF \x82\x60\x82\x61 a \x81\x60 \x87\x94";
const std::string kUtf8Sample =
    "\xE3\x81\x82\xEF\xBD\xB1\xE6\xBC\xA2 \xEF\xBC\xA1\xEF\xBC\xA2 a \xEF\xBD\x9E \xE2\x88\x91";

// Flag starts at 7 so the test can see each call overwrite it: 0 when every character mapped,
// nonzero once a default character was put in.
TEST(Utf8ToSjis, ConvertsAndReportsDefaultCharacter) {
  int flag = 7;
  EXPECT_EQ("82 A0", Hex(System::utf8_to_sjis(C_String("\xE3\x81\x82"), &flag)));
  EXPECT_EQ(0, flag);
  // é has no Shift_JIS form.
  EXPECT_EQ("61 3F 62", Hex(System::utf8_to_sjis(C_String("a\xC3\xA9" "b"), &flag)));
  EXPECT_NE(0, flag);
  EXPECT_EQ("82 A0", Hex(System::utf8_to_sjis(C_String("\xE3\x81\x82"))));  // flag optional
  flag = 7;
  // An empty source gives an empty result and still resets the flag to 0.
  EXPECT_EQ("", Hex(System::utf8_to_sjis(C_String(), &flag)));
  EXPECT_EQ(0, flag);
}

TEST(Utf8ToSjis, MatchesIconvAndStopsAtNul) {
  const Iconv iconv("CP932", "UTF-8");
  ASSERT_TRUE(iconv.ok());
  ASSERT_EQ(kSjisSample, *iconv(kUtf8Sample));
  // The expected bytes come from iconv's CP932 converter, so the library has to agree with it on
  // every character of the sample, not only on the hand-written ones.
  EXPECT_EQ(Hex(kSjisSample), Hex(System::utf8_to_sjis(C_String(kUtf8Sample.c_str()))));
  // ByteString keeps all 5 bytes, NUL included; the conversion still ends at the NUL, so the
  // HIRAGANA A after it never shows up.
  EXPECT_EQ("61", Hex(System::utf8_to_sjis(ByteString(std::string("a\0\xE3\x81\x82", 5)))));
}

TEST(SjisToUtf8, Conversions) {
  const Iconv iconv("UTF-8", "CP932");
  ASSERT_TRUE(iconv.ok());
  ASSERT_EQ(kUtf8Sample, *iconv(kSjisSample));
  EXPECT_EQ(Hex(kUtf8Sample), Hex(System::sjis_to_utf8(C_String(kSjisSample.c_str()))));
  // Half-width katakana grow from one byte to three.
  EXPECT_EQ("EF BD B1", Hex(System::sjis_to_utf8(C_String("\xB1"))));
  // Three one-byte characters give 3 × 3 = 9 bytes, so the output grows to three times the input.
  EXPECT_EQ("EF BD B1 EF BD B1 EF BD B1", Hex(System::sjis_to_utf8(C_String("\xB1\xB1\xB1"))));
  EXPECT_EQ("61", Hex(System::sjis_to_utf8(ByteString(std::string("a\0\x82\xA0", 4)))));
}

TEST(SjisToUtf16, CountingForm) {
  // The destination starts as "keep" so the test can tell whether a call wrote to it or left it
  // alone.
  C_WString out(u"keep");
  const auto* text = reinterpret_cast<const unsigned char*>("\x82\xA0" "a\xB1");
  // The return value counts UTF-16 units, not bytes: 4 input bytes (a two-byte character, 'a', a
  // one-byte katakana) give 3 units.
  EXPECT_EQ(3, System::sjis_to_utf16(text, 4, &out));
  EXPECT_EQ(u"\u3042a\uFF71", Units(out));
  // Only `length` bytes count.
  EXPECT_EQ(1, System::sjis_to_utf16(text, 2, &out));
  EXPECT_EQ(u"\u3042", Units(out));
  // Nothing to convert: 0 and the destination is left alone.
  out = u"keep";
  EXPECT_EQ(0, System::sjis_to_utf16(text, 0, &out));
  EXPECT_EQ(0, System::sjis_to_utf16(nullptr, 4, &out));
  EXPECT_EQ(u"keep", Units(out));
  // A null destination also gives 0.
  EXPECT_EQ(0, System::sjis_to_utf16(text, 4, nullptr));
}

TEST(SjisToUtf16, StringForms) {
  EXPECT_EQ(Utf16(kUtf8Sample), Units(System::sjis_to_utf16(C_String(kSjisSample.c_str()))));
  EXPECT_EQ(Hex(kSjisSample), Hex(System::utf16_to_sjis(C_WString(Utf16(kUtf8Sample).c_str()))));
  // A character with no Shift_JIS form becomes 0x3F ('?').
  EXPECT_EQ("3F 61", Hex(System::utf16_to_sjis(C_WString(u"\u00E9a"))));
  // The whole byte count converts; the result ends at the first NUL.
  EXPECT_EQ(u"a", Units(System::sjis_to_utf16(ByteString(std::string("a\0b", 3)))));
}

TEST(Utf8ToUtf16, Conversions) {
  EXPECT_EQ(Utf16(kUtf8Sample), Units(System::utf8_to_utf16(C_String(kUtf8Sample.c_str()))));
  // A character outside the BMP comes out as a surrogate pair, two units.
  EXPECT_EQ(u"\U0001F600", Units(System::utf8_to_utf16(C_String("\xF0\x9F\x98\x80"))));
  // Stops at the first NUL even when the string is longer.
  EXPECT_EQ(u"a", Units(System::utf8_to_utf16(ByteString(std::string("a\0b", 3)))));
  // utf8_to_auto with a null second argument gives UTF-16 here.
  EXPECT_EQ(u"\u3042", Units(System::utf8_to_auto(C_String("\xE3\x81\x82"), nullptr)));
  // _utf8_to_utf16 takes exactly `length` bytes.
  EXPECT_EQ(u"ab", Units(System::_utf8_to_utf16("abc", 2)));
  // Even with an exact length, a NUL inside that length ends the result.
  EXPECT_EQ(u"a", Units(System::_utf8_to_utf16("a\0b", 3)));
}

// The first NUL ends long texts too, wherever it lies among the vector blocks,
// and a NUL first gives nothing.
TEST(Decoders, LongTextsEndAtTheFirstNul) {
  std::string text, sjis;
  // Each round adds 4 UTF-8 bytes and 3 Shift_JIS bytes, so text is 1600 bytes and sjis is 1200.
  for (int i = 0; i < 400; ++i) text += "a\xE3\x81\x82", sjis += "a\x82\xA0";  // a, HIRAGANA A
  // At a character start: in place of an 'a', or of the lead byte after one.
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1}, std::size_t{129}, std::size_t{256}, text.size() - 3}) {
    SCOPED_TRACE(at);
    std::string cut = text;
    cut[at] = '\0';
    const std::string head = text.substr(0, at);
    // The full length, NUL included, is passed, so only the NUL can end the result.
    EXPECT_EQ(Utf16(head), Units(System::_utf8_to_utf16(cut.data(), static_cast<int>(cut.size()))));
    EXPECT_EQ(Utf16(head), Units(System::utf8_to_utf16(ByteString(cut))));
    // The Shift_JIS prefix is derived from the UTF-8 offset: at = 129 gives 129 / 4 × 3 + 129 % 4
    // = 97 bytes, which is 32 whole groups plus the 'a' before the cut lead byte.
    EXPECT_EQ(Hex(sjis.substr(0, at / 4 * 3 + at % 4)), Hex(System::utf8_to_sjis(ByteString(cut))));
  }
  // The same for Shift_JIS: in place of an 'a', or of the lead byte after one.
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{1}, std::size_t{129}, std::size_t{256}, sjis.size() - 2}) {
    SCOPED_TRACE(at);
    std::string cut = sjis;
    cut[at] = '\0';
    // The reverse mapping from Shift_JIS offset to UTF-8 offset: at = 1198 (sjis.size() - 2) gives
    // 399 × 4 + 1 = 1597.
    const std::string head = text.substr(0, at / 3 * 4 + at % 3);
    EXPECT_EQ(Hex(head), Hex(System::sjis_to_utf8(ByteString(cut))));
    EXPECT_EQ(Utf16(head), Units(System::sjis_to_utf16(ByteString(cut))));
  }
}

TEST(Utf16ToUtf8, Conversions) {
  const std::u16string wide = Utf16(kUtf8Sample);
  EXPECT_EQ(Hex(kUtf8Sample), Hex(System::utf16_to_utf8(C_WString(wide.c_str()))));
  EXPECT_EQ("F0 9F 98 80", Hex(System::utf16_to_utf8(C_WString(u"\U0001F600"))));
  EXPECT_EQ("61 62", Hex(System::_utf16_to_utf8(u"abc", 2)));
  EXPECT_EQ("61", Hex(System::_utf16_to_utf8(u"a\0b", 3)));
  // The worst case: three bytes for every unit.
  EXPECT_EQ("E3 81 82 E3 81 82", Hex(System::_utf16_to_utf8(u"\u3042\u3042", 2)));
}

TEST(UnicodeConversions, MalformedInputDoesNotStopTheConversion) {
  const std::u16string wide = Units(System::utf8_to_utf16(C_String("a\xFF" "b")));
  ASSERT_EQ(3u, wide.size());
  EXPECT_EQ(u'a', wide[0]);
  EXPECT_EQ(u'b', wide[2]);
  const C_String sjis = System::utf16_to_sjis(C_WString(u"a\xD800" "b"));
  EXPECT_EQ("61 3F 62", Hex(sjis));
  const std::string utf8 = Bytes(System::sjis_to_utf8(C_String("a\x85\x40" "b")));
  EXPECT_EQ('a', utf8.front());
  EXPECT_EQ('b', utf8.back());
}

TEST(UnicodeConversions, EmptyInput) {
  EXPECT_EQ(0, System::sjis_to_utf16(C_String()).Length());
  EXPECT_EQ(0, System::utf16_to_sjis(C_WString()).Length());
  EXPECT_EQ(0, System::sjis_to_utf8(C_String()).Length());
  EXPECT_EQ(0, System::utf8_to_utf16(C_String()).Length());
  EXPECT_EQ(0, System::utf16_to_utf8(C_WString()).Length());
  EXPECT_EQ(0, System::utf8_to_auto(C_String(), nullptr).Length());
  EXPECT_EQ(0, System::_utf8_to_utf16("abc", 0).Length());
  EXPECT_EQ(0, System::_utf16_to_utf8(u"abc", 0).Length());
  EXPECT_EQ(0, System::_utf8_to_utf16(nullptr, 3).Length());
  EXPECT_EQ(0, System::_utf16_to_utf8(nullptr, 3).Length());
  // -1 is no "up to the terminator" here.
  EXPECT_EQ(0, System::_utf8_to_utf16("abc", -1).Length());
  EXPECT_EQ(0, System::_utf16_to_utf8(u"abc", -1).Length());
  int produced = 5;
  // The counting form hands back an array the caller owns and frees with delete[]. Zero-length
  // input gives a null pointer, not an empty array.
  const std::unique_ptr<char16_t[]> wide(System::sjis_to_utf16("", 0, &produced));
  const std::unique_ptr<char[]> bytes(System::utf16_to_sjis(u"", 0, &produced));
  EXPECT_FALSE(wide);
  EXPECT_FALSE(bytes);
}

TEST(CharBytesCount, ShiftJisEveryByte) {
  for (int b = 0; b < 256; ++b) {
    // Lead bytes are 0x81–0x9F and 0xE0–0xFC; every other value, 0x80 and 0xFD–0xFF included,
    // counts as one byte.
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    ASSERT_EQ(lead ? 2 : 1, System::sjis_char_bytes_count(b)) << b;
  }
  // 0x182 is masked to 0x82, which is a lead byte.
  EXPECT_EQ(2, System::sjis_char_bytes_count(0x182));  // only the low 8 bits count
}

TEST(CharBytesCount, Utf8FirstBytes) {
  const struct {
    int byte;
    int count;
  } cases[] = {{0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 1}, {0x81, 1}, {0xBF, 1}, {0xC3, 2},
               {0xDF, 2}, {0xE3, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5},
               {0xFC, 6}, {0xFD, 6}, {0xFE, 7}, {0xFF, 8}, {0x1E3, 3}, {-29, 3}};
  // The count follows the leading one bits of the low 8 bits, up to 8 for 0xFF; continuation bytes
  // 0x80–0xBF count as 1. 0x1E3 and -29 both have low byte 0xE3 (256 − 29 = 227), so both give 3.
  for (const auto& c : cases) EXPECT_EQ(c.count, System::utf8_char_bytes_count(c.byte)) << c.byte;
}

// ---------------------------------------------------------------- descriptors

class SjisFileTest : public TempDirTest {
 protected:
  int Open(const char* name, int flags) {
    // The mode 0600 applies only when O_CREAT is among the flags. EXPECT rather than ASSERT lets a
    // failed open return -1 to the test.
    const int fd = ::open(PathOf(name).c_str(), flags | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    return fd;
  }
};

TEST_F(SjisFileTest, WriteSjis) {
  const int fd = Open("out", O_WRONLY | O_CREAT | O_TRUNC);
  // The return counts bytes written, not characters: 'a' (1) + HIRAGANA A (2) + 'b' (1) = 4.
  EXPECT_EQ(4, System::write_sjis(fd, u"a\u3042b", 3));
  EXPECT_EQ(0, System::write_sjis(fd, u"xyz", 0));
  // Past the local buffer: 200 characters, 400 bytes.
  const std::u16string many(200, u'\u3042');
  EXPECT_EQ(400, System::write_sjis(fd, many.c_str(), 200));
  ::close(fd);
  std::string expected = "a\x82\xA0" "b";
  for (int i = 0; i < 200; ++i) expected += "\x82\xA0";
  EXPECT_EQ(Hex(expected), Hex(ReadFile(PathOf("out"))));
  // A bad descriptor gives -1.
  EXPECT_EQ(-1, System::write_sjis(-1, u"a", 1));
}

TEST_F(SjisFileTest, ReadSjisReturnsBytesRead) {
  std::string bytes = "a\x82\xA0" "b";
  WriteFile(PathOf("short"), bytes);
  int fd = Open("short", O_RDONLY);
  char16_t dest[16] = {};
  unsigned int capacity = 16;
  // The result is the count of Shift_JIS bytes read (4), not the 3 units stored, and the capacity
  // argument is left at 16.
  EXPECT_EQ(4, System::read_sjis(fd, dest, capacity));
  EXPECT_EQ(u"a\u3042b", std::u16string(dest));
  EXPECT_EQ(16u, capacity);
  EXPECT_EQ(0, System::read_sjis(fd, dest, capacity));  // end of file
  ::close(fd);

  // Past the local buffer: 300 characters, 600 bytes.
  bytes.clear();
  for (int i = 0; i < 300; ++i) bytes += "\x82\xA2";
  WriteFile(PathOf("long"), bytes);
  fd = Open("long", O_RDONLY);
  std::u16string big(1000, u'x');
  unsigned int big_capacity = 1000;
  // 600 bytes become 300 units.
  EXPECT_EQ(600, System::read_sjis(fd, big.data(), big_capacity));
  // big[300] is still 'x', so nothing is written after the last converted unit, not even a
  // terminator.
  EXPECT_EQ(std::u16string(300, u'\u3044') + u'x', big.substr(0, 301));
  ::close(fd);

  EXPECT_EQ(-1, System::read_sjis(-1, dest, capacity));
  EXPECT_EQ(-1, System::read_sjis(fd, nullptr, capacity));
}

}  // namespace
}  // namespace nokra::test
