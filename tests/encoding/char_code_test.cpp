// Character-set names and the working-encoding round trip.
#include <gtest/gtest.h>

#include <nokra/encoding/char_code.h>

#include <cstring>
#include <string>

#include "encoding/working_encoding_internal.h"
#include "support/support.h"

namespace nokra::test {
namespace {

// Each listed spelling must map to its type three ways: as written, all lower case, and lower case
// except its first character, e.g. "UTF-16BE", "utf-16be" and "Utf-16be".
TEST(GetCharType, EveryNameInAnyLetterCase) {
  const struct {
    const char* name;
    int type;
  } names[] = {
      {"SJIS", 0},      {"SHIFT-JIS", 0}, {"SHIFT_JIS", 0}, {"CP932", 1},     {"EUC", 2},
      {"JIS", 3},       {"UTF-7", 4},     {"UTF-8", 5},     {"UTF-16", 6},    {"UTF-16BE", 7},
      {"UTF-16LE", 8},  {"UTF-32", 9},    {"UTF-32BE", 10}, {"UTF-32LE", 11}, {"UTF7", 4},
      {"UTF8", 5},      {"UTF16", 6},     {"UTF16BE", 7},   {"UTF16LE", 8},   {"UTF32", 9},
      {"UTF32BE", 10},  {"UTF32LE", 11},  {"ISO-2022-JP", 12},
  };
  for (const auto& n : names) {
    std::string lower = n.name;
    // The lowering touches only ASCII A to Z, so the expected names do not depend on the locale.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string mixed = lower;
    mixed[0] = n.name[0];
    for (const std::string& name : {std::string(n.name), lower, mixed}) {
      EXPECT_EQ(n.type, CharCode::getCharType(C_String(name.c_str()))) << name;
    }
  }
}

TEST(GetCharType, OtherNamesAreUnknown) {
  // Near misses must all be UNKNOWN: the empty name, a leading or trailing space, an extra suffix,
  // a bare prefix, and non-ASCII bytes before "JIS".
  for (const char* name : {"", "EUC-JP", "Windows-31J", "Shift JIS", "UTF-16 ", " SJIS", "UTF",
                           "SJIS-", "ISO-2022-JP-2", "\x82\x72JIS"}) {
    EXPECT_EQ(CharCode::UNKNOWN, CharCode::getCharType(C_String(name))) << name;
  }
  // The name counts up to its first NUL, as its upper-case copy does.
  EXPECT_EQ(CharCode::SJIS, CharCode::getCharType(ByteString(std::string("sjis\0x", 6))));
}

// Types 0 to 12 each name their first spelling in the table above, e.g. type 0 is "SJIS", not
// "SHIFT-JIS"; UNKNOWN and 13 have no name.
TEST(GetCharTypeString, FirstNameOfEachType) {
  const char* const expected[] = {"SJIS",     "CP932",  "EUC",      "JIS",      "UTF-7",
                                  "UTF-8",    "UTF-16", "UTF-16BE", "UTF-16LE", "UTF-32",
                                  "UTF-32BE", "UTF-32LE", "ISO-2022-JP"};
  for (int type = 0; type <= 12; ++type) {
    const char* name = CharCode::getCharTypeString(static_cast<CharCode::CHAR_TYPE>(type));
    // ASSERT ends the test here, so EXPECT_STREQ never reads a null name.
    ASSERT_NE(nullptr, name) << type;
    EXPECT_STREQ(expected[type], name);
    // Every name leads back to its type.
    EXPECT_EQ(type, CharCode::getCharType(C_String(name)));
  }
  EXPECT_EQ(nullptr, CharCode::getCharTypeString(CharCode::UNKNOWN));
  EXPECT_EQ(nullptr, CharCode::getCharTypeString(static_cast<CharCode::CHAR_TYPE>(13)));
}

// ---------------------------------------------------------------- round trip

// A worker that records what it got and appends い in its working encoding, so
// the result shows the way back.
struct Recorder {
  // How often the worker ran, the bytes it was given, and the working encoding it was told.
  int calls = 0;
  std::string text;
  CharCode::CHAR_TYPE type = CharCode::UNKNOWN;

  C_String Run(const C_String& input, const char* charset) {
    return detail::with_working_encoding(
        input, charset, [this](const C_String& work, CharCode::CHAR_TYPE working_type) {
          ++calls;
          text = Bytes(work);
          type = working_type;
          // The test expects this return value to come back converted to the input's charset, so い
          // in the result shows the way back worked.
          return work + (working_type == CharCode::UTF8 ? "\xE3\x81\x84" : "\x82\xA2");
        });
  }
};

// Units are copied in memory order, so the byte order follows the host; an odd trailing byte, as
// in the "utf16" case, is dropped from both the working text and the result.
std::string Utf16Bytes(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  std::memcpy(bytes.data(), units.data(), bytes.size());  // memory order
  return bytes;
}

struct RoundTripCase {
  const char* charset;
  std::string input;
  std::string working_text;
  CharCode::CHAR_TYPE working_type;
  std::string result;
};

// With no charset the name defaults to SJIS. Shift_JIS and CP932 input reach the worker unchanged,
// EUC and JIS arrive as CP932, UTF-16 arrives as UTF-8, and empty input still runs the worker
// once.
TEST(WorkingEncoding, SupportedNames) {
  const std::string sjis = "\x82\xA0";          // あ
  const std::string sjis_out = "\x82\xA0\x82\xA2";  // あい
  const std::string utf8 = "\xE3\x81\x82";
  const RoundTripCase cases[] = {
      {nullptr, sjis, sjis, CharCode::SJIS, sjis_out},
      {"SJIS", sjis, sjis, CharCode::SJIS, sjis_out},
      {"Shift_JIS", sjis, sjis, CharCode::SJIS, sjis_out},
      {"shift-jis", sjis, sjis, CharCode::SJIS, sjis_out},
      {"CP932", sjis, sjis, CharCode::CP932, sjis_out},
      {"SJIS", "", "", CharCode::SJIS, "\x82\xA2"},
      {"UTF-8", utf8, utf8, CharCode::UTF8, utf8 + "\xE3\x81\x84"},
      {"utf8", utf8, utf8, CharCode::UTF8, utf8 + "\xE3\x81\x84"},
      {"EUC", "\xA4\xA2" "a\x8E\xB1", "\x82\xA0" "a\xB1", CharCode::CP932,
       "\xA4\xA2" "a\x8E\xB1\xA4\xA4"},
      // CR LF comes into Shift_JIS; ISO-2022-JP output drops the CR again.
      {"JIS", "\x1B$B\x24\x22\x1B(B\n", "\x82\xA0\r\n", CharCode::CP932,
       "\x1B$B\x24\x22\x1B(J\n\x1B$B\x24\x24\x1B(J"},
      {"UTF-16", Utf16Bytes(u"\u3042a"), utf8 + "a", CharCode::UTF8, Utf16Bytes(u"\u3042a\u3044")},
      {"utf16", Utf16Bytes(u"\u3042") + "a", utf8, CharCode::UTF8, Utf16Bytes(u"\u3042\u3044")},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.charset ? c.charset : "(null)") << " " << Hex(c.input));
    Recorder worker;
    const C_String result = worker.Run(ByteString(c.input), c.charset);
    // A supported name runs the worker exactly once, even when the input is empty.
    EXPECT_EQ(1, worker.calls);
    EXPECT_EQ(Hex(c.working_text), Hex(worker.text));
    EXPECT_EQ(c.working_type, worker.type);
    EXPECT_EQ(Hex(c.result), Hex(result));
  }
}

TEST(WorkingEncoding, UnsupportedNamesGiveEmptyResult) {
  // These include names that getCharType knows but the working encoding does not take; each gives
  // an empty result without calling the worker.
  for (const char* charset : {"UTF-7", "UTF7", "UTF-16BE", "UTF-16LE", "UTF16LE", "UTF-32",
                              "UTF32BE", "utf-32le", "ISO-2022-JP", "EUC-JP", "", "bogus"}) {
    Recorder worker;
    EXPECT_TRUE(worker.Run(C_String("abc"), charset).Empty()) << charset;
    EXPECT_EQ(0, worker.calls) << charset;
  }
}

}  // namespace
}  // namespace nokra::test
