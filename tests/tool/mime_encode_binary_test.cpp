// nokra mime-encode, run as a user runs it: encoded words in both charsets,
// folding at 76 columns, other input encodings, what has no form, bad usage;
// and mime-decode reads back what it writes.
#include <cstddef>
#include <string>
#include <vector>

#include "support/support.h"
#include "tool/tool_test_util.h"

namespace nokra {
namespace {

using test::Hex;
using test::Nokra;
using test::ToolResult;

// Only the runs of non-ASCII text become encoded words; Subject:, Re: and [ml] stay, and so do CR
// LF and LF. The Shift_JIS input has no line end and gets none.
TEST(MimeEncodeBinary, Lines) {
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::string in;
    std::string out;
  } cases[] = {
      {"ISO-2022-JP by default; ASCII lines and line ends stay",
       {"mime-encode"},
       "Subject: \xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB\r\nTo: a@b\n",  // サンプル
       "Subject: =?ISO-2022-JP?B?GyRCJTUlcyVXJWsbKEI=?=\r\nTo: a@b\n"},
      {"UTF-8 words",
       {"mime-encode", "-c", "UTF-8"},
       "Subject: Re: \xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB [ml]\n",
       "Subject: Re: =?UTF-8?B?44K144Oz44OX44Or?= [ml]\n"},
      {"Shift_JIS input",
       {"mime-encode", "--from", "SJIS"},
       "Subject: \x8C\x8F\x96\xBC",  // 件名, no line end
       "Subject: =?ISO-2022-JP?B?GyRCN29MPhsoQg==?="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ToolResult r = Nokra(c.args, c.in);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Hex(c.out), Hex(r.out));
  }
}

// Ten repetitions make a header far longer than one line, so both charsets must fold it into more
// than three lines.
TEST(MimeEncodeBinary, LongSubjectsFoldAndReadBack) {
  std::string subject = "Subject:";
  for (int i = 0; i < 10; ++i)
    subject += " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE件名 test";
  for (const char* charset : {"ISO-2022-JP", "UTF-8"}) {
    SCOPED_TRACE(charset);
    const ToolResult encoded = Nokra({"mime-encode", "--charset", charset}, subject + "\n");
    ASSERT_EQ(0, encoded.status) << encoded.err;
    std::size_t lines = 0;
    // Every line must fit in 76 bytes, not counting the LF, and hold only ASCII; & 0x80 is 0 just
    // for bytes below 0x80.
    for (std::size_t start = 0; start < encoded.out.size();) {
      const std::size_t lf = encoded.out.find('\n', start);
      EXPECT_LE(lf - start, 76u) << encoded.out.substr(start, lf - start);
      for (std::size_t i = start; i < lf; ++i) EXPECT_LT(encoded.out[i] & 0x80, 1);
      start = lf + 1;
      ++lines;
    }
    EXPECT_GT(lines, 3u);
    // The extra line end closes the header block with a blank line, and decoding must then give
    // back the subject exactly.
    const ToolResult decoded = Nokra({"mime-decode"}, encoded.out + "\n");
    EXPECT_EQ(subject + "\n\n", decoded.out);
  }
}

TEST(MimeEncodeBinary, NoFormHelpAndBadUsage) {
  ToolResult r = Nokra({"mime-encode", "-h"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("Usage: nokra mime-encode")) << r.out;
  // An emoji has no ISO-2022-JP form, so it becomes '?', is still sent as an encoded word, and is
  // counted with status 0.
  r = Nokra({"mime-encode"}, "Subject: \xF0\x9F\x98\x80\n");  // an emoji
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Subject: =?ISO-2022-JP?B?Pw==?=\n", r.out);
  EXPECT_EQ("nokra: standard input: 1 character(s) without a form in ISO-2022-JP became '?'\n",
            r.err);
  // --charset takes only ISO-2022-JP or UTF-8, even when convert knows the encoding; anything else
  // gives status 2.
  r = Nokra({"mime-encode", "--charset", "EUC-JP"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(0u, r.err.find("nokra mime-encode: --charset takes ISO-2022-JP or UTF-8")) << r.err;
}

}  // namespace
}  // namespace nokra
