// The built nokra binary, run as a user runs it: arguments, standard input,
// output, messages and exit status against golden files (made with iconv(1);
// see golden/make_golden.sh), and every error path.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/support.h"
#include "tool/tool_test_util.h"
#include "tool_internal.h"

namespace nokra {
namespace {

using test::ForkTool;
using test::Golden;
using test::Hex;
using test::kGolden;
using test::kTool;
using test::Nokra;
using test::ReadAll;
using test::RunTool;
using test::ToolOptions;
using test::ToolResult;

// Fixture whose dir_ the tests write to and count entries in; PathOf names files inside it.
class NokraBinary : public test::TempDirTest {};

// stdin_golden names a golden file fed on standard input; when it is null the input is empty.
struct ConvertCase {
  const char* why;
  std::vector<std::string> args;  // file operands are golden names, marked by a leading '@'
  const char* stdin_golden;       // or null
  const char* out_golden;
};

// Every case must exit 0, write nothing to standard error and match its golden file byte for byte.
// The cases also spell encodings loosely (utf-8, cp932, EUC, JIS) and use --opt value, --opt=value
// and the - operand.
TEST_F(NokraBinary, ConvertMatchesGoldenFiles) {
  const ConvertCase cases[] = {
      {"Shift_JIS file to UTF-8",
       {"--from", "SJIS", "--to", "UTF-8", "@text.sjis"},
       nullptr,
       "text.utf8"},
      {"UTF-8 stdin to Shift_JIS", {"--from", "utf-8", "--to", "cp932"}, "text.utf8", "text.sjis"},
      {"UTF-8 to EUC-JP", {"--from=UTF-8", "--to=EUC-JP", "-"}, "text.utf8", "text.euc"},
      {"EUC-JP to ISO-2022-JP: runs end with ESC ( B",
       {"--to", "ISO-2022-JP", "--from", "EUC"},
       "text.euc",
       "text.iso2022jp"},
      {"... and with ESC ( J under --jis-roman",
       {"--to", "ISO-2022-JP", "--from", "EUC", "--jis-roman"},
       "text.euc",
       "text.jis"},
      {"ISO-2022-JP (ESC ( B) to UTF-8",
       {"--from", "JIS", "--to", "UTF-8"},
       "text.iso2022jp",
       "text.utf8"},
      {"UTF-16LE with a BOM: the BOM is dropped",
       {"--from", "UTF-16", "--to", "UTF-8", "@text.utf16le-bom"},
       nullptr,
       "text.utf8"},
      {"UTF-8 to UTF-16BE", {"--from", "UTF-8", "--to", "UTF-16BE"}, "text.utf8", "text.utf16be"},
      {"UTF-8 to UTF-16LE with a BOM",
       {"--from", "UTF-8", "--to", "UTF-16LE", "--bom"},
       "text.utf8",
       "text.utf16le-bom"},
      {"--eol crlf",
       {"--from", "UTF-8", "--to", "SJIS", "--eol", "crlf"},
       "text.utf8",
       "text.crlf.sjis"},
      {"--eol lf",
       {"--from", "SJIS", "--to", "UTF-8", "--eol", "lf"},
       "text.crlf.sjis",
       "text.utf8"},
      {"--eol keep (the default) keeps CR LF through ISO-2022-JP",
       {"--from", "SJIS", "--to", "UTF-8"},
       "text.crlf.sjis",
       "text.crlf.utf8"},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"convert"};
    // Only a leading '@' is rewritten, to kGolden/NAME; other arguments pass as written.
    for (const std::string& a : c.args)
      args.push_back(a[0] == '@' ? kGolden + "/" + a.substr(1) : a);
    const ToolResult r = Nokra(args, c.stdin_golden != nullptr ? Golden(c.stdin_golden) : "");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(Hex(Golden(c.out_golden)), Hex(r.out));
  }
}

// Each golden file must convert from auto to the UTF-8 golden text, and --eol lf lets the CRLF
// sample match it too. The same files then go to a single guess run, whose output is one line per
// file in operand order.
TEST_F(NokraBinary, ConvertFromAutoAndGuess) {
  const struct {
    const char* file;
    const char* guess;
  } cases[] = {
      {"text.utf8", "UTF-8 (LF)"},
      {"text.sjis", "Shift_JIS (LF)"},
      {"text.euc", "EUC-JP (LF)"},
      {"text.jis", "ISO-2022-JP (LF)"},
      {"text.iso2022jp", "ISO-2022-JP (LF)"},
      {"text.utf16le-bom", "UTF-16LE with BOM (LF)"},
      {"text.utf16be", "UTF-16BE (LF)"},
      {"text.crlf.sjis", "Shift_JIS (CRLF)"},
  };
  std::vector<std::string> guess_args = {"guess"};
  std::string expected_guess;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kGolden + "/" + c.file;
    guess_args.push_back(path);
    expected_guess += path + ": " + c.guess + "\n";
    const ToolResult r = Nokra({"convert", "--from", "auto", "--to", "UTF-8", "--eol", "lf", path});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Hex(Golden("text.utf8")), Hex(r.out));
  }
  const ToolResult r = Nokra(guess_args);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(expected_guess, r.out);
  // CR LF on one line and LF on the next make the line ends (mixed).
  const ToolResult piped = Nokra({"guess"}, "plain\r\ntext\n");
  EXPECT_EQ("standard input: ASCII (mixed)\n", piped.out);
}

// By default --html turns " into &quot; and leaves ' alone; both also escapes ' as &#039;, and
// none leaves both quotes.
TEST_F(NokraBinary, KanaEscapeAndUnescape) {
  const struct {
    std::vector<std::string> args;
    std::string in;
    std::string out;
  } cases[] = {
      // ｶﾞｷﾞ ﾊﾟ in Shift_JIS to UTF-8 with the sound marks joined: ガギ パ.
      {{"convert", "--from", "SJIS", "--to", "UTF-8", "--kana", "KV"},
       "\xB6\xDE\xB7\xDE \xCA\xDF\n",
       "\xE3\x82\xAC\xE3\x82\xAE \xE3\x83\x91\n"},
      // Full-width ＡＢＣ１ to ASCII, hiragana あ to katakana ア, in EUC-JP output.
      {{"convert", "--from", "UTF-8", "--to", "EUC-JP", "--kana", "aC"},
       "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\x91\xE3\x81\x82",
       "AB1\xA5\xA2"},
      {{"escape", "--html"},
       "<a href=\"x\" title='y'>&</a>\n",
       "&lt;a href=&quot;x&quot; title='y'&gt;&amp;&lt;/a&gt;\n"},
      {{"escape", "--html", "--quotes", "both"}, "\"'", "&quot;&#039;"},
      {{"escape", "--html", "--quotes", "none"}, "\"'<", "\"'&lt;"},
      {{"escape", "--xml"}, "\"'<>&", "&quot;&apos;&lt;&gt;&amp;"},
      // A Shift_JIS trail byte 0x5C or 0x7C is never taken for markup.
      {{"escape", "--html", "--encoding", "SJIS"}, "\x95\x5C<\x83\x7C", "\x95\x5C&lt;\x83\x7C"},
      {{"unescape", "--html"}, "&lt;b&gt; &amp;amp; &#039; &apos;\n", "<b> &amp; ' '\n"},
      {{"unescape", "--xml"}, "&apos;&quot;&#039;", "'\"'"},
  };
  for (const auto& c : cases) {
    // The trace uses the first two arguments, which every case has.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " on " + Hex(c.in));
    const ToolResult r = Nokra(c.args, c.in);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Hex(c.out), Hex(r.out));
  }
}

// The second case's first Base64 line has 15 characters, not a multiple of 4, so decoding must
// carry the partial group onto the next line. Folding is undone by dropping the line end and
// keeping the tab. For safe-name, -- ends the options, so -<tab here> is an operand.
TEST_F(NokraBinary, MimeDecodeAndSafeName) {
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::string in;
    std::string out;
  } cases[] = {
      {"an encoded word (会議の件) and a quoted-printable ISO-2022-JP body (こんにちは)",
       {"mime-decode"},
       "Subject: =?ISO-2022-JP?B?GyRCMnE1RCRON28bKEI=?=\r\n"
       "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n"
       "\r\n"
       "=1B$B$3$s$K$A$O=1B(B world=\r\n"
       "!\r\n",
       "Subject: \xE4\xBC\x9A\xE8\xAD\xB0\xE3\x81\xAE\xE4\xBB\xB6\r\n"
       "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n"
       "\r\n"
       "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF world!\r\n"},
      {"a Base64 UTF-8 body cut inside a group, charset on a folded line, to Shift_JIS",
       {"mime-decode", "--to", "SJIS"},
       "Content-Type: text/plain;\n"
       "\tcharset=\"UTF-8\"\n"
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "5pel5pys6Kqe44G\n"
       "u44OG44Kt44K544OICg==\n",
       "Content-Type: text/plain;\tcharset=\"UTF-8\"\n"  // unfolded
       "Content-Transfer-Encoding: base64\n"
       "\n"
       "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\n"},  // 日本語のテキスト
      {"a body without headers of note is ISO-2022-JP",
       {"mime-decode"},
       "X: y\n\n\x1B$B$\"\x1B(B\n",
       "X: y\n\n\xE3\x81\x82\n"},
      {"safe names, one per line",
       {"safe-name", "a:b", "x/y?", "--", "-<tab\there>"},
       "",
       "a\xEF\xBC\x9A"
       "b\n"                                               // a：b
       "x\xEF\xBC\x8Fy\xEF\xBC\x9F\n"                      // x／y？
       "-\xEF\xBC\x9Ctab\xE3\x80\x80here\xEF\xBC\x9E\n"},  // -＜tab　here＞
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ToolResult r = Nokra(c.args, c.in);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Hex(c.out), Hex(r.out));
  }
  // safe-name with no operand is a usage error: status 2 and a hint to --help.
  const ToolResult none = Nokra({"safe-name"});
  EXPECT_EQ(2, none.status);
  EXPECT_EQ("nokra safe-name: give at least one operand\nTry 'nokra safe-name --help'.\n",
            none.err);
}

// 300000 repeats of a 4-byte unit make 1200000 bytes, past one mebibyte, with no blank or line end
// anywhere. Each unit's expected escape is 11 bytes.
TEST_F(NokraBinary, EscapingBlocksWithoutSpacesNeverSplitACharacterOrAnEntity) {
  // Over a mebibyte with no space or line end: the text is cut in blocks at a
  // byte that is neither a Shift_JIS trail byte nor part of an entity.
  std::string sjis;
  std::string escaped;
  for (int i = 0; i < 300000; ++i) {
    sjis += "\x95\x5C<&";  // a character with the trail byte 0x5C, then markup
    escaped += "\x95\x5C&lt;&amp;";
  }
  ToolResult r = Nokra({"escape", "--html", "--encoding", "SJIS"}, sjis);
  EXPECT_EQ(0, r.status);
  // EXPECT_TRUE keeps a failure from printing two 3300000-byte strings; only the sizes are shown.
  EXPECT_TRUE(escaped == r.out) << "sizes " << escaped.size() << " " << r.out.size();

  // 300000 entities of 5 bytes each, 1500000 in all, must come out as exactly 300000 '&' bytes,
  // none cut at a block edge.
  std::string entities;
  for (int i = 0; i < 300000; ++i) entities += "&amp;";
  r = Nokra({"unescape", "--xml"}, entities);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string(300000, '&'), r.out);
}

// For each command that tool::commands() lists, --help and -h print the same usage text and -V
// prints the version. An unknown option gives status 2 with a hint. Each of three -o spellings
// writes the same non-empty file and leaves standard output empty.
TEST_F(NokraBinary, EveryCommandMeetsTheSharedContract) {
  // What a command needs besides -o to succeed on "a<b:c" on standard input.
  const std::map<std::string, std::vector<std::string>> needs = {
      {"convert", {"-f", "UTF-8", "-t", "EUC-JP"}},
      {"escape", {"--html"}},
      {"unescape", {"--xml"}},
      {"safe-name", {"a<b:c"}},
  };
  // Commands absent from needs run with -o alone; the safe-name entry is an operand rather than
  // options.
  for (const tool::Command& command : tool::commands()) {
    SCOPED_TRACE(command.name);
    const ToolResult help = Nokra({command.name, "--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.rfind(std::string("Usage: nokra ") + command.name, 0)) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("man nokra")) << help.out;
    EXPECT_EQ(help.out, Nokra({command.name, "-h"}).out);
    EXPECT_EQ("nokra " NOKRA_VERSION "\n", Nokra({command.name, "-V"}).out);

    const ToolResult bad = Nokra({command.name, "--no-such-option"});
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ(std::string("nokra ") + command.name +
                  ": unknown option '--no-such-option'\nTry 'nokra " + command.name + " --help'.\n",
              bad.err);

    // -o FILE, -oFILE and --output=FILE put the output in the file alone.
    const auto it = needs.find(command.name);
    const std::vector<std::string> extra =
        it == needs.end() ? std::vector<std::string>{} : it->second;
    const std::string file = PathOf("out.txt");
    std::string first;
    // The three spellings run in turn. first keeps the first run's file, so the later ones must
    // match it byte for byte.
    for (const std::vector<std::string>& o :
         {std::vector<std::string>{"-o", file}, {"-o" + file}, {"--output=" + file}}) {
      std::vector<std::string> args = {command.name};
      args.insert(args.end(), o.begin(), o.end());
      args.insert(args.end(), extra.begin(), extra.end());
      const ToolResult r = Nokra(args, "a<b:c\n");
      EXPECT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.out);
      const std::string written = ReadFile(file);
      EXPECT_NE("", written);
      if (first.empty()) first = written;
      EXPECT_EQ(first, written);
      // Removing the file between runs makes each spelling create it anew, so an ignored -o cannot
      // pass on the previous run's file.
      std::filesystem::remove(file);
    }
  }
}

// Top-level --help must list every command as two spaces, its name and a space; -V and --version
// must print the same version line.
TEST_F(NokraBinary, TopHelpVersionListAndBadUsage) {
  const ToolResult help = Nokra({"--help"});
  EXPECT_EQ(0, help.status);
  for (const tool::Command& command : tool::commands()) {
    EXPECT_NE(std::string::npos, help.out.find(std::string("  ") + command.name + " "))
        << command.name;
  }
  for (const char* flag : {"--version", "-V"}) {
    const ToolResult version = Nokra({flag});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("nokra " NOKRA_VERSION "\n", version.out);
  }
  // Every name listed is taken, in any letter case, by --from and --to.
  const ToolResult list = Nokra({"-l"});
  EXPECT_EQ(0, list.status);
  EXPECT_EQ(list.out, Nokra({"convert", "--list"}).out);
  std::istringstream names(list.out);
  int count = 0;
  for (std::string name; names >> name; ++count) {
    SCOPED_TRACE(name);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(0, Nokra({"convert", "-f", name, "-t", lower}, "a").status);
  }
  // At least seven names, as many as the known encodings in the unknown-encoding message below.
  EXPECT_GE(count, 7);

  // Every case must exit 2 with nothing on standard output. A null err, used for the empty command
  // line, leaves the message unchecked.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } bad[] = {
      {{}, nullptr},
      {{"frobnicate"}, "nokra: unknown command 'frobnicate'\nTry 'nokra --help'.\n"},
      {{"convert", "--to", "UTF-8"},
       "nokra convert: --from and --to are needed\nTry 'nokra convert --help'.\n"},
      {{"convert", "--from", "SJIS", "--to", "KOI8-R"},
       "nokra convert: unknown encoding 'KOI8-R'; known: Shift_JIS, EUC-JP, ISO-2022-JP, "
       "UTF-8, UTF-16, UTF-16LE, UTF-16BE (nokra --list shows every name)\n"
       "Try 'nokra convert --help'.\n"},
      {{"convert", "-fSJIS", "-tUTF-8", "--in-place"},
       "nokra convert: --in-place needs files, not standard input\nTry 'nokra convert --help'.\n"},
      {{"convert", "-f", "SJIS", "-t", "UTF-8", "--in-place", "-o", "x", "y"},
       "nokra convert: --in-place and --output exclude each other\n"
       "Try 'nokra convert --help'.\n"},
      {{"convert", "-f", "SJIS", "-t"},
       "nokra convert: option '-t' needs a value\nTry 'nokra convert --help'.\n"},
      {{"convert", "--from", "SJIS", "--to", "UTF-8", "--eol", "cr"},
       "nokra convert: --eol takes lf, crlf or keep\nTry 'nokra convert --help'.\n"},
      {{"convert", "--from", "SJIS", "--to", "UTF-8", "--kana", "Z"},
       "nokra convert: --kana takes the letters rRnNaAsSkhcCKHV\nTry 'nokra convert --help'.\n"},
      {{"convert", "--from", "SJIS", "--to"},
       "nokra convert: option '--to' needs a value\nTry 'nokra convert --help'.\n"},
      {{"guess", "-x"}, "nokra guess: unknown option '-x'\nTry 'nokra guess --help'.\n"},
      {{"guess", "--help=yes"},
       "nokra guess: option '--help' takes no value\nTry 'nokra guess --help'.\n"},
      {{"escape", "--html", "--xml"},
       "nokra escape: give one of --html and --xml\nTry 'nokra escape --help'.\n"},
      {{"escape", "--xml", "--quotes", "both"},
       "nokra escape: --quotes is for --html\nTry 'nokra escape --help'.\n"},
      {{"unescape", "--html", "--encoding", "UTF-16"},
       "nokra unescape: --encoding takes UTF-8, SJIS or EUC-JP\nTry 'nokra unescape --help'.\n"},
  };
  for (const auto& c : bad) {
    // The trace names the last argument, or says there were none.
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.back());
    const ToolResult r = Nokra(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    if (c.err != nullptr) {
      EXPECT_EQ(c.err, r.err);
    }
  }
}

// A missing file and a directory are reported in operand order. The readable inputs after them are
// still converted and their output concatenated, but any failure makes the status 1.
TEST_F(NokraBinary, UnreadableInputsAreNamedAndTheOthersStillProcessed) {
  const std::string missing = PathOf("missing.txt");
  const ToolResult r = Nokra({"convert", "--from", "SJIS", "--to", "UTF-8", missing,
                              kGolden + "/text.sjis", dir_, kGolden + "/text.sjis"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "nokra: " + missing + ": No such file or directory\nnokra: " + dir_ + ": Is a directory\n",
      r.err);
  EXPECT_EQ(Golden("text.utf8") + Golden("text.utf8"), r.out);

  // guess behaves the same way: it reports the missing file and still guesses the EUC-JP one.
  const ToolResult g = Nokra({"guess", missing, kGolden + "/text.euc"});
  EXPECT_EQ(1, g.status);
  EXPECT_EQ("nokra: " + missing + ": No such file or directory\n", g.err);
  EXPECT_EQ(kGolden + "/text.euc: EUC-JP (LF)\n", g.out);
}

// The target starts at mode 0640 so that the successful run can be checked for keeping it.
TEST_F(NokraBinary, OutputFileIsReplacedOnlyOnSuccess) {
  const std::string target = PathOf("out.txt");
  WriteFile(target, "old contents\n");
  ASSERT_EQ(0, ::chmod(target.c_str(), 0640));

  // An input fails: the old file stays and no temporary file is left beside it.
  ToolResult r = Nokra({"convert", "--from", "SJIS", "--to", "UTF-8", "-o", target,
                        kGolden + "/text.sjis", PathOf("missing.txt")});
  // The first input converts but the second is missing, so nothing is replaced; the directory
  // count shows that no temporary file was left.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("old contents\n", ReadFile(target));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));

  // Success: replaced, with the old file's mode.
  r = Nokra(
      {"convert", "--from", "SJIS", "--to", "UTF-8", "--output", target, kGolden + "/text.sjis"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ(Golden("text.utf8"), ReadFile(target));
  struct stat st;
  ASSERT_EQ(0, ::stat(target.c_str(), &st));
  // & 07777 keeps the permission bits, with setuid, setgid and sticky, and drops the file type.
  EXPECT_EQ(0640u, st.st_mode & 07777);

  // A directory that does not exist.
  const std::string nowhere = PathOf("no/such/dir/out.txt");
  r = Nokra({"escape", "--xml", "-o", nowhere}, "<");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("nokra: " + nowhere + ": No such file or directory\n", r.err);
}

// Runs nokra with standard output on `out_fd`, messages to `err_path` and a
// file-size limit (SIGXFSZ ignored, so a write past it fails with EFBIG).
ToolResult RunChild(const std::vector<std::string>& args, int out_fd, rlim_t size_limit,
                    bool ignore_sigpipe, const std::string& err_path) {
  ToolResult r;
  // ForkTool is given a setup lambda that sets the signals, the size limit and the descriptors
  // before the tool runs. The messages are read back from err_path afterwards.
  r.status = ForkTool(args, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // RLIM_INFINITY means no limit is set; otherwise the soft and hard limits are both size_limit
    // bytes.
    if (size_limit != RLIM_INFINITY) {
      const rlimit limit = {size_limit, size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // O_TRUNC empties err_path, which later runs reuse, so each run's messages start fresh. dup2
    // onto 1 and 2 makes out_fd and this file the tool's standard output and error, and the new
    // descriptors do not carry close-on-exec.
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, 1);
    ::dup2(err, 2);
  });
  r.err = ReadAll(err_path);
  return r;
}

TEST_F(NokraBinary, FailedWritesAreReportedAndLeaveNoFile) {
  // Writing the -o file stops after 100 bytes: status 1, the file is not made.
  const std::string target = PathOf("out.txt");
  const std::vector<std::string> args = {"convert", "--from", "SJIS", "--to",
                                         "UTF-8",   "-o",     target, kGolden + "/text.sjis"};
  // out_fd 1 keeps the test's own standard output. Under the 100-byte limit the write to the -o
  // file fails with EFBIG, reported as File too large, and no target is left, only err.txt.
  ToolResult r = RunChild(args, 1, 100, false, PathOf("err.txt"));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("nokra: " + target + ": File too large\n", r.err);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));  // err.txt only

  // Standard output on a full device.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  r = RunChild({"convert", "--from", "SJIS", "--to", "UTF-8", kGolden + "/text.sjis"}, full,
               RLIM_INFINITY, false, PathOf("err.txt"));
  ::close(full);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("nokra: standard output: No space left on device\n", r.err);
}

TEST_F(NokraBinary, ClosedPipeEndsQuietly) {
  // Input larger than a pipe holds, so the tool is still writing when the
  // reader has gone.
  const std::string big = PathOf("big.txt");
  // 4 << 20 = 4194304 bytes of 'a', which Shift_JIS to UTF-8 passes byte for byte.
  WriteFile(big, std::string(4 << 20, 'a'));
  // With SIGPIPE at its default the tool dies of the signal, seen as status 128 + SIGPIPE. With it
  // ignored the write fails and the tool exits 1. Either way standard error stays empty.
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
    int fds[2];
    // The read end is closed at once, so no reader exists from the start. O_CLOEXEC keeps the
    // parent's pipe ends out of the tool, while the dup2 onto fd 1 in RunChild hands it a copy
    // without close-on-exec.
    ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC));
    ::close(fds[0]);
    const ToolResult r = RunChild({"convert", "--from", "SJIS", "--to", "UTF-8", big}, fds[1],
                                  RLIM_INFINITY, ignored, PathOf("err.txt"));
    ::close(fds[1]);
    EXPECT_EQ(ignored ? 1 : 128 + SIGPIPE, r.status);
    EXPECT_EQ("", r.err);
  }
}

// ftruncate to (64 << 20) + 1 = 67108865 bytes writes no data. On a terminal, --progress must show
// 0% and 100% for this file and nothing for the small golden file.
TEST_F(NokraBinary, ProgressOnlyOnATerminalAndForLargeInputs) {
  // A sparse file just over 64 MiB (NUL bytes convert one to one).
  const std::string big = PathOf("big.bin");
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ::ftruncate(fd, (64 << 20) + 1));
  ::close(fd);
  const std::string small = kGolden + "/text.sjis";

  // posix_openpt, grantpt and unlockpt make a pseudo-terminal whose slave can then be opened by
  // the name ptsname gives.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, ::grantpt(master));
  ASSERT_EQ(0, ::unlockpt(master));
  const std::string slave_name = ::ptsname(master);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

  // stderr on the terminal: fork by hand so that fd 2 is the terminal.
  const auto run_on_terminal = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"convert", "--from", "SJIS", "--to", "SJIS"};
    args.insert(args.end(), extra.begin(), extra.end());
    const int status = ForkTool(args, [&] {
      // O_NOCTTY keeps the slave from becoming the tool's controlling terminal.
      const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
      ::dup2(null, 1);
      ::dup2(slave, 2);
    });
    EXPECT_EQ(0, status);
    // What the terminal got (the slave is closed now, so reading stops).
    std::string shown;
    // Non-blocking reads end with an error once the master is drained instead of waiting, and the
    // loop stops on any read that returns 0 or less.
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    return shown;
  };
  const std::string shown = run_on_terminal({"--progress", big, small});
  EXPECT_NE(std::string::npos, shown.find("nokra: " + big + ": 0%")) << shown;
  EXPECT_NE(std::string::npos, shown.find("nokra: " + big + ": 100%")) << shown;
  EXPECT_EQ(std::string::npos, shown.find(small)) << "small inputs show nothing";
  EXPECT_EQ("", run_on_terminal({big})) << "no --progress, no progress";
  ::close(master);
  ::close(null);

  // Not a terminal: nothing.
  const ToolResult r = Nokra(
      {"convert", "--from", "SJIS", "--to", "SJIS", "--progress", "-o", PathOf("copy.bin"), big});
  // Here standard error is captured rather than a terminal, so --progress prints nothing; -o sends
  // the 64 MiB copy to a file.
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
}

}  // namespace
}  // namespace nokra
