// C_EncodingDetector: texts in each encoding, short and long, ASCII-only, and
// the line-end kinds; the result never depends on how the text is cut.
#include <nokra/encoding/c_encoding_detector.h>
#include <nokra/encoding/system.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

using common::System;
using test::Bytes;
using test::Utf16;
using test::Utf16LeBytes;

using Kind = C_EncodingDetector::LINE_END_KIND;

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

}  // namespace
}  // namespace nokra
