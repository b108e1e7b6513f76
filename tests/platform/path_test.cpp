// File names as path bytes: the lossless escape of bytes outside UTF-8, the
// names refused because they would name another file, and plain text mapping
// as plain UTF-8.
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace nokra::platform {
namespace {

using test::Hex;
using test::Units;

// Appends the units one at a time, so a name may hold lone surrogates and, when the view carries
// its length, an embedded NUL unit, as the refusal cases need.
C_WString Wide(std::u16string_view units) {
  C_WString text;
  for (const char16_t unit : units) text._appendchar(unit);
  return text;
}

// The path bytes of `name`, or "(refused)".
std::string PathOf(std::u16string_view name) {
  std::string path;
  // A refusal turns into a plain string, so one EXPECT_EQ against the expected bytes also catches
  // a name that was wrongly refused.
  return to_utf8_path(Wide(name), path) ? Hex(path) : "(refused)";
}

// One name seen from both sides: the path bytes and the UTF-16 units they list as. Each row is
// checked in both directions.
struct MappingCase {
  std::string_view bytes;
  std::u16string_view units;
  const char* why;
};

// clang-format off
constexpr MappingCase kMappingCases[] = {
  {"a.txt",                      u"a.txt",                          "ASCII"},
  {"\xE6\x97\xA5\xE6\x9C\xAC",   u"\u65E5\u672C",                   "UTF-8 kanji"},
  {"\xF0\x9F\x98\x80",           u"\U0001F600",                     "four bytes: a surrogate pair"},
  {"\xEF\xBF\xBD",               u"\uFFFD",                         "a real U+FFFD stays itself"},
  {"\x82\xA0.txt",               u"\xDC82\xDCA0.txt",               "Shift_JIS hiragana a"},
  {"\xA4\xA2",                   u"\xDCA4\xDCA2",                   "EUC-JP hiragana a"},
  {"caf\xE9",                    u"caf\xDCE9",                      "Latin-1 e acute"},
  {"\xE3\x81x",                  u"\xDCE3\xDC81x",                  "a cut sequence: each byte escaped"},
  {"\xC0\xAF",                   u"\xDCC0\xDCAF",                   "overlong slash"},
  {"\xED\xB2\x80",               u"\xDCED\xDCB2\xDC80",             "an encoded surrogate is not U+DC80"},
  {"\xF4\x90\x80\x80",           u"\xDCF4\xDC90\xDC80\xDC80",       "past U+10FFFF"},
  {"\xC3\xA9\xA9",               u"\xE9\xDCA9",                     "a character, then a stray byte"},
  {"\xC3\xC3\xA9",               u"\xDCC3\xE9",                     "a stray lead, then a character"},
  {"\x80\xFF",                   u"\xDC80\xDCFF",                   "the ends of the escape range"},
};
// clang-format on

TEST(PathBytes, BothWays) {
  for (const MappingCase& c : kMappingCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Hex(c.units), Hex(from_path_bytes(c.bytes)));
    EXPECT_EQ(Hex(c.bytes), PathOf(c.units));
  }
}

TEST(PathBytes, NamesThatWouldOpenAnotherFileAreRefused) {
  struct Case {
    std::u16string_view name;
    const char* why;
  };
  // The escapes U+DC80 to U+DCFF each stand for one byte from 0x80 to 0xFF. A name is refused when
  // its bytes would read back as another name. For example, DCC3 DCA9 gives the bytes C3 A9, which
  // decode as U+00E9, not as the two escapes.
  const Case cases[] = {
      {u"", "empty"},
      {std::u16string_view(u"a\0b", 3), "a NUL unit"},
      {u"\xD800", "a lone high surrogate"},
      {u"x\xD83D", "a high surrogate at the end"},
      {u"\xDC00", "a lone low surrogate below the escape range"},
      {u"\xDC7F", "the escape of an ASCII byte, which stands for itself"},
      {u"\xDD00", "a lone low surrogate above the escape range"},
      {u"\xDFFF", "the last low surrogate"},
      {u"\xDCC3\xDCA9", "escapes forming U+00E9"},
      {u"a\xDCE3\xDC81\xDC82z", "escapes forming U+3042"},
      {u"\xDCF0\xDC9F\xDC98\xDC80", "escapes forming U+1F600"},
      {u"\xDCC0\xDCC3\xDCA9", "a valid sequence after a stray byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ("(refused)", PathOf(c.name));
  }
}

// Escapes next to characters that leave them stray are fine.
TEST(PathBytes, EscapesThatStayStrayAreAccepted) {
  // Each name's bytes fail to decode where the escapes sit. For example, DCE3 DC81 gives E3 81, a
  // cut sequence, and DCED DCA0 DC80 gives an encoded surrogate; both list again as the same
  // escapes.
  const std::u16string_view names[] = {
      u"\xDCC3x",    u"\xDCC3\xDCC3", u"\xDCE3\xDC81",       u"\xE9\xDCA9",
      u"\xDCC3\xE9", u"\xDCA9\xDCC3", u"\xDCED\xDCA0\xDC80", u"\xDCC3\U0001F600",
  };
  for (const std::u16string_view name : names) {
    SCOPED_TRACE(Hex(name));
    std::string path;
    ASSERT_TRUE(to_utf8_path(Wide(name), path));
    // Checks the other half of the round trip: the written bytes must list as exactly the name
    // they came from.
    EXPECT_EQ(Hex(name), Hex(from_path_bytes(path)));
  }
}

// Every byte string of up to two bytes, and longer ones built from the bytes
// where UTF-8 draws its lines, comes back as the same bytes: so no two paths
// ever read alike.
TEST(PathBytes, EveryPathComesBackExactly) {
  std::vector<std::string> paths;
  // Byte 0 is left out, since a name holding NUL is refused. This loop adds 255 one-byte and 65025
  // two-byte paths.
  for (int a = 1; a < 256; ++a) {
    paths.emplace_back(1, static_cast<char>(a));
    for (int b = 1; b < 256; ++b) paths.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  // Twenty bytes at the ends of the ASCII, continuation and lead ranges, taken four at a time:
  // 20^4 = 160000 more paths.
  const unsigned char edges[] = {0x01, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (const unsigned char a : edges) {
    for (const unsigned char b : edges) {
      for (const unsigned char c : edges) {
        for (const unsigned char d : edges) {
          paths.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d)});
        }
      }
    }
  }
  for (const std::string& bytes : paths) {
    const C_WString name = from_path_bytes(bytes);
    std::string back;
    // A name built from path bytes must never be refused, or a listed file could not be opened
    // again.
    ASSERT_TRUE(to_utf8_path(name, back)) << Hex(bytes) << " listed as " << Hex(name);
    ASSERT_EQ(Hex(bytes), Hex(back)) << "listed as " << Hex(name);
  }
}

// Text without lone surrogates maps exactly as UTF-8, unit by unit.
TEST(PathBytes, OrdinaryTextIsPlainUtf8) {
  // Every code point below 0x10000 is tried; above that, every 0x3F-th one: 0x10000, 0x1003F, and
  // so on.
  for (char32_t code = 1; code < 0x110000; code += code < 0x10000 ? 1 : 0x3F) {
    // Lone surrogates are not characters and belong to the escape rules tested above.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::u16string units;
    if (code < 0x10000) {
      units = {static_cast<char16_t>(code)};
    } else {
      // The standard surrogate split. For example, U+1F600 less 0x10000 is 0xF600, so the high
      // unit is D800 + 0x3D = D83D and the low unit is DC00 + 0x200 = DE00.
      units = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
    }
    const std::string utf8 = test::Utf8(units);
    std::string path;
    ASSERT_TRUE(to_utf8_path(Wide(units), path)) << Hex(units);
    ASSERT_EQ(Hex(utf8), Hex(path)) << Hex(units);
    // The reverse direction: real UTF-8 bytes list as the plain units and never as escapes.
    ASSERT_EQ(Hex(units), Hex(from_path_bytes(utf8)));
  }
}

}  // namespace
}  // namespace nokra::platform
