// Character references: numeric forms, HTML5 names (with and without ';'),
// the XML names, one pass, and references kept when the text's encoding has
// no form for them.
#include <nokra/encoding/c_html_entities.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/html_entity_table.h"
#include "support/support.h"

namespace nokra {
namespace {

using test::Hex;

// Table-driven checks of C_HtmlEntities::Decode. Each EntityCase gives an input, its encoding and
// name table, the expected bytes, and the count Decode reports through its pointer argument; one
// test runs every case. A second test walks the generated detail::kHtmlEntities table. It checks
// the table's size and strict order, and checks each bare legacy name against its ';' form through
// Decode.
struct EntityCase {
  const char* why;
  CharCode::CHAR_TYPE type;
  // Per the cases, kHtml takes HTML5 names, bare legacy names and numeric references without ';',
  // while kXml knows only the five XML names and needs ';' everywhere.
  C_HtmlEntities::TABLE table;
  std::string_view in;
  std::string_view out;
  // The count Decode stores through its last argument. The cases show it counting zero and
  // surrogate numbers and references the encoding has no form for, but not out-of-range numbers.
  std::int64_t kept;
};

constexpr auto kHtml = C_HtmlEntities::kHtml;
constexpr auto kXml = C_HtmlEntities::kXml;
constexpr auto U8 = CharCode::UTF8;

constexpr EntityCase kCases[] = {
    {"the five and numeric", U8, kHtml, "&lt;&#x3042;&eacute;&#39;&quot;&gt;&amp;", "<あé'\">&", 0},
    {"decimal, upper-case X", U8, kHtml, "&#12354;&#X3042;&#x1F600;", "ああ😀", 0},
    {"one pass", U8, kHtml, "&amp;lt; &amp;#39;", "&lt; &#39;", 0},
    {"two code points", U8, kHtml, "&NotEqualTilde;&fjlig;", "\u2242\u0338fj", 0},
    {"legacy names without ';'", U8, kHtml, "&copy 2024 &ampx &lt3", "© 2024 &x <3", 0},
    {"longest legacy name", U8, kHtml, "&notin; &notit; &not", "∉ ¬it; ¬", 0},
    {"case counts", U8, kHtml, "&AMP; &Amp; &aMp;", "& &Amp; &aMp;", 0},
    {"numeric without ';' in HTML", U8, kHtml, "&#39&#x41z", "'Az", 0},
    {"not references", U8, kHtml, "& x &; &#; &#x; &#xG; &unknown; &&",
     "& x &; &#; &#x; &#xG; &unknown; &&", 0},
    {"no character", U8, kHtml, "&#0;&#xD800;&#xDFFF;", "&#0;&#xD800;&#xDFFF;", 3},
    {"out of range", U8, kHtml, "&#x110000;&#99999999999999999999;",
     "&#x110000;&#99999999999999999999;", 0},
    {"XML names only", U8, kXml, "&apos;&quot;&lt;&gt;&amp;&eacute;&#x3042;", "'\"<>&&eacute;あ",
     0},
    {"XML needs ';'", U8, kXml, "&#39 &amp &#x41;", "&#39 &amp A", 0},
    {"Shift_JIS: no form for é", CharCode::SJIS, kHtml, "\x95\x5C&#x3042;&eacute;&sum;",
     "\x95\x5C\x82\xA0&eacute;\x87\x94", 1},
    {"CP932 as Shift_JIS; IBM rows", CharCode::CP932, kHtml, "&#x2170;", "\xFA\x40", 0},
    {"EUC-JP: no vendor rows", CharCode::EUC, kHtml, "\xB0\xA1&#x3042;&#x2170;&nbsp;",
     "\xB0\xA1\xA4\xA2&#x2170;&nbsp;", 2},
    {"encoding not handled", CharCode::UTF16, kHtml, "&lt;", "&lt;", 0},
};

TEST(HtmlEntitiesDecode, Cases) {
  for (const EntityCase& c : kCases) {
    SCOPED_TRACE(c.why);
    // Fresh for each case, so one case's count never carries into the next.
    std::int64_t kept = 0;
    EXPECT_EQ(Hex(c.out), Hex(C_HtmlEntities::Decode(c.in, c.type, c.table, &kept)));
    EXPECT_EQ(c.kept, kept);
  }
}

// The generated table against what the HTML standard lists: 2231 names,
// sorted for the search, each legacy name without ';' also present with it
// and meaning the same, and a few rows by value.
TEST(HtmlEntitiesTable, MatchesTheStandard) {
  using detail::kHtmlEntities;
  // ASSERT rather than EXPECT, because the loop below indexes by this count.
  ASSERT_EQ(2231u, detail::kHtmlEntityCount);
  std::size_t bare = 0;
  for (std::size_t i = 0; i < detail::kHtmlEntityCount; ++i) {
    const std::string_view name = kHtmlEntities[i].name;
    SCOPED_TRACE(name);
    if (i > 0) {
      // Strict less-than rejects duplicate names as well as disorder, since the table is searched.
      EXPECT_LT(std::string_view(kHtmlEntities[i - 1].name), name);
    }
    if (name.back() == ';') continue;
    ++bare;
    EXPECT_LE(name.size(), detail::kHtmlEntityLongestBare);
    // The trailing space ends a bare name where ';' would. Both forms must decode alike, and the
    // result must differ from the input, so the name really was replaced.
    const std::string with = C_HtmlEntities::Decode("&" + std::string(name) + "; ", U8, kHtml);
    EXPECT_EQ(with, C_HtmlEntities::Decode("&" + std::string(name) + " ", U8, kHtml));
    EXPECT_NE("&" + std::string(name) + "; ", with);
  }
  EXPECT_EQ(106u, bare);
  // Three rows by value, decoded in one call, so adjacent references are each found.
  EXPECT_EQ("\u2665\u00A0\u2233",
            C_HtmlEntities::Decode("&hearts;&nbsp;&CounterClockwiseContourIntegral;", U8, kHtml));
}

}  // namespace
}  // namespace nokra
