// Mail encodings: the Base64 alphabet, encoding with encoded-word framing,
// decoding of ISO-2022-JP encoded words in headers, quoted-printable, the
// CRC-16 register algorithm and content types from a MIME table.
#include <nokra/encoding/system.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mime_types.h"
#include "support/support.h"

namespace nokra {
namespace {

using common::System;
using test::Bytes;
using test::ByteString;
using test::Hex;
using namespace std::string_view_literals;

// Each character's position in this string is the 6-bit value it stands for, so indexing it gives
// the expected encoder output and find() gives the expected decoder output.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Uses the pointer form of base64_encode, which takes an explicit length, so NUL bytes inside
// `bytes` are encoded too. The string form used in StringFormStopsAtTheFirstNul instead stops at
// the first NUL.
C_String Encode(std::string_view bytes, bool prefix, bool suffix) {
  return System::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<unsigned int>(bytes.size()), prefix, suffix);
}

// Checks both directions over every possible char value, so a value outside the alphabet cannot
// slip through unchecked.
TEST(Base64Alphabet, EveryValueAndEveryByte) {
  for (int v = -128; v < 128; ++v) {
    SCOPED_TRACE(v);
    // Only 0 to 63 have a character. For example, v = 26 expects 'a', while v = 64 and v = -1 both
    // expect the padding '='.
    const char expected = v >= 0 && v < 64 ? kAlphabet[static_cast<std::size_t>(v)] : '=';
    EXPECT_EQ(expected, System::base64_convtobase(static_cast<char>(v)));
  }
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    // Bytes 128 to 255 become negative chars and are never found, so they expect -1, as does '='
    // itself.
    const std::size_t at = kAlphabet.find(static_cast<char>(c));
    const int expected = at == std::string_view::npos ? -1 : static_cast<int>(at);
    EXPECT_EQ(expected, System::base64_basetoconv(static_cast<char>(c)));
  }
}

// `in` is a string_view, so rows built with the sv suffix keep their NUL bytes. `prefix` and
// `suffix` ask for the "=?ISO-2022-JP?B?" head and the "?=" tail of an encoded word.
struct EncodeCase {
  std::string_view in;
  bool prefix, suffix;
  const char* out;
};
constexpr EncodeCase kEncodeCases[] = {
    {"f", false, false, "Zg=="},  // the test vectors of the Base64 standard
    {"fo", false, false, "Zm8="},
    {"foo", false, false, "Zm9v"},
    {"foob", false, false, "Zm9vYg=="},
    {"fooba", false, false, "Zm9vYmE="},
    {"foobar", false, false, "Zm9vYmFy"},
    {"a", false, false, "YQ=="},
    {"ab", false, false, "YWI="},
    {"abc", true, true, "=?ISO-2022-JP?B?YWJj?="},
    {"abc", true, false, "=?ISO-2022-JP?B?YWJj"},
    {"abc", false, true, "YWJj?="},
    {"", true, true, "=?ISO-2022-JP?B?" "?="},  // pointer form: only the framing
    {"", false, false, ""},
    {"\0\0\0"sv, false, false, "AAAA"},
    {"\0\xFF\0\x10"sv, false, false, "AP8AEA=="},
    {"\x1B$BF|K\\8l\x1B(B", true, true, "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?="},  // 日本語
};

// The trace prints the input in hex because several rows hold NUL, 0xFF or escape bytes that would
// not show as text.
TEST(Base64Encode, PointerFormCases) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(testing::Message()
                 << Hex(c.in) << " prefix " << c.prefix << " suffix " << c.suffix);
    EXPECT_EQ(c.out, Bytes(Encode(c.in, c.prefix, c.suffix)));
  }
  // A null pointer with a nonzero length yields an empty result, without the framing that prefix
  // and suffix would otherwise add.
  EXPECT_EQ("", Bytes(System::base64_encode(nullptr, 3, true, true)));
}

// Here the input is read only up to its first NUL: "ab\0cd" encodes as "ab" alone, giving "YWI=".
TEST(Base64Encode, StringFormStopsAtTheFirstNul) {
  EXPECT_EQ("=?ISO-2022-JP?B?YWJj?=", Bytes(System::base64_encode(C_String("abc"), true, true)));
  EXPECT_EQ("YWI=", Bytes(System::base64_encode(ByteString("ab\0cd"sv), false, false)));
  // Nothing to encode: no framing either.
  EXPECT_EQ("", Bytes(System::base64_encode(C_String(""), true, true)));
  // "\0ab" is empty up to its NUL, so, as with "", no framing is written.
  EXPECT_EQ("", Bytes(System::base64_encode(ByteString("\0ab"sv), true, true)));
}

TEST(Base64Encode, EveryByteAndLengthComesBackThroughTheDecoder) {
  // Bytes 1-255 (a zero byte would end the decoded text), every group remainder.
  std::string all;
  // A zero byte is left out because the decoded text would end at it, which would hide the
  // remaining bytes.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  // The lengths leave remainders 1, 2, 0, 1, 2 and 0 when divided by 3 (255 = 85 * 3), so every
  // padding shape is covered.
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4},
                        std::size_t{254}, all.size()}) {
    const std::string bytes = all.substr(0, n);
    SCOPED_TRACE(n);
    const C_String word = Encode(bytes, true, true);
    // Each started group of three bytes gives four characters, plus 16 for "=?ISO-2022-JP?B?" and
    // 2 for "?=". For example, n = 4 gives 4 * 2 + 18 = 26.
    EXPECT_EQ(4 * ((n + 2) / 3) + 18, static_cast<std::size_t>(word.Length()));
    // The "x" and "y" around the word check that the decoder removes exactly the framing and keeps
    // the text next to it.
    EXPECT_EQ(Hex("x" + bytes + "y"), Hex(System::base64_decode(C_String("x") + word + "y")));
  }
}

// A decoder's input and output, and why the case is there.
struct DecodeCase {
  // Printed by SCOPED_TRACE, so a failing row names itself.
  const char* why;
  std::string_view in;
  std::string_view out;
};
// Only the ISO-2022-JP B prefix is recognised, in any letter case. The rows fix what happens at
// each malformed spot; for example, in "YW*Jj?= tail" the '*' ends the word after "a", and "*Jj?="
// is dropped.
constexpr DecodeCase kDecodeCases[] = {
    {"no word", "Subject: hello", "Subject: hello"},
    {"empty", "", ""},
    {"one word", "Subject: =?ISO-2022-JP?B?YWJj?=", "Subject: abc"},
    {"lower-case prefix", "Subject: =?iso-2022-jp?B?YWJj?=", "Subject: abc"},
    {"mixed-case prefix", "=?Iso-2022-Jp?b?YWJj?=", "abc"},
    {"text after the word stays", "Re: =?ISO-2022-JP?B?YWJj?= (2)", "Re: abc (2)"},
    {"two words, space kept", "=?ISO-2022-JP?B?YWJj?= =?ISO-2022-JP?B?ZGVm?=", "abc def"},
    {"two words adjacent", "=?ISO-2022-JP?B?YWJj?==?ISO-2022-JP?B?ZGVm?=", "abcdef"},
    {"padded words", "=?ISO-2022-JP?B?YQ==?=|=?ISO-2022-JP?B?YWI=?=", "a|ab"},
    {"unpadded group", "=?ISO-2022-JP?B?YWI?=", "ab"},
    {"no closing ?=", "x =?ISO-2022-JP?B?YWJj", "x abc"},
    {"no closing, invalid byte ends it", "=?ISO-2022-JP?B?YWJj def", "abc"},
    {"invalid byte ends the word", "=?ISO-2022-JP?B?YW*Jj?= tail", "a tail"},
    {"invalid first byte", "=?ISO-2022-JP?B?*YWJj?=!", "!"},
    {"empty word", "a=?ISO-2022-JP?B?" "?=b", "ab"},
    {"unclosed word before another", "=?ISO-2022-JP?B?YWJj =?ISO-2022-JP?B?ZGVm?=", "YWJj def"},
    {"prefix with nothing after it", "abc =?ISO-2022-JP?B?", "abc =?ISO-2022-JP?B?"},
    {"?= before the first prefix", "a?= =?ISO-2022-JP?B?YWJj?=", "a?= =?ISO-2022-JP?B?YWJj?="},
    {"other charset", "=?UTF-8?B?YWJj?=", "=?UTF-8?B?YWJj?="},
    {"other encoding", "=?ISO-2022-JP?Q?abc?=", "=?ISO-2022-JP?Q?abc?="},
    {"?= between words ends the scan",
     "=?ISO-2022-JP?B?YWJj?= x?= =?ISO-2022-JP?B?ZGVm?=", "abc x?= =?ISO-2022-JP?B?ZGVm?="},
    {"decoded zero ends the result", "=?ISO-2022-JP?B?YQBi?= tail", "a"},
    {"NUL in the text ends the result", "a\0b =?ISO-2022-JP?B?YWJj?="sv, "a"},
    {"NUL in a text without words", "a\0=?x"sv, "a\0=?x"sv},
    // Decoded bytes are not scanned again: neither a word they spell nor a
    // "?=" among them changes what follows.
    {"decoded word text stays",
     "=?ISO-2022-JP?B?PT9JU08tMjAyMi1KUD9CP1lXSmo/PQ==?=", "=?ISO-2022-JP?B?YWJj?="},
    {"decoded ?= does not stop the scan",
     "=?ISO-2022-JP?B?eD89eQ==?= =?ISO-2022-JP?B?YWJj?=", "x?=y abc"},
    {"Japanese subject",
     "Subject: =?ISO-2022-JP?B?GyRCN29MPiROJUYlOSVIISdGfEtcOGwlYSE8JWsbKEI=?=",
     "Subject: \x1B$B7oL>$N%F%9%H!'F|K\\8l%a!<%k\x1B(B"},  // 件名のテスト：日本語メール
};

// ByteString(c.in) keeps the bytes after an embedded NUL, so the NUL rows actually reach the
// decoder; Hex makes those bytes visible if a row fails.
TEST(Base64Decode, HeaderCases) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Hex(c.out), Hex(System::base64_decode(ByteString(c.in))));
  }
}

// Round trip through this file's encoder: a real ISO-2022-JP subject with escape sequences,
// followed by a CRLF that must survive decoding.
TEST(Base64Decode, JapaneseSubjectEncodedHereComesBackAsTheSameBytes) {
  const std::string jis = "\x1B$B7oL>$N%F%9%H!'F|K\\8l%a!<%k\x1B(B";
  const C_String header = C_String("Subject: ") + Encode(jis, true, true) + "\r\n";
  EXPECT_EQ(Hex("Subject: " + jis + "\r\n"), Hex(System::base64_decode(header)));
}

TEST(Base64Decode, ManyWordsAreEachDecodedOnce) {
  // About a mebibyte of words: one pass, no nesting per word.
  std::string header;
  std::string expected;
  // Alternates upper- and lower-case prefixes and space and tab separators until the header
  // reaches 1 << 20 bytes.
  for (int i = 0; header.size() < (1u << 20); ++i) {
    header += i % 2 == 0 ? "=?ISO-2022-JP?B?YWJj?= " : "=?iso-2022-jp?b?ZGVm?=\t";
    expected += i % 2 == 0 ? "abc " : "def\t";
  }
  const C_String decoded = System::base64_decode(ByteString(header));
  // The length is asserted first, and the contents are compared with EXPECT_TRUE, so a failure
  // does not print two mebibyte strings.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(decoded.Length()));
  EXPECT_TRUE(Bytes(decoded) == expected);
}

// Malformed escapes stay as written. In "==41", the first '=' is not followed by hex digits, so it
// is kept, and "=41" then becomes 'A'. A lone "=\r" is not a soft break.
TEST(QuotedPrintableDecode, Cases) {
  const DecodeCase cases[] = {
      {"plain", "plain text", "plain text"},
      {"empty", "", ""},
      {"escape", "a=3Db", "a=b"},
      {"lower-case hex", "a=3db=e9", "a=b\xE9"},
      {"soft break CR LF", "ab=\r\ncd", "abcd"},
      {"soft break LF", "ab=\ncd", "abcd"},
      {"= at the end", "abc=", "abc"},
      {"hard line breaks stay", "a\r\nb\n", "a\r\nb\n"},
      {"non-hex escape kept", "abc=ZZdef", "abc=ZZdef"},
      {"half-hex escape kept", "abc=Agx", "abc=Agx"},
      {"one digit at the end kept", "abc=A", "abc=A"},
      {"= before CR alone kept", "a=\rb", "a=\rb"},
      {"= before another escape", "==41", "=A"},
      {"=00 ends the result", "abc=00def", "abc"},
      {"NUL in the text ends it", "ab\0=41"sv, "ab"},
      {"ISO-2022-JP run", "=1B$BF|K\\8l=1B(B!", "\x1B$BF|K\\8l\x1B(B!"},
      {"soft breaks and escapes in a run", "=1B$BF|=\r\nK\\=\n8l=3D=1B(B", "\x1B$BF|K\\8l=\x1B(B"},
      {"malformed escape in a run", "=1B$BF|=ZZ=1B(B", "\x1B$BF|=ZZ\x1B(B"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Hex(c.out), Hex(System::quoted_printable_decode(ByteString(c.in))));
  }
}

// The register algorithm exactly as the CRC is defined, bit by bit.
int RegisterCrc(std::string_view data) {
  // Bits 8 to 23 hold the 16-bit register, and each new byte is ORed into the free low byte. Bits
  // from 24 upward are never masked off, but left shifts never bring them back down, so they
  // cannot reach the result.
  std::uint32_t r = 0;
  for (unsigned char byte : data) {
    r |= byte;
    for (int i = 0; i < 8; ++i) {
      r <<= 1;
      // A one shifted into bit 24 means the polynomial 0x1021, placed at bit 8, is XORed in. For
      // "A" (0x41) this never happens: r becomes 0x4100, and the result is 0x41.
      if ((r & 0x1000000) != 0) r ^= 0x102100;
    }
  }
  // No zero bytes are appended, so this is the CRC of the message before augmentation; adding two
  // zero bytes gives the CRC-16/XMODEM value, as CheckValues shows.
  return static_cast<int>((r >> 8) & 0xFFFF);
}

int Crc(std::string_view data) {
  // The library takes the length as an int; the string_view's size is narrowed to fit.
  return System::crc16(reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size()));
}

TEST(Crc16, CheckValues) {
  EXPECT_EQ(0, Crc(""));
  EXPECT_EQ(0x0041, Crc("A"));
  EXPECT_EQ(0xBEEF, Crc("123456789"));
  // Followed by two zero bytes: the CRC-16/XMODEM check value.
  EXPECT_EQ(0x31C3, Crc("123456789\0\0"sv));
  // A null pointer, or a negative length with a valid pointer, yields 0 rather than reading any
  // memory.
  EXPECT_EQ(0, System::crc16(nullptr, 5));
  EXPECT_EQ(0, System::crc16(reinterpret_cast<const unsigned char*>("abc"), -1));
}

TEST(Crc16, MatchesTheRegisterAlgorithmAtEveryLength) {
  std::string data;
  std::uint32_t x = 12345;
  for (int i = 0; i < 1000; ++i) {
    // A fixed linear congruential sequence, so every run hashes the same bytes. Bits 16 to 23 of
    // each state are used as the byte.
    x = x * 1103515245 + 12345;
    data += static_cast<char>(x >> 16);
  }
  // Every prefix length from 0 to 40, so each position of a byte within the loop is compared
  // against the register version.
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(RegisterCrc(std::string_view(data).substr(0, n)),
              Crc(std::string_view(data).substr(0, n)));
  }
  EXPECT_EQ(RegisterCrc(data), Crc(data));
  // 300 bytes of 0xFF set every input bit, so the polynomial is XORed in on most shifts.
  EXPECT_EQ(RegisterCrc(std::string(300, '\xFF')), Crc(std::string(300, '\xFF')));
}

// The table mixes the shapes a parser must handle: comment lines (one of them indented), a
// trailing comment, tab separators, a CRLF line, a type with no extensions, "txt" listed twice,
// and a last line without a newline.
constexpr std::string_view kMimeTable =
    "# MIME types: type and extensions; .txt in a comment\n"
    "text/plain\t\ttxt text conf\n"
    "text/html html htm\n"
    "image/jpeg  jpeg jpg jpe   # png is not here\n"
    "application/x-second txt\n"
    "   # indented comment tiff\n"
    "type/no-extensions\n"
    "\n"
    "text/csv csv\r\n"
    "application/x-last last";

TEST(MimeTable, RowsByKey) {
  struct Case {
    const char* key;
    const char* type;
  };
  // A key matches only as a single '.' followed by a whole extension, in any letter case. Keys
  // without the dot, with a doubled dot, with a trailing blank, or that are only part of an
  // extension (".te") give "".
  const Case cases[] = {
      {".txt", "text/plain"},  // the first line that lists it wins
      {".TXT", "text/plain"},
      {".Htm", "text/html"},
      {".conf", "text/plain"},
      {".jpe", "image/jpeg"},
      {".csv", "text/csv"},
      {".last", "application/x-last"},
      {".png", ""},
      {".tiff", ""},
      {".no-extensions", ""},
      {".nope", ""},
      {"txt", ""},
      {".", ""},
      {"", ""},
      {".txt ", ""},
      {"..txt", ""},
      {".te", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.type, platform::find_content_type(kMimeTable, c.key));
  }
  // An empty table finds nothing, even for a key that would otherwise match.
  EXPECT_EQ("", platform::find_content_type("", ".txt"));
}

// Points NOKRA_MIME_TYPES at a table in the test's directory and puts the
// variable back afterwards.
class ContentTypeTest : public test::TempDirTest {
 protected:
  // Declared as a member, so the variable is restored when each test ends, even if an assertion
  // fails partway through.
  test::ScopedEnv table_{"NOKRA_MIME_TYPES"};
};

TEST_F(ContentTypeTest, ReadsTheTableTheEnvironmentNames) {
  WriteFile(PathOf("mime.types"), kMimeTable);
  // The last argument, 1, overwrites any value the environment already had.
  ASSERT_EQ(0, setenv("NOKRA_MIME_TYPES", PathOf("mime.types").c_str(), 1));
  // Mixed case ".TxT" still finds text/plain, read here from the file rather than from a string.
  EXPECT_EQ("text/plain", Bytes(System::getContentType(C_String(".TxT"))));
  EXPECT_EQ("text/csv", Bytes(System::getContentType(C_String(".csv"))));
  EXPECT_EQ("", Bytes(System::getContentType(C_String(".png"))));
  // The key is read up to its first NUL.
  EXPECT_EQ("text/plain", Bytes(System::getContentType(ByteString(".txt\0x"sv))));
  EXPECT_EQ("", Bytes(System::getContentType(C_String(""))));
}

TEST_F(ContentTypeTest, MissingTableGivesEmpty) {
  // A path to a file that does not exist yields an empty type, not a failure.
  ASSERT_EQ(0, setenv("NOKRA_MIME_TYPES", PathOf("missing.types").c_str(), 1));
  EXPECT_EQ("", Bytes(System::getContentType(C_String(".txt"))));
}

}  // namespace
}  // namespace nokra
