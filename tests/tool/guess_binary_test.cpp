// nokra guess through the built binary: confidence and candidates.
#include <string>

#include "support/support.h"
#include "tool/tool_test_util.h"

namespace nokra {
namespace {

using test::kGolden;
using test::Nokra;
using test::ToolResult;

TEST(GuessBinary, VerboseAndCandidates) {
  const std::string sjis = kGolden + "/text.sjis";
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::string in;
    std::string out;        // how the output starts
    std::string also = "";  // a part further on
  } cases[] = {
      {"a whole page: sure", {"-v", sjis}, "", sjis + ": Shift_JIS (LF), confidence 1.00\n"},
      {"ASCII has one candidate", {"-c"}, "plain\n", "standard input: ASCII (LF)\n  ASCII 1.00\n"},
      // あ in Shift_JIS: two bytes that also read as one UTF-16 unit.
      {"two bytes: other readings listed after the likeliest",
       {"--verbose", "--candidates"},
       "\x82\xA0",
       "standard input: Shift_JIS (none), confidence 0.",
       "\n  Shift_JIS 0."},
      {"binary data",
       {"-v"},
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                   16),
       "standard input: binary (none), confidence "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> args = {"guess"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = Nokra(args, c.in);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, r.out.rfind(c.out, 0)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.also, c.out.size())) << r.out;
  }
}

}  // namespace
}  // namespace nokra
