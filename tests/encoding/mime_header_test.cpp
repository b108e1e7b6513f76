// Header fields: encoded words of every charset read, unfolding, malformed
// words, RFC 2231 parameters and encoding of UTF-8 lines as encoded words.
// Expected values come from RFC 2047 and RFC 2231's examples and from bytes
// worked out with another converter (Python's codecs), never from this code.
#include <nokra/encoding/c_mime.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra {
namespace {

using test::Hex;

struct DecodeCase {
  const char* why;
  std::string_view in;
  std::string_view out;  // UTF-8
};

// RFC 2047, section 8, and its header examples.
constexpr DecodeCase kRfc2047Cases[] = {
    {"one word", "(=?ISO-8859-1?Q?a?=)", "(a)"},
    {"word then text", "(=?ISO-8859-1?Q?a?= b)", "(a b)"},
    {"adjacent words", "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
    {"two spaces", "(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
    {"folded", "(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
    {"underscore", "(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
    // ISO-8859-2 is not read: that word stays, and so does the space before it.
    {"charset not read", "(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a =?ISO-8859-2?Q?_b?=)"},
    {"US-ASCII", "From: =?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>",
     "From: Keith Moore <moore@cs.utk.edu>"},
    {"Latin-1 Q", "To: =?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
     "To: Keld Jørn Simonsen <keld@dkuug.dk>"},
    {"word then name", "CC: =?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
     "CC: André Pirard <PIRARD@vm1.ulg.ac.be>"},
    {"Latin-1 B, folded",
     "Subject: =?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n"
     "    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=\r\n",
     "Subject: If you can read this yo    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?="},
    {"lower-case q", "From: =?ISO-8859-1?Q?Olle_J=E4rnefors?= <ojarnef@admin.kth.se>",
     "From: Olle Järnefors <ojarnef@admin.kth.se>"},
    {"comment in a charset not read",
     "From: Nathaniel Borenstein <nsb@thumper.bellcore.com> "
     "(=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
     "From: Nathaniel Borenstein <nsb@thumper.bellcore.com> "
     "(=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)"},
};

TEST(MimeHeaderDecode, Rfc2047Examples) {
  for (const DecodeCase& c : kRfc2047Cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.out, C_MimeHeader::Decode(c.in));
  }
}

// 日本語の件名 in every charset and both encodings.
constexpr DecodeCase kJapaneseCases[] = {
    {"UTF-8 B", "Subject: =?UTF-8?B?5pel5pys6Kqe44Gu5Lu25ZCN?=", "Subject: 日本語の件名"},
    {"utf-8 b", "Subject: =?utf-8?b?5pel5pys6Kqe44Gu5Lu25ZCN?=", "Subject: 日本語の件名"},
    {"UTF-8 Q", "Subject: =?UTF-8?Q?=E6=97=A5=E6=9C=AC=E8=AA=9E=E3=81=AE=E4=BB=B6=E5=90=8D?=",
     "Subject: 日本語の件名"},
    {"ISO-2022-JP B",
     "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsJE43b0w+GyhC?=", "Subject: 日本語の件名"},
    {"Shift_JIS B", "Subject: =?Shift_JIS?B?k/qWe4zqgsyMj5a8?=", "Subject: 日本語の件名"},
    {"Windows-31J B", "Subject: =?windows-31j?B?k/qWe4zqgsyMj5a8?=", "Subject: 日本語の件名"},
    {"EUC-JP B", "Subject: =?EUC-JP?B?xvzL3LjspM6378y+?=", "Subject: 日本語の件名"},
    {"language", "Subject: =?UTF-8*ja?B?5pel5pys6Kqe44Gu5Lu25ZCN?=", "Subject: 日本語の件名"},
    {"no padding", "Subject: =?UTF-8?B?5re75LuYLnR4dA?=", "Subject: 添付.txt"},
    // A folded subject: the fold and the blanks between the words go, and a
    // character cut between two UTF-8 words is joined again.
    {"folded subject", "Subject: =?UTF-8?B?44K1?=\r\n =?ISO-2022-JP?B?GyRCJXMlVyVrGyhC?=\r\n",
     "Subject: サンプル"},
    {"character cut between words",
     "Subject: =?UTF-8?B?5pel5g==?=\n\t=?UTF-8?B?nKzoqp7jga7ku7blkI0=?=", "Subject: 日本語の件名"},
    {"text around words", "Subject: Re: =?UTF-8?B?44K1?= [ml:1]", "Subject: Re: サ [ml:1]"},
    {"fold in plain text keeps its blank", "Subject: a\r\n b", "Subject: a b"},
    {"raw ISO-2022-JP outside words",
     "Subject: \x1B$BF|K\\\x1B(B =?UTF-8?B?44K1?=", "Subject: 日本 サ"},
    {"raw UTF-8 outside words", "Subject: 日本", "Subject: 日本"},
};

TEST(MimeHeaderDecode, JapaneseCharsets) {
  for (const DecodeCase& c : kJapaneseCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.out, C_MimeHeader::Decode(c.in));
  }
}

TEST(MimeHeaderDecode, MalformedWordsStayAsTheyStand) {
  constexpr std::string_view kCases[] = {
      "=?UTF-8?B?44K1",         // no closing ?=
      "=?UTF-8?B?44K*?=",       // outside the alphabet
      "=?UTF-8?B?44K1a?=",      // a lone sixth bit group
      "=?UTF-8?Q?=E3=8?=",      // short escape
      "=?UTF-8?Q?=ZZ?=",        // not hexadecimal
      "=?UTF-8?X?44K1?=",       // no such encoding
      "=?GB2312?B?1tDOxA==?=",  // charset not read
      "=??B?44K1?=",            // no charset
      "=?UTF-8?B?44K 1?=",      // a blank inside
      "=?UTF-8?B?44K1?",        // cut
      "=?",
  };
  for (const std::string_view c : kCases) {
    SCOPED_TRACE(c);
    const std::string field = "Subject: x " + std::string(c) + " y";
    EXPECT_EQ(field, C_MimeHeader::Decode(field));
  }
  // A good word after a bad one is still decoded; the blank between them stays.
  EXPECT_EQ("=?UTF-8?B?*?= サ", C_MimeHeader::Decode("=?UTF-8?B?*?= =?UTF-8?B?44K1?="));
}

TEST(MimeHeaderDecode, DecodedLineBreaksBecomeSpaces) {
  // "a\r\nBcc: x\0" in a word must not start a field of its own.
  EXPECT_EQ("Subject: a  Bcc: x ", C_MimeHeader::Decode("Subject: =?UTF-8?Q?a=0D=0ABcc:_x=00?="));
  EXPECT_EQ("Subject: a  b", C_MimeHeader::Decode("Subject: =?UTF-8?B?YQ0KYg==?="));
}

TEST(MimeHeaderDecode, ManyWordsAndHostileRuns) {
  // Every word decoded, joined: one pass.
  std::string field = "Subject:";
  std::string expected = "Subject: ";
  for (int i = 0; i < 20000; ++i) {
    field += " =?UTF-8?B?44K1?=";
    expected += "サ";
  }
  EXPECT_EQ(expected, C_MimeHeader::Decode(field));
  // Starts of words that never end.
  const std::string runs(std::string(60000, '=') + std::string(60000, '?'));
  EXPECT_EQ(runs, C_MimeHeader::Decode(runs));
  std::string prefixes;
  for (int i = 0; i < 20000; ++i) prefixes += "=?a?b?";
  EXPECT_EQ(prefixes, C_MimeHeader::Decode(prefixes));
}

// ---- RFC 2231 parameters

struct ParamCase {
  const char* why;
  std::string_view value;
  const char* value_out;
  const char* name;
  const char* param_out;  // null: no such parameter
};

constexpr ParamCase kParamCases[] = {
    // RFC 2231's examples.
    {"continuations",
     "message/external-body; access-type=URL;\r\n URL*0=\"ftp://\";\r\n"
     " URL*1=\"cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar\"",
     "message/external-body", "url", "ftp://cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar"},
    {"charset and language",
     "application/x-stuff; title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A",
     "application/x-stuff", "title", "This is ***fun***"},
    {"encoded and plain sections",
     "application/x-stuff; title*0*=us-ascii'en'This%20is%20even%20more%20;"
     " title*1*=%2A%2A%2Afun%2A%2A%2A%20; title*2=\"isn't it!\"",
     "application/x-stuff", "title", "This is even more ***fun*** isn't it!"},
    // Attachment names as mailers write them.
    {"UTF-8 file name", "attachment; filename*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8%2E%70%64%66",
     "attachment", "filename", "報告書.pdf"},
    {"ISO-2022-JP in sections",
     "attachment; filename*0*=ISO-2022-JP'ja'%1B%24%42%4A%73%39%70;"
     " filename*1*=%3D%71%1B%28%42; filename*2=.pdf",
     "attachment", "filename", "報告書.pdf"},
    {"sections out of order", "attachment; filename*1=\"b\"; filename*0=\"a\"; filename*2=c",
     "attachment", "filename", "abc"},
    {"a missing section ends the value", "attachment; filename*0=a; filename*2=c", "attachment",
     "filename", "a"},
    {"the extended form wins",
     "attachment; filename=\"fallback.pdf\"; filename*=UTF-8''%E5%A0%B1.pdf", "attachment",
     "filename", "報.pdf"},
    {"encoded word in a quoted value", "application/pdf; name=\"=?UTF-8?B?5re75LuYLnR4dA==?=\"",
     "application/pdf", "name", "添付.txt"},
    {"quoted pair and comment", "Text/Plain (a comment); charset=\"a\\\"b\" (more)", "text/plain",
     "charset", "a\"b"},
    {"name in capitals, first value kept", "text/plain; CHARSET=utf-8; charset=x", "text/plain",
     "charset", "utf-8"},
    {"percent without digits", "attachment; filename*=UTF-8''100%25%zz", "attachment", "filename",
     "100%%zz"},
    {"charset not read keeps bytes", "attachment; filename*=x-unknown''a%41", "attachment",
     "filename", "aA"},
    {"no parameter", "text/plain", "text/plain", "charset", nullptr},
    {"empty", "", "", "charset", nullptr},
};

TEST(MimeHeaderParseValue, Rfc2231AndAttachmentNames) {
  for (const ParamCase& c : kParamCases) {
    SCOPED_TRACE(c.why);
    const C_MimeHeader::tag_Value v = C_MimeHeader::ParseValue(c.value);
    EXPECT_EQ(c.value_out, v.value);
    const std::string* p = C_MimeHeader::Find(v, c.name);
    if (c.param_out == nullptr) {
      EXPECT_EQ(nullptr, p);
    } else {
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(c.param_out, *p);
    }
  }
}

TEST(MimeHeaderParseValue, BoundedByCountsNotInput) {
  std::string value = "text/plain";
  for (int i = 0; i < 5000; ++i) value += "; p" + std::to_string(i) + "=v";
  value += "; name*0=a";
  for (int i = 1; i < 2000; ++i) value += "; name*" + std::to_string(i) + "=b";
  const C_MimeHeader::tag_Value v = C_MimeHeader::ParseValue(value);
  EXPECT_EQ(256u, v.parameters.size());
  EXPECT_EQ(nullptr, C_MimeHeader::Find(v, "name"));
}

// ---- encoding

// Each encoded word of `line` with its Base64 decoded, after checking the
// line lengths and the framing.
std::vector<std::string> WordsOf(const std::string& encoded, std::string_view prefix) {
  std::vector<std::string> words;
  std::size_t line_start = 0;
  for (std::size_t i = 0;; ++i) {
    if (i == encoded.size() || encoded[i] == '\n') {
      EXPECT_LE(i - line_start - (i > line_start && encoded[i - 1] == '\r' ? 1 : 0), 76u)
          << encoded.substr(line_start, i - line_start);
      if (i == encoded.size()) break;
      line_start = i + 1;
    }
  }
  for (std::size_t at = 0; (at = encoded.find(prefix, at)) != std::string::npos;) {
    const std::size_t end = encoded.find("?=", at);
    const std::string b64 = encoded.substr(at + prefix.size(), end - at - prefix.size());
    // Decoded on their own: each word must be whole.
    words.push_back(C_MimeHeader::Decode("=?UTF-8?B?" + b64 + "?="));
    at = end;
  }
  return words;
}

TEST(MimeHeaderEncode, ShortSubjects) {
  EXPECT_EQ("Subject: =?ISO-2022-JP?B?GyRCJTUlcyVXJWsbKEI=?=",
            C_MimeHeader::Encode("Subject: サンプル", CharCode::ISO2022JP, "\r\n"));
  EXPECT_EQ("Subject: =?UTF-8?B?44K144Oz44OX44Or?=",
            C_MimeHeader::Encode("Subject: サンプル", CharCode::UTF8, "\r\n"));
  // Only the words with non-ASCII characters, and what lies between them.
  EXPECT_EQ("Subject: Re: =?UTF-8?B?44K1IGIg44K1?= [ml:1]",
            C_MimeHeader::Encode("Subject: Re: サ b サ [ml:1]", CharCode::UTF8, "\n"));
  EXPECT_EQ("Subject: plain", C_MimeHeader::Encode("Subject: plain", CharCode::UTF8, "\n"));
  EXPECT_EQ("", C_MimeHeader::Encode("Subject: サ", CharCode::SJIS, "\n"));
}

TEST(MimeHeaderEncode, LongSubjectsFoldAt76Columns) {
  std::string subject;
  for (int i = 0; i < 12; ++i) subject += "日本語の件名と ASCII ";
  subject += "終わり";
  for (const CharCode::CHAR_TYPE charset : {CharCode::ISO2022JP, CharCode::UTF8}) {
    SCOPED_TRACE(charset);
    const std::string line = "Subject: " + subject;
    const std::string encoded = C_MimeHeader::Encode(line, charset, "\r\n");
    EXPECT_EQ(std::string::npos, encoded.find_first_of("\x80\xFF")) << "ASCII only";
    EXPECT_GT(encoded.find("\r\n "), 0u);
    const bool jis = charset == CharCode::ISO2022JP;
    const std::vector<std::string> words =
        WordsOf(encoded, jis ? "=?ISO-2022-JP?B?" : "=?UTF-8?B?");
    EXPECT_GT(words.size(), 4u);
    std::string joined;
    const test::Iconv from_jis("UTF-8", "ISO-2022-JP");
    for (const std::string& w : words) {
      if (jis) {
        // Each word a whole ISO-2022-JP text: another converter reads it alone.
        const auto utf8 = from_jis(w);
        ASSERT_TRUE(utf8.has_value()) << Hex(w);
        joined += *utf8;
        // ... and ends in ASCII.
        const std::size_t esc = w.rfind('\x1B');
        EXPECT_TRUE(esc == std::string::npos || w.compare(esc, 3, "\x1B(B") == 0) << Hex(w);
      } else {
        joined += w;
      }
    }
    EXPECT_EQ(subject, joined);
    EXPECT_EQ(line, C_MimeHeader::Decode(encoded));
  }
}

TEST(MimeHeaderEncode, IsoJapaneseSubstitutes) {
  std::int64_t substituted = 0;
  // Half-width katakana become full width, sound marks joined; a character
  // without a JIS X 0208 form becomes '?'.
  const std::string encoded =
      C_MimeHeader::Encode("S: ｶﾞ｡😀", CharCode::ISO2022JP, "\n", &substituted);
  EXPECT_EQ(1, substituted);
  EXPECT_EQ("S: ガ。?", C_MimeHeader::Decode(encoded));
  // Invalid UTF-8 is U+FFFD in UTF-8 words.
  EXPECT_EQ("S: a\xEF\xBF\xBD",
            C_MimeHeader::Decode(C_MimeHeader::Encode("S: a\xFF", CharCode::UTF8, "\n")));
}

TEST(MimeHeaderEncode, LongFieldNameFoldsBeforeTheFirstWord) {
  const std::string name(70, 'X');
  const std::string encoded = C_MimeHeader::Encode(name + ": 日本", CharCode::UTF8, "\n");
  EXPECT_EQ(name + ":\n =?UTF-8?B?5pel5pys?=", encoded);
}

}  // namespace
}  // namespace nokra
