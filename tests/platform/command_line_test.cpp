// Command-line splitting: program word, blanks, quotes and backslashes.
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/support.h"

namespace nokra::platform {
namespace {

// One table row: the raw line, the words split_command_line must return in order, and a label that
// SCOPED_TRACE adds to any failure so the failing row can be found.
struct SplitCase {
  const char* line;
  std::vector<std::string> words;
  const char* why;
};

TEST(SplitCommandLine, Cases) {
  // Backslashes count only before a quote: each pair gives one backslash, and an odd one left over
  // makes the quote literal. For example, `a\\\"b` gives `a\` and then a literal quote, so the
  // word is `a\"b`. In the program word, backslashes stay as written while quotes still group.
  const SplitCase kCases[] = {
      {"", {}, "empty line"},
      {" \t ", {}, "only blanks"},
      {"prog", {"prog"}, "program alone"},
      {"  prog   a\t\tb  ", {"prog", "a", "b"}, "runs of blanks"},
      {R"(C:\dir\x.exe a)", {R"(C:\dir\x.exe)", "a"}, "backslashes in the program stay"},
      {R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}, "quoted program"},
      {R"(dir\"x y"\p a)", {R"(dir\x y\p)", "a"}, "quotes group inside the program"},
      {R"(p "a b" "")", {"p", "a b", ""}, "quoted and empty words"},
      {R"(p a"b c"d)", {"p", "ab cd"}, "quotes inside a word"},
      {R"(p "a""b" c)", {"p", R"(a"b)", "c"}, "doubled quote inside quotes"},
      {R"(p a\\b)", {"p", R"(a\\b)"}, "backslashes not before a quote"},
      {R"(p a\"b)", {"p", R"(a"b)"}, "one backslash escapes the quote"},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}, "two backslashes: one, and the quote groups"},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}, "three backslashes: one and a literal quote"},
      {R"(p a\\\\"b")", {"p", R"(a\\b)"}, "four backslashes: two"},
      {R"(p "open ended)", {"p", "open ended"}, "unclosed quote runs to the end"},
      {R"(p end\)", {"p", R"(end\)"}, "backslash at the end"},
      {"p ;|&$(x)*", {"p", ";|&$(x)*"}, "shell characters are text"},
  };
  // Every row runs even after a failure, since EXPECT_EQ does not stop the loop.
  for (const SplitCase& c : kCases) {
    SCOPED_TRACE(c.why);
    // The expected words come first, so gtest prints the table's words as the wanted value.
    EXPECT_EQ(c.words, split_command_line(c.line));
  }
}

}  // namespace
}  // namespace nokra::platform
