// C_EncodingDetector: texts in each encoding, short and long, ASCII-only, binary
// and non-Japanese text, confidence and candidates, and the line-end kinds; the
// result never depends on how the text is cut.
#include <nokra/encoding/c_encoding_detector.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra {
namespace {

using common::System;
using test::Bytes;
using test::Utf16;
using test::Utf16LeBytes;

using Kind = C_EncodingDetector::LINE_END_KIND;
using Candidate = C_EncodingDetector::tag_Candidate;

std::string Encode(CharCode::CHAR_TYPE type, const std::string& utf8) {
  const C_String sjis = System::utf8_to_sjis(C_String(utf8.c_str()));
  std::u16string units = Utf16(utf8);
  switch (type) {
    case CharCode::SJIS:
      return Bytes(sjis);
    case CharCode::EUC:
      return Bytes(System::sjis_to_euc(sjis));
    case CharCode::ISO2022JP:
      return Bytes(System::sjis_to_jis(sjis, 1));
    case CharCode::UTF16LE:
      return Utf16LeBytes(units);
    case CharCode::UTF16BE:
      for (char16_t& u : units) u = static_cast<char16_t>(u << 8 | u >> 8);
      return Utf16LeBytes(units);
    default:
      return utf8;
  }
}

// Whole, and byte by byte: the same answers.
void ExpectGuess(const std::string& bytes, CharCode::CHAR_TYPE type, const char* name,
                 Kind line_end) {
  C_EncodingDetector whole;
  whole.Write(bytes.data(), bytes.size());
  C_EncodingDetector bytewise;
  for (char c : bytes) bytewise.Write(&c, 1);
  for (const C_EncodingDetector* d : {&whole, &bytewise}) {
    EXPECT_EQ(type, d->GetCharType()) << d->GetName();
    EXPECT_STREQ(name, d->GetName());
    EXPECT_STREQ(C_EncodingDetector::GetLineEndName(line_end),
                 C_EncodingDetector::GetLineEndName(d->GetLineEnd()));
  }
}

struct Encoding {
  CharCode::CHAR_TYPE type;
  const char* name;
};
constexpr Encoding kJapanese[] = {
    {CharCode::SJIS, "Shift_JIS"},
    {CharCode::EUC, "EUC-JP"},
    {CharCode::ISO2022JP, "ISO-2022-JP"},
    {CharCode::UTF8, "UTF-8"},
};

TEST(EncodingDetector, JapaneseTextInEachEncoding) {
  const char* texts[] = {
      "あ",                    // one character
      "日本語",                // kanji only
      "カタカナ",              // katakana only
      "今日は良い天気です。",  // one line
      "ﾃｽﾄです",               // half-width katakana, then hiragana
      ("第1章 はじめに\nこの文書は、文字コードの判定を試すためのものです。\n"
       "漢字、ひらがな、カタカナ、ＡＢＣ１２３、そして ASCII が混ざっています。\n"),
  };
  for (const char* text : texts) {
    const Kind eol = std::string(text).find('\n') != std::string::npos
                         ? C_EncodingDetector::LINE_END_LF
                         : C_EncodingDetector::LINE_END_NONE;
    for (const Encoding& e : kJapanese) {
      SCOPED_TRACE(testing::Message() << e.name << ": " << text);
      ExpectGuess(Encode(e.type, text), e.type, e.name, eol);
    }
  }
}

TEST(EncodingDetector, Utf16ByMarkOrByNulPattern) {
  const std::string text = "Line 1: テスト\r\n";
  const Kind crlf = C_EncodingDetector::LINE_END_CRLF;
  ExpectGuess("\xFF\xFE" + Encode(CharCode::UTF16LE, text), CharCode::UTF16LE, "UTF-16LE", crlf);
  ExpectGuess("\xFE\xFF" + Encode(CharCode::UTF16BE, text), CharCode::UTF16BE, "UTF-16BE", crlf);
  ExpectGuess(Encode(CharCode::UTF16LE, text), CharCode::UTF16LE, "UTF-16LE", crlf);
  ExpectGuess(Encode(CharCode::UTF16BE, text), CharCode::UTF16BE, "UTF-16BE", crlf);
  // A byte-level CR LF inside a unit (U+0D0A) is no line end.
  ExpectGuess(Encode(CharCode::UTF16BE, "a\xE0\xB4\x8A"), CharCode::UTF16BE, "UTF-16BE",
              C_EncodingDetector::LINE_END_NONE);
  C_EncodingDetector marked;
  marked.Write(
      "\xEF\xBB\xBF"
      "abc",
      6);
  EXPECT_EQ(CharCode::UTF8, marked.GetCharType());
  EXPECT_EQ(1, marked.HasBom());
  EXPECT_STREQ("UTF-8", marked.GetName());
}

TEST(EncodingDetector, AsciiAndEscapes) {
  ExpectGuess("", CharCode::UTF8, "ASCII", C_EncodingDetector::LINE_END_NONE);
  ExpectGuess("plain text\n", CharCode::UTF8, "ASCII", C_EncodingDetector::LINE_END_LF);
  // Escapes of ISO-2022-JP make it so even when only the kana shift is used.
  ExpectGuess("\x1B(I1\x1B(B", CharCode::ISO2022JP, "ISO-2022-JP",
              C_EncodingDetector::LINE_END_NONE);
  // Another escape (a terminal colour) does not.
  ExpectGuess("\x1B[1mbold\x1B[0m", CharCode::UTF8, "ASCII", C_EncodingDetector::LINE_END_NONE);
}

TEST(EncodingDetector, LineEndKinds) {
  const struct {
    const char* text;
    Kind kind;
  } cases[] = {
      {"a\nb\n", C_EncodingDetector::LINE_END_LF},
      {"a\r\nb\r\n", C_EncodingDetector::LINE_END_CRLF},
      {"a\rb\r", C_EncodingDetector::LINE_END_CR},
      {"a\r\nb\n", C_EncodingDetector::LINE_END_MIXED},
      {"a\rb\r\n", C_EncodingDetector::LINE_END_MIXED},
      {"abc", C_EncodingDetector::LINE_END_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectGuess(c.text, CharCode::UTF8, "ASCII", c.kind);
    ExpectGuess(Encode(CharCode::UTF16LE, std::string("\xE3\x81\x82") + c.text), CharCode::UTF16LE,
                "UTF-16LE", c.kind);
  }
}

TEST(EncodingDetector, FewestMalformedCharactersWin) {
  // Shift_JIS with one cut character at the end is still Shift_JIS.
  ExpectGuess(Encode(CharCode::SJIS, "ひらがなとカタカナ") + "\x82", CharCode::SJIS, "Shift_JIS",
              C_EncodingDetector::LINE_END_NONE);
  // A UTF-8 text with one stray byte stays UTF-8.
  ExpectGuess("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xFF\xE3\x81\x82", CharCode::UTF8, "UTF-8",
              C_EncodingDetector::LINE_END_NONE);
}

// iconv's form of UTF-8 text in `charset`.
std::string Iconv(const char* charset, const std::string& utf8) {
  const test::Iconv to(charset, "UTF-8");
  const std::optional<std::string> out = to(utf8);
  EXPECT_TRUE(out.has_value()) << charset;
  return out.value_or("");
}

std::string Repeat(const std::string& text, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += text;
  return out;
}

// The failures of the previous rules, one row each.
TEST(EncodingDetector, FormerFailures) {
  const std::string prose =
      "最新の版では、文字コードの判定がより正確になりました。漢字と仮名の頻度を数えます。";
  const std::string elf(
      "\x7F"
      "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3E\x00\x01\x00\x00\x00"
      "\x40\x10\x40\x00\x00\x00\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00",
      40);
  const struct {
    const char* why;
    std::string bytes;
    const char* name;
  } cases[] = {
      {"EUC-JP half-width katakana CSV was taken for Shift_JIS",
       Encode(CharCode::EUC, "ﾃﾞｰﾀﾍﾞｰｽ,ｺﾏﾝﾄﾞ,123"), "EUC-JP"},
      {"... at 4 KiB too", Repeat(Encode(CharCode::EUC, "ﾃﾞｰﾀﾍﾞｰｽ,ｺﾏﾝﾄﾞ,123\n"), 4096), "EUC-JP"},
      {"the same CSV in Shift_JIS stays Shift_JIS", Encode(CharCode::SJIS, "ﾃﾞｰﾀﾍﾞｰｽ,ｺﾏﾝﾄﾞ,123"),
       "Shift_JIS"},
      {"UTF-16LE prose without BOM or ASCII was Shift_JIS", Encode(CharCode::UTF16LE, prose),
       "UTF-16LE"},
      {"... and in big-endian order", Encode(CharCode::UTF16BE, prose), "UTF-16BE"},
      {"最 (U+6700, low byte 00) flipped the byte order of short text",
       Encode(CharCode::UTF16LE, "最新版"), "UTF-16LE"},
      {"... big-endian", Encode(CharCode::UTF16BE, "最新版"), "UTF-16BE"},
      {"the start of an executable was Japanese", elf, "binary"},
      {"control bytes without NUL", Repeat("data\x01\x02\x03\x04 ", 64), "binary"},
      {"Latin-1 was Japanese",
       Iconv("ISO-8859-1",
             "Le système a été arrêté : la clé privée n'a pas été "
             "trouvée. Vérifiez le fichier de configuration créé à l'étape précédente."),
       "unknown"},
      {"GB2312 was Japanese",
       Iconv("GB2312", "系统无法找到指定的文件。请检查配置文件的路径是否正确，然后重新启动服务。"),
       "unknown"},
      {"EUC-KR was Japanese",
       Iconv("EUC-KR",
             "시스템이 지정된 파일을 찾을 수 없습니다. 설정 파일의 경로가 올바른지 확인한 다음 "
             "서비스를 다시 시작하십시오."),
       "unknown"},
      {"... and 200 KiB of it, past the point where readings are weeded out",
       Repeat(Iconv("GB2312", "系统无法找到指定的文件。请检查配置文件的路径是否正确。\n"),
              200 << 10),
       "unknown"},
      {"... Latin-1 too",
       Repeat(Iconv("ISO-8859-1",
                    "Vérifiez le fichier de configuration créé à l'étape "
                    "précédente.\n"),
              200 << 10),
       "unknown"},
      {"a short Latin-1 line with one accented letter was Shift_JIS",
       Iconv("ISO-8859-1", "la séquence"), "unknown"},
      {"... guillemets, too", Iconv("ISO-8859-1", "fichier « %s »"), "unknown"},
      {"... one letter in three", Iconv("ISO-8859-1", "Sîn"), "unknown"},
      {"a short GB2312 line was Shift_JIS (half-width katakana)", Iconv("GB2312", "“left”“right"),
       "unknown"},
      {"a short EUC-KR line was Shift_JIS", Iconv("EUC-KR", "설정 파일"), "unknown"},
      {"a short kanji-only line in markup was unknown", Encode(CharCode::SJIS, "<p>沖縄県</p>"),
       "Shift_JIS"},
      {"... a country's name", Encode(CharCode::SJIS, "\">大韓民国 (韓国)</m"), "Shift_JIS"},
      {"2 MB of ASCII before the EUC-JP was no reason for UTF-8",
       Repeat("plain ASCII line of a log file\n", 2 << 20) + Encode(CharCode::EUC, prose),
       "EUC-JP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    C_EncodingDetector d;
    d.Write(c.bytes.data(), c.bytes.size());
    EXPECT_STREQ(c.name, d.GetName());
    const bool refused = std::string(c.name) == "binary" || std::string(c.name) == "unknown";
    EXPECT_EQ(refused ? CharCode::UNKNOWN : d.GetCharType(), d.GetCharType());
    EXPECT_EQ(std::string(c.name) == "binary" ? 1 : 0, d.IsBinary());
    EXPECT_EQ(std::string(c.name) == "unknown" ? 1 : 0, d.IsUnknown());
    EXPECT_GT(d.GetConfidence(), 0.5);
  }
}

// Short Japanese of the kinds other languages' readings come closest to
// stays Japanese in each byte encoding.
TEST(EncodingDetector, ShortJapaneseIsNeverUnknown) {
  const struct {
    const char* why;
    const char* text;
  } cases[] = {
      {"kana only", "ひらがなとカタカナだけ"},
      {"half-width katakana CSV", "ﾃﾞｰﾀ,ｺﾏﾝﾄﾞ,12\r\n"},
      {"... cut inside a row", "ﾞﾘﾝｶ,8729\r\nﾋﾟｳﾗ,"},
      {"kanji only", "情報処理技術者試験"},
      {"one kanji word in ASCII", "name = %s 完了"},
      {"kanji in markup", "<p>大規模集積回路</p>"},
  };
  for (const auto& c : cases) {
    for (const Encoding& e : {kJapanese[0], kJapanese[1]}) {
      SCOPED_TRACE(std::string(c.why) + " in " + e.name);
      const std::string bytes = Encode(e.type, c.text);
      C_EncodingDetector d;
      d.Write(bytes.data(), bytes.size());
      EXPECT_STREQ(e.name, d.GetName());
    }
  }
}

TEST(EncodingDetector, WhereATextStopsBeingWellFormed) {
  const std::string ascii = Repeat("abc\n", 1000);
  const std::string euc = Encode(CharCode::EUC, "日本語のテキスト");
  C_EncodingDetector d;
  d.Write(ascii.data(), ascii.size());
  EXPECT_EQ(-1, d.GetErrorOffset(CharCode::UTF8));
  d.Write(euc.data(), euc.size());
  const auto at = static_cast<std::int64_t>(ascii.size());
  EXPECT_EQ(at, d.GetErrorOffset(CharCode::UTF8));  // 0xC6 0xFC: 0xFC continues nothing
  EXPECT_EQ(-1, d.GetErrorOffset(CharCode::EUC));
  // 0xC6 could be raw half-width katakana, which ISO-2022-JP text may hold.
  EXPECT_EQ(at + 1, d.GetErrorOffset(CharCode::ISO2022JP));
  EXPECT_EQ(-1, d.GetErrorOffset(CharCode::UNKNOWN));
  // A character cut by the end so far is not malformed yet.
  C_EncodingDetector cut;
  cut.Write("a\xE3\x81", 3);
  EXPECT_EQ(-1, cut.GetErrorOffset(CharCode::UTF8));
  cut.Write("a", 1);
  EXPECT_EQ(1, cut.GetErrorOffset(CharCode::UTF8));
}

TEST(EncodingDetector, ConfidenceAndCandidates) {
  C_EncodingDetector empty;
  EXPECT_EQ(0.0, empty.GetConfidence());
  Candidate list[5] = {};
  EXPECT_EQ(0, empty.GetCandidates(nullptr, 5));
  EXPECT_EQ(0, empty.GetCandidates(list, 0));

  // One candidate, certain, when a mark or ASCII decides.
  for (const char* text : {"plain",
                           "\xEF\xBB\xBF"
                           "abc"}) {
    C_EncodingDetector d;
    d.Write(text, std::string(text).size());
    EXPECT_EQ(1.0, d.GetConfidence());
    ASSERT_EQ(1, d.GetCandidates(list, 5));
    EXPECT_STREQ(d.GetName(), list[0].name);
    EXPECT_EQ(1.0, list[0].confidence);
  }

  // A long text is certain; a two-byte one is not, and lists the other reading.
  const std::string long_text =
      Encode(CharCode::SJIS, Repeat("これは長い日本語の文章です。", 2000));
  C_EncodingDetector sure;
  sure.Write(long_text.data(), long_text.size());
  EXPECT_GT(sure.GetConfidence(), 0.999);
  C_EncodingDetector unsure;
  unsure.Write("\xA4\xA2", 2);  // あ in EUC-JP, or ､｢ in Shift_JIS
  EXPECT_LT(unsure.GetConfidence(), 0.99);
  ASSERT_EQ(5, unsure.GetCandidates(list, 5));
  EXPECT_EQ(unsure.GetCharType(), list[0].type);
  EXPECT_STREQ(unsure.GetName(), list[0].name);
  EXPECT_DOUBLE_EQ(unsure.GetConfidence(), list[0].confidence);
  double sum = 0;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      EXPECT_LE(list[i].confidence, list[i - 1].confidence);
    }
    sum += list[i].confidence;
  }
  EXPECT_NEAR(1.0, sum, 1e-9);
  const bool both = (list[0].type == CharCode::SJIS && list[1].type == CharCode::EUC) ||
                    (list[0].type == CharCode::EUC && list[1].type == CharCode::SJIS);
  EXPECT_TRUE(both);
  EXPECT_EQ(2, unsure.GetCandidates(list, 2));
}

TEST(EncodingDetector, Utf16ShapeIsNotBinary) {
  // NUL bytes on one side of every unit are UTF-16 ASCII, not binary; NUL units are.
  const std::string text = Encode(CharCode::UTF16LE, "plain ASCII text\r\n");
  C_EncodingDetector d;
  d.Write(text.data(), text.size());
  EXPECT_STREQ("UTF-16LE", d.GetName());
  EXPECT_EQ(0, d.IsBinary());
  const std::string nul_units = text + std::string(8, '\0') + text;
  C_EncodingDetector b;
  b.Write(nul_units.data(), nul_units.size());
  EXPECT_EQ(1, b.IsBinary());
  EXPECT_EQ(CharCode::UNKNOWN, b.GetCharType());
}

// Everything the detector tells, for comparing two runs.
std::string Answers(const C_EncodingDetector& d) {
  std::string out = std::string(d.GetName()) + " " + std::to_string(d.GetConfidence()) + " " +
                    C_EncodingDetector::GetLineEndName(d.GetLineEnd());
  Candidate list[5];
  const int n = d.GetCandidates(list, 5);
  for (int i = 0; i < n; ++i) out += std::string(" ") + list[i].name;
  for (CharCode::CHAR_TYPE t : {CharCode::UTF8, CharCode::SJIS, CharCode::EUC, CharCode::ISO2022JP,
                                CharCode::UTF16LE, CharCode::UTF16BE}) {
    out += " " + std::to_string(d.GetErrorOffset(t));
  }
  return out;
}

// Texts long enough that readings far behind are no longer followed, and the
// last one left is only checked: a malformed character late in the text is
// still found at its offset, and how the text is cut changes nothing.
TEST(EncodingDetector, LongTextsAnyCut) {
  const std::string line = "長い文章の行です。カタカナとひらがな、ASCII 123 も少し。\r\n";
  const struct {
    CharCode::CHAR_TYPE type;
    const char* name;
    std::string bad;  // malformed in `type`
  } cases[] = {
      {CharCode::UTF8, "UTF-8", "\xE3\x81"},      // a cut character
      {CharCode::SJIS, "Shift_JIS", "\x82\r\n"},  // a lead byte before CR
      {CharCode::EUC, "EUC-JP", "\x8E\xE0"},      // 0x8E before no half-width katakana
      // A lone high surrogate.
      {CharCode::UTF16LE, "UTF-16LE",
       std::string("\x00\xD8"
                   "a\x00",
                   4)},
      {CharCode::UTF16BE, "UTF-16BE",
       std::string("\xD8\x00\x00"
                   "a",
                   4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unit = Encode(c.type, line);
    const std::string head = Repeat(unit, 300 << 10);
    // A second malformed character later in the same 64 KiB changes nothing.
    const std::string text =
        head + c.bad + Repeat(unit, 10 << 10) + c.bad + Repeat(unit, 100 << 10);
    C_EncodingDetector whole;
    whole.Write(text.data(), text.size());
    EXPECT_STREQ(c.name, whole.GetName());
    EXPECT_EQ(C_EncodingDetector::LINE_END_CRLF, whole.GetLineEnd());
    EXPECT_EQ(static_cast<std::int64_t>(head.size()), whole.GetErrorOffset(c.type));
    EXPECT_GT(whole.GetConfidence(), 0.999);
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{(64 << 10) + 3}}) {
      SCOPED_TRACE(chunk);
      C_EncodingDetector cut;
      for (std::size_t i = 0; i < text.size(); i += chunk) {
        cut.Write(text.data() + i, std::min(chunk, text.size() - i));
      }
      EXPECT_EQ(Answers(whole), Answers(cut));
    }
  }
}

// The last reading left is checked a block at a time where the text allows and
// character by character where it does not: rare characters and malformed
// bytes at every offset of a block, and any cut of the text, change nothing.
TEST(EncodingDetector, BlockChecksAnyCut) {
  const std::string line = "文字コードの判定、ｶﾀｶﾅ とひらがな。ASCII 42\n";
  const struct {
    CharCode::CHAR_TYPE type;
    const char* name;
    std::string odd;  // a rare but well-formed character
    std::string bad;  // malformed in `type`
  } cases[] = {
      {CharCode::UTF8, "UTF-8", "\xC3\xA9\xF0\x9F\x98\x80", "\xE3\x81"},
      {CharCode::SJIS, "Shift_JIS", "\x87\x40\xFA\x40", "\x82\x0A"},
      {CharCode::EUC, "EUC-JP", "\x8F\xB0\xA1", "\xA4\x41"},
      {CharCode::ISO2022JP, "ISO-2022-JP", "\x1B$B\x1B$B\x1B(B\x1B\x1B(J", "\x1B(B"},
      {CharCode::UTF16LE, "UTF-16LE", std::string("\x0D\x00\x0A\x00\x42\xD8\x9F\xDF", 8),
       std::string("\x00\xDC", 2)},
      {CharCode::UTF16BE, "UTF-16BE", std::string("\x00\x0D\x00\x0A\xD8\x42\xDF\x9F", 8),
       std::string("\xDC\x00", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unit = c.type == CharCode::ISO2022JP
                                 ? Encode(c.type, "文字コードの判定とひらがな。ASCII 42\n")
                                 : Encode(c.type, line);
    std::string text;
    std::int64_t first_bad = -1;
    // An odd or malformed character every so often, at a new offset each time.
    for (int k = 0; text.size() < (200 << 10); ++k) {
      text += unit;
      if (k % 7 == 3) text += c.odd;
      if (k % 97 == 50) {
        if (first_bad < 0) first_bad = static_cast<std::int64_t>(text.size());
        text += c.bad;
      }
      if (c.type >= CharCode::UTF16LE && k % 13 == 5) text += std::string(2, 'a');
    }
    C_EncodingDetector whole;
    whole.Write(text.data(), text.size());
    EXPECT_STREQ(c.name, whole.GetName());
    if (c.type != CharCode::ISO2022JP) {
      EXPECT_EQ(first_bad, whole.GetErrorOffset(c.type));
    }
    for (std::size_t chunk : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                              std::size_t{4099}, std::size_t{(64 << 10) + 1}}) {
      SCOPED_TRACE(chunk);
      C_EncodingDetector cut;
      for (std::size_t i = 0; i < text.size(); i += chunk) {
        cut.Write(text.data() + i, std::min(chunk, text.size() - i));
      }
      EXPECT_EQ(Answers(whole), Answers(cut));
    }
  }
}

}  // namespace
}  // namespace nokra
