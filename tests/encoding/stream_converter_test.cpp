// C_StreamConverter: the one-shot System routines are the oracle; every input is
// fed cut at every position, in one-byte chunks and in chunks at the slice edges.
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

using common::System;
using test::Bytes;
using test::ByteString;
using test::Hex;
using test::Units;
using test::Utf16;
using test::Utf16LeBytes;
using test::Utf16LeUnits;

// 64 KiB. The chunk plans in LongTextInChunksAtSliceEdgesEqualsOneShot use one byte below it,
// exactly it, one byte above it, and three times it, so input cuts land on and beside this edge.
constexpr std::size_t kSlice = 64 * 1024;

// Pairs a character set with the name that SCOPED_TRACE prints, so a failure names the pair of
// encodings.
struct Enc {
  CharCode::CHAR_TYPE type;
  const char* name;
};
// The six encodings tried against each other. UTF16 (byte order read from the mark), UTF7, UTF32
// and UNKNOWN are left out and are only tested further down.
constexpr Enc kEncodings[] = {
    {CharCode::SJIS, "SJIS"}, {CharCode::EUC, "EUC"},         {CharCode::JIS, "JIS"},
    {CharCode::UTF8, "UTF8"}, {CharCode::UTF16LE, "UTF16LE"}, {CharCode::UTF16BE, "UTF16BE"},
};

// True for the three byte-oriented Japanese encodings. OneShot links any two of them through
// Shift_JIS. Both tests skip a pair where one of them is on both sides, because OneShot has no
// oracle for that case.
bool IsLegacy(CharCode::CHAR_TYPE t) {
  return t == CharCode::SJIS || t == CharCode::EUC || t == CharCode::JIS;
}

std::u16string Swapped(std::u16string units) {
  // The char16_t is promoted to int before the shifts, and the cast drops the high bits. For
  // example, 0x3042 gives (0x304200 | 0x30) truncated, which is 0x4230. Feeding swapped units to
  // the little-endian helpers turns them into big-endian bytes, and turns big-endian bytes back
  // into units.
  for (char16_t& u : units) u = static_cast<char16_t>(u << 8 | u >> 8);
  return units;
}

// The whole input through the one-shot routines, composed through Shift_JIS
// between legacy encodings and through UTF-16 otherwise (UTF-16 input passes
// through UTF-8 once, which replaces its lone surrogates). Not for one legacy
// encoding on both sides, which the stream validates and copies.
std::string OneShot(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, const std::string& in) {
  // Starts from Shift_JIS. EUC and JIS input are first converted to it, so the legacy-to-legacy
  // path needs only the three steps at the end.
  C_String sjis = ByteString(in);
  if (from == CharCode::EUC) sjis = System::euc_to_sjis(sjis);
  if (from == CharCode::JIS) sjis = System::jis_to_sjis(sjis);
  if (!(IsLegacy(from) && IsLegacy(to))) {
    std::u16string wide;
    if (IsLegacy(from)) wide = Units(System::sjis_to_utf16(sjis));
    if (from == CharCode::UTF8) wide = Units(System::utf8_to_utf16(ByteString(in)));
    if (from == CharCode::UTF16LE) wide = Utf16LeUnits(in);
    if (from == CharCode::UTF16BE) wide = Swapped(Utf16LeUnits(in));
    // Only UTF16LE and UTF16BE input get here. The round trip through UTF-8 makes the oracle
    // replace their lone surrogates as the stream does.
    if (!IsLegacy(from) && from != CharCode::UTF8) {
      wide = Units(System::utf8_to_utf16(System::utf16_to_utf8(C_WString(wide.c_str()))));
    }
    if (to == CharCode::UTF8) return Bytes(System::utf16_to_utf8(C_WString(wide.c_str())));
    if (to == CharCode::UTF16LE) return Utf16LeBytes(wide);
    if (to == CharCode::UTF16BE) return Utf16LeBytes(Swapped(wide));
    // A legacy target with non-legacy input drops out of the block as Shift_JIS and takes the same
    // final step as the legacy pairs.
    sjis = System::utf16_to_sjis(C_WString(wide.c_str()));
  }
  if (to == CharCode::EUC) return Bytes(System::sjis_to_euc(sjis));
  if (to == CharCode::JIS) return Bytes(System::sjis_to_jis(sjis, 0));
  return Bytes(sjis);
}

// What one streamed run gives: the bytes the sink received, the two problem counts, and where the
// first of each problem was found. The counts start at zero in case the converter is never
// queried.
struct Result {
  std::string bytes;
  std::int64_t substitutions = 0;
  std::int64_t invalid = 0;
  C_StreamConverter::tag_Position first_substitution;
  C_StreamConverter::tag_Position first_invalid;
};

// What the one-shot routines give: ISO-2022-JP runs end with ESC ( J.
C_StreamConverter::tag_Options Roman() {
  // Only jis_roman is set. The other options keep their defaults, so line ends and marks behave as
  // in a run with no options.
  C_StreamConverter::tag_Options options;
  options.jis_roman = true;
  return options;
}

// Feeds `in` in chunks of the given sizes (the last one repeated), then finishes.
Result Stream(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, const std::string& in,
              const std::vector<std::size_t>& chunks,
              const C_StreamConverter::tag_Options& options = {}) {
  // The sink appends every piece and always accepts it. A Write or Finish that returns anything
  // other than 1 therefore comes from the converter itself.
  Result r;
  C_StreamConverter conv(
      from, to,
      [&r](const char* p, std::size_t n) {
        r.bytes.append(p, n);
        return true;
      },
      options);
  std::size_t at = 0;
  for (std::size_t i = 0; at < in.size(); ++i) {
    // Chunk i uses chunks[i], and the last size is reused once the list runs out. Each chunk is
    // clipped to what is left of the input. A size of 0 makes a zero-length Write: with {0, n} the
    // first call passes no bytes and the second passes everything.
    const std::size_t n = std::min(chunks[std::min(i, chunks.size() - 1)], in.size() - at);
    EXPECT_EQ(1, conv.Write(in.data() + at, n));
    at += n;
  }
  // Finish flushes whatever a chunk edge left pending, such as a cut lead byte. It must come
  // before the counts and positions are read.
  EXPECT_EQ(1, conv.Finish());
  r.substitutions = conv.GetSubstitutionCount();
  r.invalid = conv.GetInvalidCount();
  r.first_substitution = conv.GetFirstSubstitution();
  r.first_invalid = conv.GetFirstInvalid();
  return r;
}

// Only offset and line are compared. Other members of tag_Position, if there are any, are not
// checked.
void ExpectSamePosition(const C_StreamConverter::tag_Position& a,
                        const C_StreamConverter::tag_Position& b) {
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.line, b.line);
}

// Both counts and both first positions must agree, so chunking may change neither what is found
// nor where it is reported.
void ExpectSameTally(const Result& a, const Result& b) {
  EXPECT_EQ(a.substitutions, b.substitutions);
  EXPECT_EQ(a.invalid, b.invalid);
  ExpectSamePosition(a.first_substitution, b.first_substitution);
  ExpectSamePosition(a.first_invalid, b.first_invalid);
}

// Every two-chunk split and one-byte chunks give `expected`.
void ExpectEverySplit(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, const std::string& in,
                      const std::string& expected,
                      const C_StreamConverter::tag_Options& options = {}) {
  // A chunk of in.size() + 1 is never zero and never smaller than the input, so this is a single
  // Write. It is no Write at all when the input is empty. Its tallies are the reference for every
  // later run.
  const Result whole = Stream(from, to, in, {in.size() + 1}, options);
  ASSERT_EQ(Hex(expected), Hex(whole.bytes)) << "in one chunk";
  // The bound is inclusive. split 0 tests a leading empty Write, and split == in.size() puts
  // everything in the first chunk with nothing after it. Empty input gives just the one split 0
  // run.
  for (std::size_t split = 0; split <= in.size(); ++split) {
    const Result r = Stream(from, to, in, {split, in.size()}, options);
    ASSERT_EQ(Hex(expected), Hex(r.bytes)) << "cut at " << split;
    // Tallies are checked against the single-chunk run rather than fixed numbers. Positions must
    // therefore be stable across cuts even where the test states no expected value.
    ExpectSameTally(whole, r);
  }
  // One-byte chunks cut every multibyte sequence, escape and CR LF pair, and each of these must be
  // carried across Write calls.
  const Result bytewise = Stream(from, to, in, {1}, options);
  ASSERT_EQ(Hex(expected), Hex(bytewise.bytes)) << "in one-byte chunks";
  ExpectSameTally(whole, bytewise);
}

// Text with ASCII, CR LF, a lone LF and CR, kanji runs, hiragana, half-width
// katakana with sound marks, NEC and IBM extensions, a '?', and characters
// without a CP932 form (the copyright sign, an emoji as a surrogate pair).
const std::u16string kBase =
    Utf16("Hello, 世界!\r\nあいう ｱｲｳｶﾞﾊﾟ カタカナ\n漢字漢字漢字\r①②ⅰ纊 a?b © 😀 end");

// The base text in `type`, then bytes that probe its malformed cases.
std::string Sample(CharCode::CHAR_TYPE type) {
  // The base text goes through the one-shot routine, so the characters without a CP932 form arrive
  // already replaced. Only the appended bytes are malformed.
  const C_String sjis = System::utf16_to_sjis(C_WString(kBase.c_str()));
  switch (type) {
    case CharCode::SJIS:
      // A lead byte before a CR, an undefined pair, single 0xA0 and 0xFD, and a
      // lead byte cut by the end.
      return Bytes(sjis) +
             "\x82\r\n"
             "\x85\x40"
             "\xA0\xFD"
             "x\x88";
    case CharCode::EUC:
      // Single shift 3, a lone 0xA4 before ASCII, 0x8E cut by the end.
      return Bytes(System::sjis_to_euc(sjis)) +
             "\x8F\xA1\xA1"
             "\xA4"
             "a\x8E";
    // The JIS base is built with the second argument 1, while OneShot passes 0 when writing JIS.
    // The two calls are not interchangeable here.
    case CharCode::JIS:
      // A double-byte-mode byte before a LF, an escape cut by the end.
      return Bytes(System::sjis_to_jis(sjis, 1)) + "\x1B$B$\n\x1B$@$\"\x1B(B\x1B$";
    case CharCode::UTF8:
      // A cut sequence before ASCII, a stray continuation, an overlong form, a
      // surrogate, and a four-byte sequence cut by the end.
      return Bytes(System::utf16_to_utf8(C_WString(kBase.c_str()))) +
             "\xE3\x81"
             "x\x80\xC0\xAF\xED\xA0\x80"
             "\xF0\x9F\x98";
    // The lone surrogate is followed by 'x', so the unit after it must still be read as a
    // character.
    case CharCode::UTF16LE:
      return Utf16LeBytes(kBase + u'\xD800' + u"x");  // a lone high surrogate
    // UTF16BE: a lone low surrogate instead, written big-endian through Swapped.
    default:
      return Utf16LeBytes(Swapped(kBase + u'\xDC00' + u"x"));
  }
}

// Every ordered pair of the six encodings except a legacy encoding to itself, which is 33 pairs.
// Each uses its sample with the broken tail, and each is checked at every cut against OneShot.
TEST(StreamConverter, EveryPairAtEverySplitEqualsOneShot) {
  for (const Enc& from : kEncodings) {
    for (const Enc& to : kEncodings) {
      if (from.type == to.type && IsLegacy(from.type)) continue;
      SCOPED_TRACE(testing::Message() << from.name << " to " << to.name);
      const std::string in = Sample(from.type);
      // Roman() is needed because OneShot's JIS output ends double-byte runs with ESC ( J, and a
      // default stream run ends them with ESC ( B.
      ExpectEverySplit(from.type, to.type, in, OneShot(from.type, to.type, in), Roman());
    }
  }
}

TEST(StreamConverter, LongTextInChunksAtSliceEdgesEqualsOneShot) {
  std::u16string text;
  // Each round adds the base text and then i % 7 'x's (0, 1, …, 6), so successive copies start at
  // shifting offsets. The loop stops at 120000 units or more, which is more than one slice in
  // every encoding.
  for (int i = 0; text.size() < 120000; ++i) {
    text += kBase;
    // Vary the alignment of everything against the slice edges.
    text.append(static_cast<std::size_t>(i % 7), u'x');
  }
  // A fixed seed, so the random plan and any failure repeat from run to run.
  std::mt19937 random(17);
  const std::vector<std::vector<std::size_t>> plans = {
      {kSlice - 1}, {kSlice}, {kSlice + 1}, {3 * kSlice}, {kSlice - 1, 1, 2}, {4093}};
  for (const Enc& from : kEncodings) {
    std::string in;
    const C_WString wide(text.c_str());
    switch (from.type) {
      case CharCode::UTF8:
        in = Bytes(System::utf16_to_utf8(wide));
        break;
      case CharCode::UTF16LE:
        in = Utf16LeBytes(text);
        break;
      case CharCode::UTF16BE:
        in = Utf16LeBytes(Swapped(text));
        break;
      case CharCode::EUC:
        in = Bytes(System::sjis_to_euc(System::utf16_to_sjis(wide)));
        break;
      case CharCode::JIS:
        in = Bytes(System::sjis_to_jis(System::utf16_to_sjis(wide), 1));
        break;
      default:
        in = Bytes(System::utf16_to_sjis(wide));
    }
    for (const Enc& to : kEncodings) {
      if (from.type == to.type && IsLegacy(from.type)) continue;
      SCOPED_TRACE(testing::Message() << from.name << " to " << to.name);
      const std::string expected = OneShot(from.type, to.type, in);
      std::vector<std::size_t> random_plan;
      // Draws chunk sizes of 1 to 40000 until their sum reaches the input size. A new plan is
      // drawn for each target encoding because the generator is shared.
      for (std::size_t at = 0; at < in.size(); at += random_plan.back()) {
        random_plan.push_back(std::uniform_int_distribution<std::size_t>(1, 40000)(random));
      }
      std::vector<std::vector<std::size_t>> all = plans;
      all.push_back(random_plan);
      for (const auto& plan : all) {
        const Result r = Stream(from.type, to.type, in, plan, Roman());
        // The size is checked first so that a length mismatch is reported as plain numbers. The
        // contents are then compared directly rather than as Hex.
        ASSERT_EQ(expected.size(), r.bytes.size()) << "first chunk " << plan[0];
        ASSERT_TRUE(expected == r.bytes) << "first chunk " << plan[0];
      }
    }
  }
}

// The input goes from UTF-8 into each legacy target one byte at a time. The literal '?' in it must
// not count as a substitution.
TEST(StreamConverter, CountsCharactersWithoutAShiftJisForm) {
  // The copyright and euro signs have no CP932 form; the '?' of the text is not
  // a substitution. A character beyond U+FFFF is one '?' too.
  const std::string in =
      "\xC2\xA9"
      "a?"
      "\xE2\x82\xAC"
      "\xF0\x9F\x98\x80";
  for (const auto to : {CharCode::SJIS, CharCode::EUC, CharCode::JIS}) {
    const Result r = Stream(CharCode::UTF8, to, in, {1});
    // ©, €, and the emoji each give one '?', which makes 3 substitutions. The four-byte emoji does
    // not give a pair of them.
    EXPECT_EQ("?a???", r.bytes);
    EXPECT_EQ(3, r.substitutions);
    EXPECT_EQ(0, r.invalid);
  }
  // UTF-16 can hold all three characters, so nothing is substituted.
  EXPECT_EQ(0, Stream(CharCode::UTF8, CharCode::UTF16LE, in, {1}).substitutions);
}

// One line-end test: the why string for SCOPED_TRACE, the pair of encodings, the LINE_END mode,
// and the exact input and expected output.
struct LineCase {
  const char* why;
  CharCode::CHAR_TYPE from;
  CharCode::CHAR_TYPE to;
  C_StreamConverter::LINE_END line_end;
  std::string in;
  std::string out;
};

TEST(StreamConverter, LineEnds) {
  using C = C_StreamConverter;
  // In the UTF-16BE row the unit 0x0D0A is neither CR nor LF, so it becomes a three-byte UTF-8
  // character. Then CR, CR LF and LF each become one CR LF, giving three. The library rows show
  // the mode depends on the side where JIS appears.
  const LineCase cases[] = {
      {"LF: CR LF, CR and LF all become LF", CharCode::SJIS, CharCode::SJIS, C::LINE_END_LF,
       "a\r\nb\rc\nd\r", "a\nb\nc\nd\n"},
      {"CRLF: through UTF-16", CharCode::UTF8, CharCode::UTF16LE, C::LINE_END_CRLF, "a\r\nb\rc\n\n",
       Utf16LeBytes(u"a\r\nb\r\nc\r\n\r\n")},
      {"CRLF: from UTF-16 units", CharCode::UTF16BE, CharCode::UTF8, C::LINE_END_CRLF,
       Utf16LeBytes(Swapped(u"\x0D0A\r\r\n\n")), "\xE0\xB4\x8A\r\n\r\n\r\n"},
      {"library: JIS input makes a lone LF CR LF", CharCode::JIS, CharCode::SJIS,
       C::LINE_END_LIBRARY, "a\nb\r\n", "a\r\nb\r\n"},
      {"library: JIS output drops CR", CharCode::SJIS, CharCode::JIS, C::LINE_END_LIBRARY,
       "\x82\xA0\r\nb\r", "\x1B$B$\"\x1B(B\nb"},
      {"keep: JIS input as it is", CharCode::JIS, CharCode::UTF8, C::LINE_END_KEEP,
       "\x1B$B$\"\x1B(B\na\r\n", "\xE3\x81\x82\na\r\n"},
      {"keep: JIS output keeps CR", CharCode::EUC, CharCode::JIS, C::LINE_END_KEEP, "\xA4\xA2\r\n",
       "\x1B$B$\"\x1B(B\r\n"},
      {"LF: JIS to JIS", CharCode::JIS, CharCode::JIS, C::LINE_END_LF, "a\r\n\x1B$B$\"\x1B(B\r",
       "a\n\x1B$B$\"\x1B(B\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.why);
    C_StreamConverter::tag_Options options;
    options.line_end = c.line_end;
    ExpectEverySplit(c.from, c.to, c.in, c.out, options);
  }
}

// A UTF16 source reads its order from the mark. UTF16LE and UTF16BE sources treat a mark as a
// character unless skip_bom is set. write_bom adds a mark to UTF-8 and UTF-16 output.
TEST(StreamConverter, ByteOrderMarks) {
  using namespace std::string_literals;
  const std::string le =
      "\xFF\xFE"
      "A\0"
      "\x42\x30"s;  // BOM, A, hiragana a
  const std::string be =
      "\xFE\xFF"
      "\0A"
      "\x30\x42"s;
  const std::string utf8 = "A\xE3\x81\x82";
  C_StreamConverter::tag_Options skip;
  skip.skip_bom = true;
  C_StreamConverter::tag_Options write;
  write.write_bom = true;
  // UTF16 takes its order from the mark and drops it; no mark means little-endian.
  ExpectEverySplit(CharCode::UTF16, CharCode::UTF8, le, utf8);
  ExpectEverySplit(CharCode::UTF16, CharCode::UTF8, be, utf8);
  ExpectEverySplit(CharCode::UTF16, CharCode::UTF8, le.substr(2), utf8);
  // A named order keeps a mark as a character unless asked to drop it.
  ExpectEverySplit(CharCode::UTF16LE, CharCode::UTF8, le, "\xEF\xBB\xBF" + utf8);
  ExpectEverySplit(CharCode::UTF16LE, CharCode::UTF8, le, utf8, skip);
  ExpectEverySplit(CharCode::UTF16BE, CharCode::UTF8, be, utf8, skip);
  ExpectEverySplit(CharCode::UTF8, CharCode::SJIS,
                   "\xEF\xBB\xBF"
                   "A",
                   "A", skip);
  // A mark cut to two bytes is not skipped. It is one broken sequence and gives one '?', and the
  // 'A' after it survives.
  ExpectEverySplit(CharCode::UTF8, CharCode::SJIS,
                   "\xEF\xBB"
                   "A",
                   "?A", skip);
  // Written marks.
  ExpectEverySplit(CharCode::UTF8, CharCode::UTF16BE, utf8, be, write);
  // With write_bom, a UTF16 target writes a little-endian mark and little-endian units, matching
  // le byte for byte.
  ExpectEverySplit(CharCode::UTF8, CharCode::UTF16, utf8, le, write);
  ExpectEverySplit(CharCode::SJIS, CharCode::UTF8, "A\x82\xA0", "\xEF\xBB\xBF" + utf8, write);
  // A mark is written even when the input is empty and nothing else is produced.
  ExpectEverySplit(CharCode::SJIS, CharCode::UTF8, "", "\xEF\xBB\xBF", write);
}

TEST(StreamConverter, NulIsAnOrdinaryCharacterAndAnOddUtf16ByteIsReplaced) {
  using namespace std::string_literals;
  // NUL bytes pass through as characters in both directions, including between a double-byte run
  // and its escapes.
  ExpectEverySplit(CharCode::SJIS, CharCode::UTF8, "a\0\x82\xA0\0"s, "a\0\xE3\x81\x82\0"s);
  ExpectEverySplit(CharCode::EUC, CharCode::JIS, "\xA4\xA2\0\xA4\xA2"s,
                   "\x1B$B$\"\x1B(B\0\x1B$B$\"\x1B(B"s);
  // Three bytes hold one unit and one odd byte. The unit 'A' is kept, and the leftover byte
  // becomes U+FFFD when Finish runs.
  ExpectEverySplit(CharCode::UTF16LE, CharCode::UTF8, "A\0B"s, "A\xEF\xBF\xBD");
}

TEST(StreamConverter, KanaOptionsApplyLineByLine) {
  C_StreamConverter::tag_Options kana;
  // With "KV", a half-width katakana followed by a sound mark becomes one full-width character.
  // This holds even when a Write boundary falls between them.
  kana.kana = "KV";
  // ｶﾞ and ﾊﾟ become ガ and パ however the input is cut; the line end stays.
  ExpectEverySplit(CharCode::SJIS, CharCode::UTF8, "\xB6\xDE\n\xCA\xDF",
                   "\xE3\x82\xAC\n\xE3\x83\x91", kana);
  ExpectEverySplit(CharCode::UTF8, CharCode::EUC,
                   "\xEF\xBD\xB6\xEF\xBE\x9E"
                   "a",
                   "\xA5\xAC"
                   "a",
                   kana);
  // With "a", the full-width letter in the EUC input comes out as ASCII 'A'. The NUL and the CR LF
  // pass through unchanged.
  kana.kana = "a";
  using namespace std::string_literals;
  ExpectEverySplit(CharCode::EUC, CharCode::SJIS, "\xA3\xC1\0\xA3\xC1\r\nx"s, "A\0A\r\nx"s, kana);
}

// Problems are counted apart, and the first of each kind located, whatever the
// chunks: rows {why, from, to, in, out, invalid, substitutions, first invalid
// offset and line, first substitution offset and line}.
struct TallyCase {
  const char* why;
  CharCode::CHAR_TYPE from;
  CharCode::CHAR_TYPE to;
  std::string in;
  std::string out;
  std::int64_t invalid;
  std::int64_t substitutions;
  std::int64_t invalid_at;
  std::int64_t invalid_line;
  std::int64_t missing_at;
  std::int64_t missing_line;
};

TEST(StreamConverter, CountsInvalidInputAndMissingFormsApart) {
  const TallyCase cases[] = {
      {"EUC-JP: a broken pair before a LF, then a character without a Shift_JIS form",
       CharCode::EUC, CharCode::SJIS, "a\n\xA4\x0A\x41\r\n\x8F\xB0\xA1", "a\n?\nA\r\n?", 1, 1, 2, 2,
       7, 4},
      {"UTF-8 to EUC-JP: an emoji is one substitution, a stray byte one invalid", CharCode::UTF8,
       CharCode::EUC, "x\r\xF0\x9F\x98\x80\r\r\x80", "x\r?\r\r?", 1, 1, 8, 4, 2, 2},
      {"Shift_JIS to UTF-8: an undefined pair and a cut lead byte", CharCode::SJIS, CharCode::UTF8,
       "\x85\x40\n\x82", "\xE3\x83\xBB\n\xE3\x83\xBB", 2, 0, 0, 1, -1, 0},
      {"Shift_JIS to ISO-2022-JP: a user-defined code", CharCode::SJIS, CharCode::JIS,
       "\x82\xA0\xF0\x40", "\x1B$B$\"\x1B(B?", 0, 1, -1, 0, 2, 1},
      {"UTF-16LE: a lone surrogate is invalid", CharCode::UTF16LE, CharCode::UTF8,
       std::string("a\0\0\xD8", 4), "a\xEF\xBF\xBD", 1, 0, 2, 1, -1, 0},
      {"nothing wrong", CharCode::UTF8, CharCode::SJIS, "?", "?", 0, 0, -1, 0, -1, 0},
      {"Shift_JIS to UTF-8: an undefined pair between real U+30FB after a long clean run",
       CharCode::SJIS, CharCode::UTF8, "0123456789abcdefg\x81\x45\x85\x40\x81\x45\n\x88",
       "0123456789abcdefg\xE3\x83\xBB\xE3\x83\xBB\xE3\x83\xBB\n\xE3\x83\xBB", 2, 0, 19, 1, -1, 0},
      {"UTF-8 to Shift_JIS: problems after a long clean run and at the last byte", CharCode::UTF8,
       CharCode::SJIS, "0123456789abcdefghij\xE3\x81\x82\xC2\xA9\xE3\x81\x82\xE3\x81",
       "0123456789abcdefghij\x82\xA0?\x82\xA0?", 1, 1, 28, 1, 23, 1},
      {"UTF-8 to UTF-16LE: an overlong three-byte form beside the edges E0 A0, ED 9F and EF BF",
       CharCode::UTF8, CharCode::UTF16LE,
       "0123456789abcdef\xE0\x9F\xBF\xED\x9F\xBF\xEF\xBF\xBF\xE0\xA0\x80\xED\xA0\x80",
       Utf16LeBytes(u"0123456789abcdef\xFFFD\xFFFD\xFFFD\xD7FF\xFFFF\x0800\xFFFD\xFFFD\xFFFD"), 6,
       0, 16, 1, -1, 0},
      {"UTF-16BE to UTF-8: units holding a 0A or 0D byte end no line", CharCode::UTF16BE,
       CharCode::UTF8, Utf16LeBytes(Swapped(u"0123456789\x4E0A\x0D0A\n\xDC00x")),
       "0123456789\xE4\xB8\x8A\xE0\xB4\x8A\n\xEF\xBF\xBDx", 1, 0, 26, 2, -1, 0},
      {"UTF-16LE to Shift_JIS: no form after a long clean run, a lone surrogate at the end",
       CharCode::UTF16LE, CharCode::SJIS, Utf16LeBytes(u"0123456789abcdef\x4E0A\xA9\r\n\xD800"),
       "0123456789abcdef\x8F\xE3?\r\n?", 1, 1, 40, 2, 34, 1},
      {"EUC-JP to UTF-8: a single shift, a cut pair, an undefined pair and a cut end",
       CharCode::EUC, CharCode::UTF8, "0123456789abcdef\xA4\xA2\x8E\xB1\xA4\n\xA9\xA1\xA4\xA2\xA4",
       "0123456789abcdef\xE3\x81\x82\xEF\xBD\xB1?\n\xE3\x83\xBB\xE3\x81\x82?", 3, 0, 20, 1, -1, 0},
  };
  for (const TallyCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The exact output is checked at every cut, then the stated numbers on one single-chunk run.
    // Through ExpectSameTally, those numbers hold for every cut too.
    ExpectEverySplit(c.from, c.to, c.in, c.out);
    const Result r = Stream(c.from, c.to, c.in, {c.in.size() + 1});
    EXPECT_EQ(c.invalid, r.invalid);
    EXPECT_EQ(c.substitutions, r.substitutions);
    EXPECT_EQ(c.invalid_at, r.first_invalid.offset);
    EXPECT_EQ(c.invalid_line, r.first_invalid.line);
    EXPECT_EQ(c.missing_at, r.first_substitution.offset);
    EXPECT_EQ(c.missing_line, r.first_substitution.line);
  }
}

TEST(StreamConverter, AfterTheKanaOptionOnlyTheLineIsKnown) {
  C_StreamConverter::tag_Options kana;
  kana.kana = "KV";
  const std::string in = "\xEF\xBD\xB6\xEF\xBE\x9E\n\xE3\x81\xFF\xC2\xA9";  // ｶﾞ LF, broken, ©
  ExpectEverySplit(CharCode::UTF8, CharCode::SJIS, in, "\x83\x4B\n???", kana);
  const Result r = Stream(CharCode::UTF8, CharCode::SJIS, in, {1}, kana);
  EXPECT_EQ(7, r.first_invalid.offset);  // found before the kana conversion
  EXPECT_EQ(2, r.first_invalid.line);
  // The substitution for © is reported with its line but an offset of -1: once the kana option has
  // rewritten the line, only the line can be given for it.
  EXPECT_EQ(-1, r.first_substitution.offset);
  EXPECT_EQ(2, r.first_substitution.line);
}

// Strict: what comes before the first problem is written, nothing of it, and
// the converter stops there.
TEST(StreamConverter, StrictStopsAtTheFirstProblem) {
  // One strict run: the input, the output written before the first problem, whether that problem
  // is invalid input or a missing form, and where it is.
  struct Case {
    const char* why;
    CharCode::CHAR_TYPE from;
    CharCode::CHAR_TYPE to;
    std::string in;
    std::string out;
    bool invalid;
    std::int64_t offset;
    std::int64_t line;
  };
  const Case cases[] = {
      {"invalid UTF-8", CharCode::UTF8, CharCode::SJIS, "ab\n\xE3\x81\x82\xFFzz", "ab\n\x82\xA0",
       true, 6, 2},
      {"no Shift_JIS form", CharCode::UTF8, CharCode::SJIS, "a\xC2\xA9z", "a", false, 1, 1},
      {"an ISO-2022-JP run is closed", CharCode::UTF8, CharCode::JIS, "\xE3\x81\x82\xC2\xA9z",
       "\x1B$B$\"\x1B(B", false, 3, 1},
      {"between legacy encodings", CharCode::EUC, CharCode::SJIS, "a\r\xA4\xA2\xA4 z",
       "a\r\x82\xA0", true, 4, 2},
      {"a user-defined code", CharCode::SJIS, CharCode::EUC, "a\xF0\x40z", "a", false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    C_StreamConverter::tag_Options options;
    options.strict = true;
    // Run twice, in one-byte chunks and in one chunk. The stop point must not depend on how the
    // input is cut.
    for (std::size_t chunk : {std::size_t{1}, c.in.size()}) {
      std::string out;
      C_StreamConverter conv(
          c.from, c.to,
          [&out](const char* p, std::size_t n) {
            out.append(p, n);
            return true;
          },
          options);
      int ok = 1;
      // The results are ANDed, so a 1 from an earlier Write cannot hide a 0 from a later one or
      // from Finish.
      for (std::size_t at = 0; at < c.in.size(); at += chunk) {
        ok &= conv.Write(c.in.data() + at, std::min(chunk, c.in.size() - at));
      }
      ok &= conv.Finish();
      EXPECT_EQ(0, ok);
      EXPECT_EQ(Hex(c.out), Hex(out));
      const auto where = c.invalid ? conv.GetFirstInvalid() : conv.GetFirstSubstitution();
      EXPECT_EQ(c.offset, where.offset);
      EXPECT_EQ(c.line, where.line);
      // After stopping, the converter refuses more input.
      EXPECT_EQ(0, conv.Write("a", 1));
    }
  }
}

TEST(StreamConverter, JisOutputReturnsToAsciiUnlessRoman) {
  ExpectEverySplit(CharCode::UTF8, CharCode::JIS,
                   "\xE3\x81\x82"
                   "a",
                   "\x1B$B$\"\x1B(B"
                   "a");
  // With jis_roman the double-byte run is closed with ESC ( J, and the 'a' after it is still
  // written as the same byte.
  ExpectEverySplit(CharCode::UTF8, CharCode::JIS,
                   "\xE3\x81\x82"
                   "a",
                   "\x1B$B$\"\x1B(J"
                   "a",
                   Roman());
  // A run still open when the input ends is closed by Finish, with ESC ( B by default.
  ExpectEverySplit(CharCode::SJIS, CharCode::JIS, "\x82\xA0", "\x1B$B$\"\x1B(B");
  ExpectEverySplit(CharCode::EUC, CharCode::JIS, "\xA4\xA2", "\x1B$B$\"\x1B(J", Roman());
}

TEST(StreamConverter, JisVariantsTakeTheirJisX0208Codes) {
  // 〜 ‖ − ¢ £ ¬ — as UTF-8, then ～, which CP932 has.
  const std::string in =
      "\xE3\x80\x9C\xE2\x80\x96\xE2\x88\x92\xC2\xA2\xC2\xA3\xC2\xAC\xE2\x80\x94\xEF\xBD\x9E";
  C_StreamConverter::tag_Options variants;
  variants.jis_variants = true;
  // With jis_variants the first seven characters get double-byte codes in each legacy target. The
  // last one, which CP932 already has, ends on the same code as the first.
  ExpectEverySplit(CharCode::UTF8, CharCode::SJIS, in,
                   "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C\x81\x60", variants);
  ExpectEverySplit(CharCode::UTF8, CharCode::EUC, in,
                   "\xA1\xC1\xA1\xC2\xA1\xDD\xA1\xF1\xA1\xF2\xA2\xCC\xA1\xBD\xA1\xC1", variants);
  ExpectEverySplit(CharCode::UTF8, CharCode::JIS, in, "\x1B$B!A!B!]!q!r\"L!=!A\x1B(B", variants);
  // Without the option, the same seven characters are substitutions and only the last one
  // converts.
  const Result plain = Stream(CharCode::UTF8, CharCode::SJIS, in, {1});
  EXPECT_EQ("???????\x81\x60", plain.bytes);
  EXPECT_EQ(7, plain.substitutions);
  // Legacy input never reads them, so the option changes nothing there.
  ExpectEverySplit(CharCode::SJIS, CharCode::EUC, "\x81\x60", "\xA1\xC1", variants);
}

TEST(StreamConverter, SameEncodingIsValidated) {
  using namespace std::string_literals;
  C_StreamConverter::tag_Options skip;
  skip.skip_bom = true;
  // Well-formed text is copied byte for byte (NEC-selected codes included).
  ExpectEverySplit(CharCode::SJIS, CharCode::SJIS, "a\x82\xA0\xED\x40\xB1\x80",
                   "a\x82\xA0\xED\x40\xB1\x80");
  // The three problems are a lead byte before CR, an undefined pair, and a lead byte cut by the
  // end. Each becomes one '?', and the CR LF and 'x' survive.
  ExpectEverySplit(CharCode::SJIS, CharCode::SJIS, "\x82\r\n\x85\x40x\x88", "?\r\n?x?");
  // The bytes that form a pair, a single shift 2 and a single shift 3 code are copied as they are.
  // The final 0xA4 before LF is replaced.
  ExpectEverySplit(CharCode::EUC, CharCode::EUC, "\xA4\xA2\x8E\xB1\x8F\xB0\xA1\xA4\n",
                   "\xA4\xA2\x8E\xB1\x8F\xB0\xA1?\n");
  ExpectEverySplit(CharCode::UTF8, CharCode::UTF8,
                   "\xEF\xBB\xBF"
                   "a\xE3\x81\xFF",
                   "\xEF\xBB\xBF"
                   "a\xEF\xBF\xBD\xEF\xBF\xBD");
  ExpectEverySplit(CharCode::UTF8, CharCode::UTF8,
                   "\xEF\xBB\xBF"
                   "a",
                   "a", skip);
  // The mark is dropped, 'a' is kept, and the lone low surrogate is written as U+FFFD in
  // little-endian bytes (FD FF).
  ExpectEverySplit(CharCode::UTF16LE, CharCode::UTF16LE,
                   "\xFF\xFE"
                   "a\0\0\xDC"s,
                   "a\0\xFD\xFF"s, skip);
  // ISO-2022-JP is rewritten with this converter's escapes.
  ExpectEverySplit(CharCode::JIS, CharCode::JIS, "\x1B$@$\"\x1B(Ja\x1B(I1\x1B(B",
                   "\x1B$B$\"\x1B(Ba\xB1");
  const Result r = Stream(CharCode::SJIS, CharCode::SJIS, "\x82\r\n\x85\x40x\x88", {1});
  // Rewritten same-encoding input still counts its problems: here three invalid and no
  // substitutions.
  EXPECT_EQ(3, r.invalid);
  EXPECT_EQ(0, r.substitutions);
}

TEST(StreamConverter, ReadsEveryIsoJpEscapeAndJisX0212) {
  // ESC ( I katakana, ESC $ @ and ESC $ B, ESC $ ( D (丂 and ～), back to ASCII.
  const std::string jis = "\x1B(I1^\x1B$@$\"\x1B$B$$\x1B$(D0!\"7\x1B(Bz";
  ExpectEverySplit(CharCode::JIS, CharCode::UTF8, jis,
                   "\xEF\xBD\xB1\xEF\xBE\x9E\xE3\x81\x82\xE3\x81\x84\xE4\xB8\x82\xEF\xBD\x9Ez");
  // To Shift_JIS: the katakana as single bytes, JIS X 0212 as CP932 has it.
  ExpectEverySplit(CharCode::JIS, CharCode::SJIS, jis, "\xB1\xDE\x82\xA0\x82\xA2?\x81\x60z");
  // EUC-JP's JIS X 0212 into Unicode, and into Shift_JIS where CP932 has it.
  ExpectEverySplit(CharCode::EUC, CharCode::UTF8, "\x8F\xB0\xA1\x8F\xD4\xE3",
                   "\xE4\xB8\x82\xE7\xBA\x8A");
  // Of the two JIS X 0212 characters, the first has no Shift_JIS form and becomes '?'. The second
  // is written with the code CP932 gives it.
  ExpectEverySplit(CharCode::EUC, CharCode::SJIS, "\x8F\xB0\xA1\x8F\xD4\xE3", "?\xFA\x5C");
}

// A broken pair becomes one substitute and the byte after it is read again, so
// line ends and ASCII survive; a pair cut by the end becomes one substitute.
TEST(StreamConverter, BrokenInputNeverEatsGoodInput) {
  struct Case {
    const char* why;
    CharCode::CHAR_TYPE from;
    CharCode::CHAR_TYPE to;
    std::string in;
    std::string out;
  };
  const std::string dot = "\xE3\x83\xBB";  // U+30FB
  // Every case has exactly one problem. The output shows that the byte after a broken lead is read
  // again as itself, and a sequence cut by the end still gives one substitute.
  const Case cases[] = {
      {"Shift_JIS lead before LF", CharCode::SJIS, CharCode::UTF8, "\x82\nA", dot + "\nA"},
      {"Shift_JIS lead before a space", CharCode::SJIS, CharCode::EUC, "\x82 A", "? A"},
      {"Shift_JIS lead at the end", CharCode::SJIS, CharCode::UTF8, "A\x82", "A" + dot},
      {"EUC-JP pair before LF", CharCode::EUC, CharCode::UTF8, "\xA4\nA", "?\nA"},
      {"EUC-JP pair before ASCII", CharCode::EUC, CharCode::SJIS,
       "\xA4"
       "A",
       "?A"},
      {"EUC-JP pair at the end", CharCode::EUC, CharCode::JIS, "A\xA4", "A?"},
      {"EUC-JP single shift 3 before LF", CharCode::EUC, CharCode::UTF8, "\x8F\xA1\nA", "?\nA"},
      {"EUC-JP single shift 2 before LF", CharCode::EUC, CharCode::SJIS, "\x8E\nA", "?\nA"},
      {"ISO-2022-JP pair before LF", CharCode::JIS, CharCode::UTF8, "\x1B$B$\n\x1B(BA", "?\nA"},
      {"ISO-2022-JP pair at the end", CharCode::JIS, CharCode::EUC, "\x1B$B$\"$", "\xA4\xA2?"},
      {"UTF-8 sequence before LF", CharCode::UTF8, CharCode::SJIS, "\xE3\x81\nA", "?\nA"},
      {"UTF-8 sequence at the end", CharCode::UTF8, CharCode::UTF16BE, "A\xE3",
       std::string("\0A\xFF\xFD", 4)},
  };
  // Line ends are kept, so each output shows the original LF or space right after the substitute.
  C_StreamConverter::tag_Options keep;
  keep.line_end = C_StreamConverter::LINE_END_KEEP;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectEverySplit(c.from, c.to, c.in, c.out, keep);
    EXPECT_EQ(1, Stream(c.from, c.to, c.in, {1}, keep).invalid);
  }
}

TEST(StreamConverter, StopsWhenTheSinkRefuses) {
  // The sink counts its calls and refuses every piece.
  int calls = 0;
  C_StreamConverter conv(CharCode::SJIS, CharCode::UTF8, [&calls](const char*, std::size_t) {
    ++calls;
    return false;
  });
  // The first refused piece makes Write return 0. The Write and Finish after it also return 0 and
  // never reach the sink, so calls stays at 1.
  EXPECT_EQ(0, conv.Write("abc", 3));
  EXPECT_EQ(0, conv.Write("abc", 3));
  EXPECT_EQ(0, conv.Finish());
  EXPECT_EQ(1, calls);
}

TEST(StreamConverter, UnsupportedCharacterSetsConvertNothing) {
  // None of these three character sets can be used here. The converter reports itself not valid at
  // once, and every call after that returns 0.
  for (const auto type : {CharCode::UTF7, CharCode::UTF32, CharCode::UNKNOWN}) {
    C_StreamConverter conv(type, CharCode::UTF8, [](const char*, std::size_t) { return true; });
    EXPECT_EQ(0, conv.IsValid());
    EXPECT_EQ(0, conv.Write("a", 1));
    EXPECT_EQ(0, conv.Finish());
  }
  C_StreamConverter done(CharCode::SJIS, CharCode::UTF8,
                         [](const char*, std::size_t) { return true; });
  // Finish with no input succeeds, but the converter is then finished and takes no more input.
  EXPECT_EQ(1, done.Finish());
  EXPECT_EQ(0, done.Write("a", 1));
}

}  // namespace
}  // namespace nokra
