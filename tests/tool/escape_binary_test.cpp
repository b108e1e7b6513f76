// nokra unescape, run as a user runs it: numeric references, HTML5 names,
// the XML table, and references kept when the text's encoding has no form.
#include <string>
#include <vector>

#include "support/support.h"
#include "tool/tool_test_util.h"

namespace nokra {
namespace {

using test::Hex;
using test::Nokra;
using test::ToolResult;

TEST(UnescapeBinary, References) {
  const struct {
    std::vector<std::string> args;
    std::string in;
    std::string out;
    std::string err;
  } cases[] = {
      {{"unescape", "--html"},
       "&#39;&#x3042;&#X3042;&eacute;&nbsp;&copy 2026 &amp;lt;\n",
       "'\xE3\x81\x82\xE3\x81\x82\xC3\xA9\xC2\xA0\xC2\xA9 2026 &lt;\n",
       ""},
      {{"unescape", "--xml"}, "&#39;&#x3042;&eacute;&apos;", "'\xE3\x81\x82&eacute;'", ""},
      {{"unescape", "--html", "--encoding", "SJIS"},
       "\x95\x5C&#x3042;&eacute;&#233;\n",
       "\x95\x5C\x82\xA0&eacute;&#233;\n",
       "nokra: standard input: 2 reference(s) to characters without a form in SJIS kept as "
       "written\n"},
      {{"unescape", "--html", "--encoding", "EUC-JP"}, "&#x3042;", "\xA4\xA2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.in));
    const ToolResult r = Nokra(c.args, c.in);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(Hex(c.out), Hex(r.out));
    EXPECT_EQ(c.err, r.err);
  }
}

}  // namespace
}  // namespace nokra
