// nokra mime-decode, run as a user runs it: RFC 2047's examples, a folded
// Japanese subject, multipart mail with an attachment, output encodings, -o
// and bad usage.
#include <string>
#include <vector>

#include "support/support.h"
#include "tool/tool_test_util.h"

namespace nokra {
namespace {

using test::Hex;
using test::Nokra;
using test::ToolResult;

// args is the whole command line, subcommand included, and out is the exact bytes expected on
// standard output.
struct MailCase {
  const char* why;
  std::vector<std::string> args;
  std::string in;
  std::string out;
};

// In the first case the ISO-8859-2 word stays as written, and so do the four blanks before it. In
// the second, the fold and the blanks between decoded words go. In the third, the attachment body
// becomes one line with its type, name and size, since 12 Base64 characters make 9 bytes.
// filename* is written back as a plain quoted filename in Shift_JIS.
TEST(MimeDecodeBinary, Messages) {
  const MailCase cases[] = {
      {"RFC 2047's header examples (ISO-8859-2 is not read and stays)",
       {"mime-decode"},
       "From: =?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>\r\n"
       "To: =?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>\r\n"
       "CC: =?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>\r\n"
       "Subject: =?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n"
       "    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=\r\n"
       "\r\n",
       "From: Keith Moore <moore@cs.utk.edu>\r\n"
       "To: Keld J\xC3\xB8rn Simonsen <keld@dkuug.dk>\r\n"
       "CC: Andr\xC3\xA9 Pirard <PIRARD@vm1.ulg.ac.be>\r\n"
       "Subject: If you can read this yo    "
       "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=\r\n"
       "\r\n"},
      {"a folded Japanese subject: the fold and the blanks between words go",
       {"mime-decode"},
       "Subject: =?UTF-8?B?44K1?=\r\n =?ISO-2022-JP?B?GyRCJXMlVyVrGyhC?=\r\n"
       " =?shift_jis?B?gUA=?= =?euc-jp?Q?=C6=FC=CB=DC?=\r\n\r\n",
       "Subject: \xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB\xE3\x80\x80"
       "\xE6\x97\xA5\xE6\x9C\xAC\r\n\r\n"},  // サンプル　日本
      {"multipart with an attachment, to Shift_JIS",
       {"mime-decode", "-t", "SJIS"},
       "Subject: =?UTF-8?Q?=E6=B7=BB=E4=BB=98?=\n"
       "Content-Type: multipart/mixed; boundary=xyz\n"
       "\n"
       "--xyz\n"
       "Content-Type: text/plain; charset=UTF-8\n"
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "5pys5paH\n"
       "--xyz\n"
       "Content-Type: application/pdf; name=\"=?UTF-8?B?5aCx5ZGK?=.pdf\"\n"
       "Content-Disposition: attachment; filename*=UTF-8''%E5%A0%B1%E5%91%8A.pdf\n"
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "JVBERi0xLjQK\n"
       "--xyz--\n",
       "Subject: \x93\x59\x95\x74\n"  // 添付
       "Content-Type: multipart/mixed; boundary=xyz\n"
       "\n"
       "--xyz\n"
       "Content-Type: text/plain; charset=UTF-8\n"
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "\x96\x7B\x95\xB6\n"  // 本文
       "--xyz\n"
       "Content-Type: application/pdf; name=\"\x95\xF1\x8D\x90.pdf\"\n"  // 報告
       "Content-Disposition: attachment; filename=\"\x95\xF1\x8D\x90.pdf\"\n"
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "[application/pdf \"\x95\xF1\x8D\x90.pdf\", 9 bytes]\n"
       "--xyz--\n"},
  };
  for (const MailCase& c : cases) {
    SCOPED_TRACE(c.why);
    const ToolResult r = Nokra(c.args, c.in);
    EXPECT_EQ(0, r.status) << r.err;
    // Each case must also leave standard error empty.
    EXPECT_EQ("", r.err);
    EXPECT_EQ(Hex(c.out), Hex(r.out));
  }
}

// Q encoding turns _ into a space, so caf=E9_=E0 gives café à. Neither é nor à has a Shift_JIS
// form, so each becomes '?' and the count is 2. The message names the output encoding only in
// general terms.
TEST(MimeDecodeBinary, CharactersWithoutAFormAreCounted) {
  const ToolResult r =
      Nokra({"mime-decode", "--to", "SJIS"}, "Subject: =?ISO-8859-1?Q?caf=E9_=E0?=\n\n");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Subject: caf? ?\n\n", r.out);
  EXPECT_EQ(
      "nokra: standard input: 2 character(s) without a form in the output encoding became '?'\n",
      r.err);
}

// Fixture for the tests that write files under dir_.
class MimeDecodeFiles : public test::TempDirTest {};

TEST_F(MimeDecodeFiles, OutputFileAndBadUsage) {
  WriteFile(PathOf("in.eml"), "Subject: =?UTF-8?B?44K1?=\n\nbody\n");
  // Here -o is glued to its value, one of the spellings the tool accepts.
  ToolResult r = Nokra({"mime-decode", "-o" + PathOf("out.txt"), PathOf("in.eml")});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("Subject: \xE3\x82\xB5\n\nbody\n", ReadFile(PathOf("out.txt")));

  // With no input given, an unknown --to is a usage error with status 2; the check only needs the
  // message to start the error output.
  r = Nokra({"mime-decode", "--to", "KOI8-R"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(0u, r.err.find("nokra mime-decode: unknown encoding 'KOI8-R'")) << r.err;
}

}  // namespace
}  // namespace nokra
