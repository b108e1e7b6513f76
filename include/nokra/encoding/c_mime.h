// nokra::C_MimeHeader and nokra::C_MimeDecoder: mail header fields with encoded
// words and parameters, and whole messages taken apart for reading.
#pragma once

#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/char_code.h>
#include <nokra/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nokra {

// Header fields of mail. Everything decoded comes out as UTF-8.
//
// The character sets of encoded words and parameters, by their MIME names
// (letter case ignored): UTF-8; ISO-2022-JP (and its -1, -2 and -3 forms); Shift_JIS,
// Windows-31J, CP932, x-sjis; EUC-JP, x-euc-jp; US-ASCII (read as UTF-8, of which
// it is a part, so mislabelled 8-bit text survives); ISO-8859-1, Latin1. Any
// other name is not read: what carries it stays as it stands.
//
// Example:
//
//   std::string subject = C_MimeHeader::Decode(
//       "Subject: =?UTF-8?B?44K1?=\r\n =?ISO-2022-JP?B?GyRCJXMlVyVrGyhC?=");
//   // "Subject: サンプル" in UTF-8
//   std::string line = C_MimeHeader::Encode("Subject: サンプル", CharCode::ISO2022JP, "\r\n");
//   // "Subject: =?ISO-2022-JP?B?GyRCJTUlcyVXJWsbKEI=?="
class NOKRA_EXPORT C_MimeHeader {
 public:
  C_MimeHeader() = delete;

  // One header field (name, colon, value and its folded lines, with or without
  // its last line end) unfolded and decoded:
  //  - a line end followed by a space or tab is removed, the blank kept;
  //  - each encoded word "=?charset?B?...?=" or "=?charset?Q?...?=" (B and Q
  //    in either case, an RFC 2231 language after '*' in the charset ignored)
  //    becomes its text; blanks between two adjacent encoded words go, blanks
  //    between a word and other text stay; adjacent words in one charset are
  //    joined before conversion, so a character cut between them survives;
  //  - a word that is malformed (bad Base64 or "=XX", no closing "?=") or
  //    in a charset not read stays as it stands;
  //  - CR, LF and NUL that a word decodes to become spaces, so a decoded
  //    value can never start a new line of its own;
  //  - text outside encoded words is read as ISO-2022-JP when the field holds
  //    an escape byte, else taken as UTF-8 as it is.
  // One pass over the field, however many words it holds.
  static std::string Decode(std::string_view field);

  struct tag_Parameter {
    std::string name;   // in lower case
    std::string value;  // UTF-8
  };
  struct tag_Value {
    std::string value;  // the part before the first ';', trimmed, in lower case
    std::vector<tag_Parameter> parameters;
  };
  // A structured field value such as Content-Type or Content-Disposition:
  // "type/subtype; name=value; ...". Values may be tokens or quoted strings;
  // RFC 2231 forms are decoded: "name*=charset'lang'%XX...", continuations
  // "name*0=", "name*1*=" ... joined in order (a missing section ends the
  // value), the charset of section 0 applying to every encoded section.
  // Encoded words inside a plain value are decoded as Decode does, as many
  // mailers write them there. Comments in parentheses are skipped. A name
  // given twice keeps its first value; a value in a charset not read keeps
  // its bytes as they are (percent escapes decoded). At most 256 parameters
  // and 1000 sections of one name are kept.
  static tag_Value ParseValue(std::string_view value);
  // The value of the named parameter (lower case), or null.
  static const std::string* Find(const tag_Value& value, std::string_view name);

  // One header line of UTF-8 text ("Name: value", without its line end) as
  // it is sent: when the value holds characters outside ASCII, the stretch
  // from the first word that has one to the end of the last such word is
  // written as B encoded words in `charset` (ISO2022JP or JIS: each word a
  // whole ISO-2022-JP text, ending in ASCII; UTF8: each word whole
  // characters), the lines folded with `eol` plus a space so that none
  // exceeds 76 columns (a longer ASCII word before the words stays whole).
  // Half-width katakana become full-width in ISO-2022-JP, which has none;
  // characters without an ISO-2022-JP form become '?' and are counted in
  // *substituted (when given); invalid UTF-8 becomes U+FFFD first. A line
  // that is all ASCII comes back as it is. Any other charset gives an empty
  // string.
  static std::string Encode(std::string_view line, CharCode::CHAR_TYPE charset,
                            std::string_view eol, std::int64_t* substituted = nullptr);
};

// Takes a mail message apart for reading, as it arrives, in bounded memory,
// and writes it in one output encoding:
//  - each header field is unfolded and decoded (C_MimeHeader::Decode); a
//    Content-Type or Content-Disposition field with RFC 2231 parameters is
//    written again with them decoded, as quoted strings;
//  - a text part (text/..., or a part without a Content-Type) in a charset
//    that is read has its Base64 or quoted-printable transfer encoding
//    undone and is converted from its charset (ISO-2022-JP when it names
//    none, which keeps plain ASCII as it is);
//  - multipart bodies are taken apart: boundary lines, preamble and epilogue
//    are kept, and each part is handled on its own; message/rfc822 parts are
//    read as messages;
//  - any other part is replaced by one line naming its type, its name (from
//    the filename or name parameter) and its decoded size:
//      [application/pdf "報告書.pdf", 12345 bytes]
//    A text part in a charset that is not read gets the same line, with the
//    charset: [text/plain charset=gb2312, 120 bytes].
// Line ends are kept as they stand. Limits against hostile input: a header
// field over 1 MiB is written as it stands, undecoded; multiparts nest at
// most 32 deep (a deeper one is named as a part); lines are worked on in
// pieces of at most 64 KiB. Every step is linear in the input.
//
// Output encodings are those of C_StreamConverter; characters without a form
// there become '?' and are counted. Not thread-safe; not copyable.
//
// Example:
//
//   std::string out;
//   C_MimeDecoder mail(CharCode::UTF8,
//                      [&](const char* p, std::size_t n) { out.append(p, n); return true; });
//   mail.Write(message.data(), message.size());
//   mail.Finish();
class NOKRA_EXPORT C_MimeDecoder {
 public:
  using Sink = C_StreamConverter::Sink;

  C_MimeDecoder(CharCode::CHAR_TYPE to, Sink sink);
  ~C_MimeDecoder();
  C_MimeDecoder(const C_MimeDecoder&) = delete;
  C_MimeDecoder& operator=(const C_MimeDecoder&) = delete;

  // 1 when the output encoding is supported, else 0.
  int IsValid() const;
  // The next `size` bytes of the message, cut anywhere. Returns 1, or 0 when
  // invalid, finished, or the sink has refused a piece (now or before).
  int Write(const void* data, std::size_t size);
  // Ends the message: a part left open is ended as if its boundary came.
  // Returns 1, or 0 as Write. Later Writes fail.
  int Finish();
  // Characters that had no form in the output encoding and became '?'.
  std::int64_t GetSubstitutionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nokra
