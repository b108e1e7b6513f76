// Windows-safe file names: the ten replacements in every supported character
// set, multi-byte characters stepped over whole, stray lead bytes, and the
// wide forms.
#include <nokra/encoding/system.h>

#include <string>
#include <string_view>

#include "support/support.h"

namespace nokra {
namespace {

using common::System;
using test::Bytes;
using test::ByteString;
using test::Hex;
using test::Units;
using namespace std::string_view_literals;

// The ten characters and their full-width replacements, by character set.
struct Replacement {
  char character;
  const char* sjis;
  const char* utf8;
  const char* euc;
  char16_t wide;
};
constexpr Replacement kReplacements[] = {
    {'"', "\x81\x67", "\xE2\x80\x9C", "\xA1\xC8", u'\u201C'},
    {'\\', "\x81\x8F", "\xEF\xBF\xA5", "\xA1\xEF", u'\uFFE5'},
    {'/', "\x81\x5E", "\xEF\xBC\x8F", "\xA1\xBF", u'\uFF0F'},
    {'*', "\x81\x96", "\xEF\xBC\x8A", "\xA1\xF6", u'\uFF0A'},
    {'<', "\x81\x83", "\xEF\xBC\x9C", "\xA1\xE3", u'\uFF1C'},
    {'>', "\x81\x84", "\xEF\xBC\x9E", "\xA1\xE4", u'\uFF1E'},
    {':', "\x81\x46", "\xEF\xBC\x9A", "\xA1\xA7", u'\uFF1A'},
    {'?', "\x81\x48", "\xEF\xBC\x9F", "\xA1\xA9", u'\uFF1F'},
    {'|', "\x81\x62", "\xEF\xBD\x9C", "\xA1\xC3", u'\uFF5C'},
    {'\t', "\x81\x40", "\xE3\x80\x80", "\xA1\xA1", u'\u3000'},
};

// EUC-JP double-byte text as ISO-2022-JP, framed as the Shift_JIS to
// ISO-2022-JP conversion frames it.
std::string JisOf(std::string_view euc) {
  // The frame bytes are the ones this library puts around double-byte text in its JIS output.
  std::string out = "\x1B$B";
  // Each EUC-JP byte minus 0x80 gives the JIS byte, e.g. 0xA1 becomes 0x21.
  for (char c : euc) out += static_cast<char>(static_cast<unsigned char>(c) - 0x80);
  return out + "\x1B(J";
}

// Reinterprets the units as raw bytes in host byte order, 2 per unit, because the "UTF-16" form of
// to_create_winname takes bytes.
C_String RawUtf16(std::u16string_view units) {
  return ByteString(
      std::string_view(reinterpret_cast<const char*>(units.data()), 2 * units.size()));
}

TEST(ToCreateWinname, EveryReplacementInEveryCharacterSet) {
  for (const Replacement& r : kReplacements) {
    SCOPED_TRACE(Hex(std::string(1, r.character)));
    const std::string in = std::string("a") + r.character + "b";
    // These four names all choose the Shift_JIS replacements.
    for (const char* name : {"SJIS", "Shift_JIS", "shift-jis", "CP932"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Hex(std::string("a") + r.sjis + "b"),
                Hex(System::to_create_winname(C_String(in.c_str()), name)));
    }
    // A null character set name behaves the same as Shift_JIS.
    EXPECT_EQ(Hex(std::string("a") + r.sjis + "b"),
              Hex(System::to_create_winname(C_String(in.c_str()), nullptr)));
    EXPECT_EQ(Hex(std::string("a") + r.sjis + "b"),
              Hex(System::_to_create_winname_a(C_String(in.c_str()))));
    EXPECT_EQ(Hex(std::string("a") + r.utf8 + "b"),
              Hex(System::to_create_winname(C_String(in.c_str()), "UTF-8")));
    EXPECT_EQ(Hex(std::string("a") + r.euc + "b"),
              Hex(System::to_create_winname(C_String(in.c_str()), "EUC")));
    EXPECT_EQ(Hex("a" + JisOf(r.euc) + "b"),
              Hex(System::to_create_winname(C_String(in.c_str()), "JIS")));

    // The ASCII character widened to one unit, with 'a' and 'b' around it, so the test shows the
    // neighbours are kept.
    const std::u16string wide_in = {u'a', static_cast<char16_t>(r.character), u'b'};
    const std::u16string wide_out = {u'a', r.wide, u'b'};
    EXPECT_EQ(Hex(Bytes(RawUtf16(wide_out))),
              Hex(System::to_create_winname(RawUtf16(wide_in), "UTF-16")));
    // _to_create_winname_w and _to_create_winname give the same result on wide input.
    EXPECT_EQ(Hex(wide_out), Hex(System::_to_create_winname_w(C_WString(wide_in.c_str()))));
    EXPECT_EQ(Hex(wide_out), Hex(System::_to_create_winname(C_WString(wide_in.c_str()))));
  }
}

TEST(ToCreateWinname, ExamplesAndWhatStays) {
  struct Case {
    const char* why;
    const char* charset;
    std::string_view in;
    std::string_view out;
  };
  // In "odd UTF-16 byte dropped", "/\0x" is 3 bytes: the first pair is the unit 0x002F, which
  // becomes 0xFF0F (bytes 0F FF, low byte first), and the lone 'x' is dropped. In "stray lead
  // byte", 0x81 cannot pair with '*', so it becomes '_', while 0x95 0x5C stays as one character.
  const Case cases[] = {
      {"two replacements", "SJIS", "a:b*c",
       "a\x81\x46"
       "b\x81\x96"
       "c"},
      {"UTF-8 question mark", "UTF-8", "a?b",
       "a\xEF\xBC\x9F"
       "b"},
      {"EUC colon", "EUC", "x:", "x\xA1\xA7"},
      {"what stays", "SJIS", "CON . \x01\x7F\r\n_ ~", "CON . \x01\x7F\r\n_ ~"},
      {"trail byte 0x5C stays", "SJIS", "\x95\x5C\\", "\x95\x5C\x81\x8F"},  // 表 then \ .
      {"trail byte 0x7C stays", "CP932", "\x83\x7C|", "\x83\x7C\x81\x62"},  // ポ then |
      {"half-width katakana", "SJIS", "\xB1/\xDF", "\xB1\x81\x5E\xDF"},
      {"stray lead byte", "SJIS", "\x81*\x95\x5C", "_\x81\x96\x95\x5C"},
      {"lead byte cut by the end", "SJIS", "a\x81", "a_"},
      {"lead byte before a NUL", "SJIS", "a\x81\0/"sv, "a_"},
      {"NUL ends the result", "SJIS", "a/\0/b"sv, "a\x81\x5E"},
      {"NUL first", "SJIS", "\0/"sv, ""},
      {"empty", "SJIS", "", ""},
      {"UTF-8 characters stay", "UTF-8", "\xE3\x81\x82/\xF0\x9F\x98\x80",
       "\xE3\x81\x82\xEF\xBC\x8F\xF0\x9F\x98\x80"},
      {"UTF-8 cut character", "UTF-8", "\xE3\x81/", "\xE3\x81\xEF\xBC\x8F"},
      {"UTF-8 lead cut by the end", "UTF-8", "a\xE3", "a\xE3"},
      {"EUC text stays", "EUC", "\xC9\xBD/", "\xC9\xBD\xA1\xBF"},  // 表
      {"JIS text", "JIS", "\x1B$BI=\x1B(B/", "\x1B$BI=!?\x1B(J"},  // 表／
      {"odd UTF-16 byte dropped", "UTF-16", "/\0x"sv, "\x0F\xFF"},
      {"UTF-16 unit with 0x5C bytes stays", "UTF-16", "\x5C\x5C/\0"sv, "\x5C\x5C\x0F\xFF"},  // 屜
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // ByteString keeps embedded NULs, so the cases ending at a NUL really do pass bytes after it.
    EXPECT_EQ(Hex(c.out), Hex(System::to_create_winname(ByteString(c.in), c.charset)));
  }
}

TEST(ToCreateWinname, StrayLeadByteBeforeEachCharacterNeverHidesIt) {
  for (const Replacement& r : kReplacements) {
    SCOPED_TRACE(Hex(std::string(1, r.character)));
    // Built as a stray lead byte, then the character, then a valid two-byte pair whose second byte
    // is 0x5C.
    const std::string in = std::string("\x81") + r.character + "\x95\x5C";
    // \ and | can end a double-byte character (0x81 0x5C is one); the other
    // eight can't, so the lead byte before them is stray.
    const bool trail = r.character == '\\' || r.character == '|';
    // For '\\' and '|', 0x81 and the character form one double-byte character, so the input comes
    // back unchanged.
    EXPECT_EQ(Hex(trail ? in : std::string("_") + r.sjis + "\x95\x5C"),
              Hex(System::_to_create_winname_a(C_String(in.c_str()))));
    // A UTF-8 lead byte gives the ASCII character after it no protection: the character is still
    // replaced.
    const std::string utf8_in = std::string("\xE3") + r.character;
    EXPECT_EQ(Hex(std::string("\xE3") + r.utf8),
              Hex(System::to_create_winname(C_String(utf8_in.c_str()), "UTF-8")));
  }
}

// Every lead byte with every second byte: a pair stays whole exactly when the
// second byte can continue it; else the lead becomes '_' and the second byte
// is treated on its own.
TEST(ToCreateWinname, EveryShiftJisPair) {
  // Shift_JIS lead byte ranges, the same as in the byte-count test.
  const auto is_lead = [](int c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
  // Second bytes that complete a pair: 0x40–0x7E and 0x80–0xFC.
  const auto is_trail = [](int c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); };
  // The expected output for one byte on its own: its replacement, '_' for a lone lead byte, or the
  // byte unchanged.
  const auto single = [&](int c) -> std::string {
    for (const Replacement& r : kReplacements) {
      if (static_cast<unsigned char>(r.character) == c) return r.sjis;
    }
    return is_lead(c) ? "_" : std::string(1, static_cast<char>(c));
  };
  // Starts at 1 because a NUL would end the input.
  for (int lead = 1; lead < 256; ++lead) {
    EXPECT_EQ(
        Hex(single(lead)),
        Hex(System::_to_create_winname_a(ByteString(std::string(1, static_cast<char>(lead))))));
    if (!is_lead(lead)) continue;
    for (int second = 1; second < 256; ++second) {
      const std::string in = {static_cast<char>(lead), static_cast<char>(second)};
      // Example: lead 0x81 with second byte '/' (0x2F, not a trail byte) gives "_" followed by the
      // '/' replacement, while 0x81 0x5C stays whole.
      const std::string expected = is_trail(second) ? in : "_" + single(second);
      const C_String out = System::_to_create_winname_a(ByteString(in));
      // Only mismatches are reported, each with its input and output in hex.
      if (Bytes(out) != expected) {
        ADD_FAILURE() << Hex(in) << " gave " << Hex(out) << ", expected " << Hex(expected);
      }
    }
  }
}

TEST(ToCreateWinname, UnsupportedCharacterSetsGiveEmpty) {
  // Only the exact names accepted above work: close relatives such as "EUC-JP", "UTF-16LE",
  // "Windows-31J" and the empty name all give an empty result.
  for (const char* name :
       {"EUC-JP", "UTF-16LE", "UTF-16BE", "UTF-7", "UTF-32", "ISO-2022-JP", "Windows-31J", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ("", Bytes(System::to_create_winname(C_String("a/b"), name)));
  }
}

TEST(ToCreateWinnameW, EveryUnit) {
  EXPECT_EQ(Hex(u"C\uFF1A\uFFE5dir"), Hex(System::_to_create_winname_w(C_WString(u"C:\\dir"))));
  // Every BMP unit on its own, lone surrogates included: only the ten listed units change.
  for (char32_t u = 1; u < 0x10000; ++u) {
    char16_t expected = static_cast<char16_t>(u);
    for (const Replacement& r : kReplacements) {
      if (static_cast<unsigned char>(r.character) == u) expected = r.wide;
    }
    const char16_t in[] = {static_cast<char16_t>(u), 0};
    const C_WString out = System::_to_create_winname_w(C_WString(in));
    if (out.Length() != 1 || out.GetString()[0] != expected) {
      ADD_FAILURE() << "unit " << Hex(std::u16string_view(in, 1)) << " gave " << Hex(out);
    }
  }
  // ToByteWString keeps the NUL unit, so the source really has 4 units; the result still ends at
  // the NUL.
  const C_WString with_nul = RawUtf16(u"a/\0/"sv).ToByteWString();
  ASSERT_EQ(4, with_nul.Length());
  EXPECT_EQ(Hex(u"a\uFF0F"), Hex(System::_to_create_winname_w(with_nul)));
  EXPECT_EQ(Hex(u""), Hex(System::_to_create_winname(C_WString(u""))));
}

}  // namespace
}  // namespace nokra
