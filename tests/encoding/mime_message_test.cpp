// Whole messages: headers decoded, transfer encodings undone, text parts
// converted, multiparts taken apart, other parts named; any chunking gives the
// same output; hostile shapes stay bounded.
#include <nokra/encoding/c_mime.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "support/support.h"

namespace nokra {
namespace {

using test::Hex;

// The whole output for `message` given in chunks of `chunk` bytes (0: at once).
std::string DecodeMessage(std::string_view message, CharCode::CHAR_TYPE to = CharCode::UTF8,
                          std::size_t chunk = 0, std::int64_t* substituted = nullptr) {
  // Collects every piece the decoder hands to the sink; returning true accepts each one.
  std::string out;
  C_MimeDecoder mail(to, [&out](const char* p, std::size_t n) {
    out.append(p, n);
    return true;
  });
  // UTF-8 is an accepted output encoding; OtherOutputEncodings shows a case that is refused.
  EXPECT_EQ(1, mail.IsValid());
  // A chunk size of 0 would never advance `at`, so it is replaced by one larger than the message,
  // making a single Write cover everything.
  if (chunk == 0) chunk = message.size() + 1;
  // The last chunk is cut down to the bytes that are left. For example, 10 bytes in chunks of 3
  // are written as 3, 3, 3 and 1.
  for (std::size_t at = 0; at < message.size(); at += chunk) {
    EXPECT_EQ(1, mail.Write(message.data() + at, std::min(chunk, message.size() - at)));
  }
  // Finish releases what is still held back, such as a last line without a line end.
  EXPECT_EQ(1, mail.Finish());
  // Read after Finish, so substitutions made while flushing are counted too.
  if (substituted != nullptr) *substituted = mail.GetSubstitutionCount();
  return out;
}

// A Japanese message of the usual kind: ISO-2022-JP body, folded subject.
constexpr std::string_view kSimple =
    "From: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= <a@example.jp>\r\n"
    "Subject: =?UTF-8?B?44K1?=\r\n"
    " =?ISO-2022-JP?B?GyRCJXMlVyVrGyhC?=\r\n"
    "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
    "\r\n"
    "\x1B$BK\\J8$G$9!#\x1B(B\r\n";

TEST(MimeDecoder, SimpleJapaneseMessage) {
  // The folded subject's two words become one line with no blank between them, the ISO-2022-JP
  // body becomes UTF-8, and every CRLF is kept.
  EXPECT_EQ(
      "From: 日本 <a@example.jp>\r\n"
      "Subject: サンプル\r\n"
      "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
      "\r\n"
      "本文です。\r\n",
      DecodeMessage(kSimple));
}

// Exercises a quoted boundary containing '=', a multipart nested inside another, a Base64 text
// split across lines, a quoted-printable soft break, an RFC 2231 file name, a charset that is not
// read, and a preamble and an epilogue.
constexpr std::string_view kMultipart =
    "Subject: =?UTF-8?Q?=E6=B7=BB=E4=BB=98?=\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed;\n"
    " boundary=\"==outer\"\n"
    "\n"
    "This is a multi-part message.\n"
    "--==outer\n"
    "Content-Type: multipart/alternative; boundary=inner\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "VVRGLTjjga7m\n"
    "nKzmlocK\n"
    "--inner\n"
    "Content-Type: text/html; charset=Shift_JIS\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "<p>=82=B1=82=F1=82=C9=\n"
    "=82=BF=82=CD</p>\n"
    "--inner--\n"
    "--==outer\n"
    "Content-Type: application/pdf\n"
    "Content-Disposition: attachment;\n"
    " filename*=UTF-8''%E5%A0%B1%E5%91%8A%E6%9B%B8%2E%70%64%66\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\n"
    "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\n"
    "cnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmq\n"
    "q6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsc=\n"
    "--==outer\n"
    "Content-Type: text/plain; charset=gb2312\n"
    "\n"
    "\xD6\xD0\xCE\xC4\n"
    "--==outer\n"
    "Content-Type: image/png; name=\"=?UTF-8?B?5re75LuYLnR4dA==?=\"\n"
    "\n"
    "raw\n"
    "--==outer--\n"
    "epilogue\n";

TEST(MimeDecoder, MultipartTakenApart) {
  // Text parts are converted in place. Every other part is replaced by a bracketed line giving its
  // type, its decoded name (or charset) and its decoded size. Folded header fields are joined onto
  // one line, and the RFC 2231 file name is written as a plain quoted filename.
  EXPECT_EQ(
      "Subject: 添付\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"==outer\"\n"
      "\n"
      "This is a multi-part message.\n"
      "--==outer\n"
      "Content-Type: multipart/alternative; boundary=inner\n"
      "\n"
      "--inner\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "UTF-8の本文\n"
      "--inner\n"
      "Content-Type: text/html; charset=Shift_JIS\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "\n"
      "<p>こんにちは</p>\n"
      "--inner--\n"
      "--==outer\n"
      "Content-Type: application/pdf\n"
      "Content-Disposition: attachment; filename=\"報告書.pdf\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "[application/pdf \"報告書.pdf\", 200 bytes]\n"
      "--==outer\n"
      "Content-Type: text/plain; charset=gb2312\n"
      "\n"
      "[text/plain charset=gb2312, 4 bytes]\n"
      "--==outer\n"
      "Content-Type: image/png; name=\"添付.txt\"\n"
      "\n"
      "[image/png \"添付.txt\", 3 bytes]\n"
      "--==outer--\n"
      "epilogue\n",
      DecodeMessage(kMultipart));
}

TEST(MimeDecoder, AnyChunkingGivesTheSameOutput) {
  for (const std::string_view message : {kSimple, kMultipart}) {
    const std::string whole = DecodeMessage(message);
    // Small chunk sizes cut boundaries, escapes and multibyte characters at many different points.
    for (const std::size_t chunk : {1, 2, 3, 7}) {
      SCOPED_TRACE(chunk);
      EXPECT_EQ(whole, DecodeMessage(message, CharCode::UTF8, chunk));
    }
    // Every two-way split of the message is tried. The return values are not checked here; only
    // the final output is compared.
    for (std::size_t split = 1; split < message.size(); ++split) {
      std::string out;
      C_MimeDecoder mail(CharCode::UTF8, [&out](const char* p, std::size_t n) {
        out.append(p, n);
        return true;
      });
      mail.Write(message.data(), split);
      mail.Write(message.data() + split, message.size() - split);
      mail.Finish();
      ASSERT_EQ(whole, out) << "split at " << split;
    }
  }
}

TEST(MimeDecoder, OtherOutputEncodings) {
  std::int64_t substituted = -1;
  // Shift_JIS output; é has no form there.
  const std::string sjis = DecodeMessage("Subject: =?ISO-8859-1?Q?caf=E9?=\n\n\x1B$BK\\\x1B(B\n",
                                         CharCode::SJIS, 0, &substituted);
  // é has no Shift_JIS form, so it comes out as '?' and is counted as exactly one substitution.
  EXPECT_EQ(Hex("Subject: caf?\n\n\x96\x7B\n"), Hex(sjis));
  EXPECT_EQ(1, substituted);
  // ISO-2022-JP output as the streaming converter writes it.
  std::string jis;
  // The expected ISO-2022-JP bytes come from the streaming converter itself, so the test checks
  // that the decoder agrees with it.
  C_StreamConverter conv(CharCode::UTF8, CharCode::ISO2022JP, [&jis](const char* p, std::size_t n) {
    jis.append(p, n);
    return true;
  });
  conv.Write("Subject: サ\n\n", std::strlen("Subject: サ\n\n"));
  conv.Finish();
  EXPECT_EQ(Hex(jis), Hex(DecodeMessage("Subject: =?UTF-8?B?44K1?=\n\n", CharCode::ISO2022JP)));
  // With UTF7 as the output encoding, the decoder reports itself invalid.
  EXPECT_EQ(0,
            C_MimeDecoder(CharCode::UTF7, [](const char*, std::size_t) { return true; }).IsValid());
}

TEST(MimeDecoder, MessageInsideAndDefaults) {
  // message/rfc822 parts are read as messages; a part without a
  // Content-Type is text; text without a charset is read as ISO-2022-JP.
  EXPECT_EQ(
      "Content-Type: multipart/mixed; boundary=b\n\n"
      "--b\n"
      "Content-Type: message/rfc822\n\n"
      "Subject: サ\n\n"
      "日本\n"
      "--b\n\n"
      "本\n"
      "--b--\n",
      DecodeMessage("Content-Type: multipart/mixed; boundary=b\n\n"
                    "--b\n"
                    "Content-Type: message/rfc822\n\n"
                    "Subject: =?UTF-8?B?44K1?=\n\n"
                    "\x1B$BF|K\\\x1B(B\n"
                    "--b\n\n"
                    "\x1B$BK\\\x1B(B\n"
                    "--b--\n"));
}

TEST(MimeDecoder, BoundaryAfterTextWithoutALineEnd) {
  // Base64 text that does not end its line: the boundary still starts one.
  EXPECT_EQ(
      "Content-Type: multipart/mixed; boundary=b\n\n--b\n"
      "Content-Transfer-Encoding: base64\n\nab\n--b--\n",
      DecodeMessage("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                    "Content-Transfer-Encoding: base64\n\nYWI=\n--b--\n"));
}

TEST(MimeDecoder, DigestPartsAreMessages) {
  // The digest part has no Content-Type, yet its Subject is decoded, because it is read as a
  // message.
  EXPECT_EQ("Content-Type: multipart/digest; boundary=d\n\n--d\n\nSubject: サ\n\nx\n--d--\n",
            DecodeMessage("Content-Type: multipart/digest; boundary=d\n\n--d\n\n"
                          "Subject: =?UTF-8?B?44K1?=\n\nx\n--d--\n"));
}

TEST(MimeDecoder, BoundariesMustStandAlone) {
  // "--b" inside a line, or followed by other text, is body text; blanks
  // may follow it.
  EXPECT_EQ(
      "Content-Type: multipart/mixed; boundary=b\n\n--b\n\n--bx\n x--b\n--b \n"
      "Content-Type: image/x\n\n[image/x, 1 byte]\n",
      DecodeMessage("Content-Type: multipart/mixed; boundary=b\n\n--b\n\n--bx\n x--b\n--b \n"
                    "Content-Type: image/x\n\nx\n"));
}

TEST(MimeDecoder, HostileShapesStayBounded) {
  // Nesting beyond 32 levels: the multipart that goes deeper is named as a
  // part.
  std::string deep;
  // Forty nested multiparts, each with its own boundary b0 to b39, opened one inside the next.
  for (int i = 0; i < 40; ++i) {
    deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" +
            std::to_string(i) + "\n";
  }
  const std::string out = DecodeMessage(deep);
  // Levels b0 to b31, 32 in all, are still taken apart; the multipart declared with b32 is
  // summarised instead, so its boundary never appears.
  EXPECT_NE(std::string::npos, out.find("--b31\n"));
  EXPECT_NE(std::string::npos, out.find("boundary=b32\n\n[multipart/mixed, "));
  EXPECT_EQ(std::string::npos, out.find("--b32"));

  // A header field over 1 MiB is written as it stands; the next is decoded.
  std::string big = "X-Big: =?UTF-8?B?44K1?=";
  // 23 + 1,048,576 bytes, fed in 4096-byte chunks, so the field arrives across many Write calls.
  big += std::string(1u << 20, 'a');
  const std::string big_out =
      DecodeMessage(big + "\nSubject: =?UTF-8?B?44K1?=\n\nbody\n", CharCode::UTF8, 4096);
  EXPECT_EQ(big + "\nSubject: サ\n\nbody\n", big_out);

  // A Base64 body on one line of 3 MiB: its size is right.
  std::string line;
  // 786,432 groups of "AAAA" make a 3 MiB line, which decodes to 786,432 * 3 = 2,359,296 bytes.
  for (int i = 0; i < (3 << 20) / 4; ++i) line += "AAAA";
  EXPECT_EQ(
      "Content-Type: application/zip\nContent-Transfer-Encoding: base64\n\n"
      "[application/zip, " +
          std::to_string((3 << 20) / 4 * 3) + " bytes]\n",
      DecodeMessage(
          "Content-Type: application/zip\nContent-Transfer-Encoding: base64\n\n" + line + "\n",
          CharCode::UTF8, 65536));
}

TEST(MimeDecoder, RefusedOutputStops) {
  int calls = 0;
  C_MimeDecoder mail(CharCode::UTF8, [&calls](const char*, std::size_t) {
    ++calls;
    return false;
  });
  // The output of this first Write is refused by the sink; the return value is not checked.
  mail.Write(kSimple.data(), kSimple.size());
  EXPECT_EQ(0, mail.Write("x", 1));
  EXPECT_EQ(0, mail.Finish());
  // After the first refusal, the sink is never called again, and both Write and Finish return 0.
  EXPECT_EQ(1, calls);
}

}  // namespace
}  // namespace nokra
