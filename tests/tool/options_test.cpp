// The tool's option parser and encoding names, called directly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tool_internal.h"

namespace nokra {
namespace {

using tool::OptionSpec;
using tool::Parsed;

// One spec list serves every case; a spec's optional third field is its short letter, so "--bom"
// has no short form and can only be given by its long name.
TEST(ToolParse, LongShortGroupedAndEndOfOptions) {
  const std::vector<OptionSpec> specs = {{"--to", true, 't'},
                                         {"--output", true, 'o'},
                                         {"--verbose", false, 'v'},
                                         {"--candidates", false, 'c'},
                                         {"--bom", false}};
  // Each case gives the arguments, the expected long-name-to-value map (a flag without a value
  // maps to an empty string), the operands in order, and the expected error, which is empty when
  // parsing succeeds.
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> values;
    std::vector<std::string> operands;
    const char* error;
  } cases[] = {
      {{"--to", "UTF-8", "a"}, {{"--to", "UTF-8"}}, {"a"}, ""},
      {{"--to=UTF-8", "--to=EUC-JP"}, {{"--to", "EUC-JP"}}, {}, ""},  // the last one wins
      {{"--to="}, {{"--to", ""}}, {}, ""},
      {{"-tUTF-8", "-o", "out"}, {{"--to", "UTF-8"}, {"--output", "out"}}, {}, ""},
      {{"-vc", "x"}, {{"--verbose", ""}, {"--candidates", ""}}, {"x"}, ""},
      {{"-vtSJIS"}, {{"--verbose", ""}, {"--to", "SJIS"}}, {}, ""},
      {{"-", "--", "-v", "--to"}, {}, {"-", "-v", "--to"}, ""},
      {{"a", "--bom", "b"}, {{"--bom", ""}}, {"a", "b"}, ""},
      {{"--from", "x"}, {}, {}, "unknown option '--from'"},
      {{"-x"}, {}, {}, "unknown option '-x'"},
      {{"-vx"}, {}, {}, "unknown option '-x'"},
      {{"--to"}, {}, {}, "option '--to' needs a value"},
      {{"-t"}, {}, {}, "option '-t' needs a value"},
      {{"--bom=yes"}, {}, {}, "option '--bom' takes no value"},
  };
  // The arguments are joined into the trace so a failing case names itself, e.g. "-vtSJIS ".
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Parsed p = tool::parse(c.args, specs);
    EXPECT_EQ(c.error, p.error);
    // Where an error is expected, values and operands are not compared, so these cases say nothing
    // about what is parsed before the error.
    if (*c.error != '\0') continue;
    EXPECT_EQ(c.values, p.values);
    EXPECT_EQ(c.operands, p.operands);
  }
}

// Aliases map to one type and case does not matter, but the whole string must match: a trailing
// space, an empty name or extra bytes after a known name all give UNKNOWN.
TEST(ToolEncodings, NamesInAnyCaseAndUnknownOnes) {
  const struct {
    const char* name;
    CharCode::CHAR_TYPE type;
  } cases[] = {
      {"sjis", CharCode::SJIS},
      {"Windows-31J", CharCode::SJIS},
      {"cp932", CharCode::SJIS},
      {"euc-jp", CharCode::EUC},
      {"EUC", CharCode::EUC},
      {"jis", CharCode::ISO2022JP},
      {"utf8", CharCode::UTF8},
      {"UTF-16be", CharCode::UTF16BE},
      {"UTF-7", CharCode::UNKNOWN},
      {"UTF-32", CharCode::UNKNOWN},
      {"SJIS ", CharCode::UNKNOWN},
      {"", CharCode::UNKNOWN},
      {"UTF-8\xC3\xA9", CharCode::UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type, tool::encoding_of(c.name));
  }
}

}  // namespace
}  // namespace nokra
