// nokra convert through the built binary: --from auto on files and streams,
// and the status of malformed and unmappable input.
#include <sys/stat.h>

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

class ConvertBinary : public test::TempDirTest {};

// 2 MB of ASCII, then the golden EUC-JP text: a first mebibyte says nothing.
std::string LateEucJp() {
  std::string text;
  while (text.size() < (2u << 20)) text += "plain ASCII line of a log file\n";
  return text + Golden("text.euc");
}

TEST_F(ConvertBinary, AutoDecidesOnTheWholeOfAFile) {
  const std::string file = PathOf("late.euc");
  WriteFile(file, LateEucJp());
  const ToolResult r = Nokra({"convert", "-f", "auto", "-t", "UTF-8", file});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  ASSERT_GE(r.out.size(), Golden("text.utf8").size());
  EXPECT_EQ(Golden("text.utf8"), r.out.substr(r.out.size() - Golden("text.utf8").size()));
}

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
  EXPECT_EQ("nokra: standard input: byte " + std::to_string(high) +
                " is not UTF-8, which --from auto chose on the first 1048576 bytes; the input "
                "now looks like EUC-JP. Name its encoding with --from\n",
            r.err);
  EXPECT_EQ("old\n", ReadFile(target));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));
}

TEST_F(ConvertBinary, AutoRefusesBinaryAndUnknownInput) {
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

}  // namespace
}  // namespace nokra
