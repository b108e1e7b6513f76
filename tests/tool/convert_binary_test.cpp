// nokra convert through the built binary: --from auto on files and streams,
// and the status of malformed and unmappable input.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"
#include "tool/tool_test_util.h"

namespace nokra {
namespace {

using test::Golden;
using test::kGolden;
using test::Nokra;
using test::ToolResult;

// Tests here rely on dir_ holding only what they wrote: after a failed run they expect exactly one
// entry in it, so a temporary file left beside the target would show up as a second entry.
class ConvertBinary : public test::TempDirTest {};

// 2 MB of ASCII, then the golden EUC-JP text: a first mebibyte says nothing.
std::string LateEucJp() {
  // Each line is 31 bytes, so the loop stops at the first size of at least 2u << 20 = 2097152.
  // That is 67651 lines and 2097181 bytes of ASCII, well past the 1048576 bytes that --from auto
  // judges a stream on.
  std::string text;
  while (text.size() < (2u << 20)) text += "plain ASCII line of a log file\n";
  return text + Golden("text.euc");
}

// On a file operand auto must weigh all of it, because the ASCII prefix alone would pass as UTF-8
// and the late EUC-JP would then fail. The prefix comes out unchanged, so only the tail is
// compared with the golden UTF-8.
TEST_F(ConvertBinary, AutoDecidesOnTheWholeOfAFile) {
  const std::string file = PathOf("late.euc");
  WriteFile(file, LateEucJp());
  const ToolResult r = Nokra({"convert", "-f", "auto", "-t", "UTF-8", file});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // Asserted first because the size_t subtraction below would wrap on a short output, and substr
  // would then throw instead of reporting a mismatch.
  ASSERT_GE(r.out.size(), Golden("text.utf8").size());
  EXPECT_EQ(Golden("text.utf8"), r.out.substr(r.out.size() - Golden("text.utf8").size()));
}

// A file of many read chunks, with characters across their edges, comes through
// whole and in order, for converting and for guessing.
TEST_F(ConvertBinary, LargeFilesComeThroughWholeAndInOrder) {
  // Lines grow as the numbers gain digits, so the two-byte character's offset keeps shifting. The
  // loop runs until 9u << 20 = 9437184 bytes, with utf8 built line by line as the expected output.
  std::string sjis, utf8;
  for (int i = 0; sjis.size() < (9u << 20); ++i) {
    const std::string n = std::to_string(i);
    sjis += "\x8D\x73 " + n + "\n";  // 行 N
    utf8 += "\xE8\xA1\x8C " + n + "\n";
  }
  const std::string file = PathOf("big.sjis");
  WriteFile(file, sjis);
  const ToolResult r = Nokra({"convert", "-f", "SJIS", "-t", "UTF-8", file});
  EXPECT_EQ(0, r.status) << r.err;
  // EXPECT_TRUE keeps a failure from printing two multi-megabyte strings; std::mismatch reports
  // the offset of the first differing byte instead.
  EXPECT_TRUE(r.out == utf8)
      << "the output differs from byte "
      << std::mismatch(r.out.begin(), r.out.end(), utf8.begin(), utf8.end()).first - r.out.begin();
  // Every line ends in a bare LF, hence (LF).
  const ToolResult g = Nokra({"guess", file});
  EXPECT_EQ(file + ": Shift_JIS (LF)\n", g.out);
}

// On standard input the choice is made on the first 1048576 bytes, all ASCII here, and stays
// UTF-8. The first EUC-JP byte then breaks it, and the run ends with status 1.
TEST_F(ConvertBinary, AutoOnAStreamStopsWhereTheChoiceNoLongerHolds) {
  const std::string target = PathOf("out.txt");
  WriteFile(target, "old\n");
  const std::string text = LateEucJp();
  const ToolResult r = Nokra({"convert", "-f", "auto", "-t", "UTF-8", "-o", target}, text);
  EXPECT_EQ(1, r.status);
  // The golden text's first character is a kanji: its lead byte is the first
  // byte above 0x7F.
  std::size_t high = 0;
  while (static_cast<unsigned char>(text[high]) < 0x80) ++high;
  // The loop leaves high at the length of the ASCII prefix, 2097181 bytes by the count in
  // LateEucJp, and the message must name that byte.
  EXPECT_EQ("nokra: standard input: byte " + std::to_string(high) +
                " is not UTF-8, which --from auto chose on the first 1048576 bytes; the input "
                "now looks like EUC-JP. Name its encoding with --from\n",
            r.err);
  // The failed run leaves the -o target as it was, and the directory count shows no temporary file
  // beside it.
  EXPECT_EQ("old\n", ReadFile(target));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));
}

// Two kinds of refusal are checked: bytes that look binary, and text whose high bytes no Japanese
// encoding reads. Both end with status 1 and no output.
TEST_F(ConvertBinary, AutoRefusesBinaryAndUnknownInput) {
  // The explicit length of 20 in the first case keeps its NUL bytes, where a string built from the
  // bare literal would stop at the first one. The Latin-1 literal is split wherever a hex escape
  // is followed by a letter from a to f, because a hex escape takes every hex digit after it.
  const struct {
    const char* why;
    std::string in;
    const char* err;
  } cases[] = {
      {"the start of an executable",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0",
                   20),
       "nokra: standard input: binary data, not text; name its encoding with --from to "
       "convert it\n"},
      {"Latin-1 prose",
       "Le syst\xE8me a \xE9t\xE9 arr\xEAt\xE9 : la cl\xE9 priv\xE9"
       "e n'a pas \xE9t\xE9 "
       "trouv\xE9"
       "e. V\xE9rifiez le fichier de configuration cr\xE9\xE9 \xE0 l'\xE9tape "
       "pr\xE9"
       "c\xE9"
       "dente.",
       "nokra: standard input: no Japanese encoding fits; name its encoding with --from to "
       "convert it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ToolResult r = Nokra({"convert", "-f", "auto", "-t", "UTF-8"}, c.in);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

TEST_F(ConvertBinary, MalformedAndUnmappableInputIsCountedOrStopsTheRun) {
  const struct {
    const char* why;
    std::vector<std::string> args;  // after convert
    std::string in;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"invalid UTF-8 is replaced and reported with its place",
       {"-f", "UTF-8", "-t", "UTF-8"},
       "a\n\xFF b\n",
       0,
       "a\n\xEF\xBF\xBD b\n",
       "nokra: standard input: 1 invalid sequence(s) in the UTF-8 input were replaced, the "
       "first at byte 2 (line 2)\n"},
      {"... and stops the run under --strict, after what came before it",
       {"-f", "UTF-8", "-t", "UTF-8", "--strict"},
       "a\n\xFF b\n",
       1,
       "a\n",
       "nokra: standard input: invalid UTF-8 input at byte 2 (line 2); stopped (--strict)\n"},
      {"a character without a form becomes '?' and is reported",
       {"-f", "UTF-8", "-t", "SJIS"},
       "ab\n\xF0\x9F\x98\x80 \xF0\x9F\x98\x80\n",  // 😀 😀
       0,
       "ab\n? ?\n",
       "nokra: standard input: 2 character(s) without a form in Shift_JIS became '?', the "
       "first at byte 3 (line 2)\n"},
      {"... and stops the run under --strict",
       {"-f", "UTF-8", "-t", "SJIS", "--strict"},
       "ab\n\xF0\x9F\x98\x80\n",
       1,
       "ab\n",
       "nokra: standard input: a character without a form in Shift_JIS at byte 3 (line 2); "
       "stopped (--strict)\n"},
      // 〜 (U+301C) ‖ (U+2016) − (U+2212) ¢ £ ¬ — (U+2014): JIS X 0208 1-33, 1-34,
      // 1-61, 1-81, 1-82, 2-44, 1-29, as CP932 81 60, 81 61, 81 7C, 81 91, 81 92,
      // 81 CA, 81 5C.
      {"the JIS X 0208 readings of the characters CP932 reads differently",
       {"-f", "UTF-8", "-t", "CP932"},
       "\xE3\x80\x9C\xE2\x80\x96\xE2\x88\x92\xC2\xA2\xC2\xA3\xC2\xAC\xE2\x80\x94",
       0,
       "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C",
       ""},
      {"... to EUC-JP", {"-f", "UTF-8", "-t", "EUC-JP"}, "\xE3\x80\x9C", 0, "\xA1\xC1", ""},
      {"... to ISO-2022-JP",
       {"-f", "UTF-8", "-t", "ISO-2022-JP"},
       "\xE3\x80\x9C",
       0,
       "\x1B$B!A\x1B(B",
       ""},
      {"--exact-table: the plain Windows table has no form for U+301C",
       {"-f", "UTF-8", "-t", "SJIS", "--exact-table"},
       "\xE3\x80\x9C",
       0,
       "?",
       "nokra: standard input: 1 character(s) without a form in Shift_JIS became '?', the "
       "first at byte 0 (line 1)\n"},
      // 漢字 C:\dir: the run ends with ESC ( B, so the backslash stays a backslash.
      {"ISO-2022-JP runs end with ESC ( B",
       {"-f", "UTF-8", "-t", "JIS"},
       "\xE6\xBC\xA2\xE5\xAD\x97 C:\\dir",
       0,
       "\x1B$B4A;z\x1B(B C:\\dir",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = Nokra(args, c.in);
    EXPECT_EQ(c.status, r.status);
    // Outputs are compared through Hex, since they hold escape sequences and bytes above 0x7F.
    EXPECT_EQ(test::Hex(c.out), test::Hex(r.out));
    EXPECT_EQ(c.err, r.err);
  }
}

// A wrong --from under --strict must fail without touching the -o target, and no second entry may
// appear in dir_.
TEST_F(ConvertBinary, StrictLeavesTheOutputFileAndFailingInPlaceFilesAsTheyWere) {
  // EUC-JP text read as Shift_JIS: a wrong --from.
  const std::string target = PathOf("out.txt");
  WriteFile(target, "old\n");
  ToolResult r = Nokra(
      {"convert", "-f", "SJIS", "-t", "UTF-8", "--strict", "-o", target, kGolden + "/text.euc"});
  EXPECT_EQ(1, r.status);
  // rfind from position 0 can match only at the start, so this checks the message's prefix and
  // leaves the byte number open.
  EXPECT_EQ(0u, r.err.rfind("nokra: " + kGolden + "/text.euc: invalid Shift_JIS input at byte ", 0))
      << r.err;
  EXPECT_EQ("old\n", ReadFile(target));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));
  // Without --strict the same run is done, and says what it replaced.
  r = Nokra({"convert", "-f", "SJIS", "-t", "UTF-8", "-o", target, kGolden + "/text.euc"});
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find(" invalid sequence(s) in the Shift_JIS input were "
                                          "replaced, the first at byte "))
      << r.err;

  // --in-place: the EUC-JP file among Shift_JIS ones stays as it was.
  const std::vector<std::string> names = {"a.txt", "b.euc", "c.txt"};
  // b.euc sits between two Shift_JIS files, so the run must go on past a failed file. c.txt is
  // still converted, b.euc keeps its bytes, the summary counts 2 converted and 1 failed, and the
  // status is 1.
  for (const std::string& name : names) {
    WriteFile(PathOf(name), Golden(name == "b.euc" ? "text.euc" : "text.sjis"));
  }
  r = Nokra({"convert", "-f", "SJIS", "-t", "UTF-8", "--strict", "--in-place", PathOf("a.txt"),
             PathOf("b.euc"), PathOf("c.txt")});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("nokra: " + PathOf("b.euc") + ": invalid Shift_JIS"));
  EXPECT_NE(std::string::npos, r.err.find("nokra: 2 file(s) converted, 0 unchanged, 1 failed\n"));
  EXPECT_EQ(Golden("text.utf8"), ReadFile(PathOf("a.txt")));
  EXPECT_EQ(Golden("text.euc"), ReadFile(PathOf("b.euc")));
  EXPECT_EQ(Golden("text.utf8"), ReadFile(PathOf("c.txt")));
}

}  // namespace
}  // namespace nokra
