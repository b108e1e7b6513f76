// HTML and XML escaping: quote styles, both tables, single-pass decoding,
// multi-byte characters and stray lead bytes, character-set names and the
// buffer, string and wide forms.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

using common::System;
using test::Bytes;
using test::Hex;
using test::Units;
using test::Utf16;
using test::Utf8;

// A buffer whose Get() is null counts as empty text, so a form that never allocated the buffer
// still compares equal to "" instead of building a string from a null pointer.
std::string Text(C_StringMemory& m) {
  return m.Get() == nullptr ? std::string() : std::string(m.Get(), m.Length());
}
// Wide counterpart: returns the raw UTF-16 units, so results can be compared unit by unit with Hex
// or turned back into bytes with Utf8.
std::u16string Text(C_WStringMemory& m) {
  return m.Get() == nullptr ? std::u16string() : std::u16string(m.Get(), m.Length());
}

// The text in a heap block of exactly its length and terminator, so that
// AddressSanitizer sees a read past the terminator.
template <class T>
class Exact {
 public:
  // Allocates size + 1 units and writes the terminator itself: "ab" becomes the three units 'a',
  // 'b', 0 with nothing after them. A form that reads one unit past the 0 then leaves the block.
  explicit Exact(std::basic_string_view<T> text) : units_(new T[text.size() + 1]) {
    std::copy(text.begin(), text.end(), units_.get());
    units_[text.size()] = 0;
  }
  // The pointer lives only as long as this Exact. Callers pass Exact<...>(s).get() as a temporary,
  // which C++ keeps alive until the end of the full expression holding the call, so the block
  // outlives the escaping call.
  const T* get() const { return units_.get(); }

 private:
  // The array form of unique_ptr, so the block is released with delete[] to match new T[].
  std::unique_ptr<T[]> units_;
};

// The UTF-16 units of a text as bytes in memory order, as the "UTF-16" name takes them.
C_String RawUtf16(std::u16string_view units) {
  // Empty input skips SetBytes and returns a default C_String, as ByteString in the shared helpers
  // does.
  C_String out;
  if (!units.empty()) {
    // The byte count is twice the unit count: u"a<" gives 4 bytes, each unit in the machine's own
    // byte order.
    out.SetBytes(units.data(), 0, static_cast<int>(2 * units.size()),
                 static_cast<int>(2 * units.size()));
  }
  return out;
}

// Every form that escapes with the HTML table, fed a byte text (its wide forms
// get the text as UTF-16) and giving the result as bytes (UTF-8 for wide forms).
struct Form {
  // Printed by SCOPED_TRACE, so a failing expectation names the form that produced it.
  const char* name;
  // Takes the input bytes and a quote style and returns the result as bytes; unescaping and XML
  // forms ignore the style argument.
  std::function<std::string(const std::string&, int)> run;
};

// The buffer's text, once the buffer form is seen to have returned its length.
template <class Memory>
auto Result(Memory& m, unsigned long returned) {
  // Each buffer case checks two things: the returned count must equal the buffer's Length, and
  // then the text is compared. The return type follows the Text overload, std::string or
  // std::u16string.
  EXPECT_EQ(returned, m.Length());
  return Text(m);
}

// A fresh buffer for each call, and the input copied into an exact block first, so both leftover
// text and reads past the end would show up.
std::string ViaFast(const std::string& in, int style, CharCode::CHAR_TYPE type) {
  C_StringMemory m;
  return Result(m, System::htmlspecialchars_fast(&m, Exact<char>(in).get(), style, type));
}

// Five character types of the buffer form, the byte form, string forms named SJIS, null and utf-8,
// and four wide forms. CheckForms feeds them only ASCII text, so one expected output fits every
// entry.
std::vector<Form> HtmlEscapers() {
  using T = CharCode::CHAR_TYPE;
  return {
      {"fast SJIS", [](const std::string& s, int q) { return ViaFast(s, q, CharCode::SJIS); }},
      {"fast CP932", [](const std::string& s, int q) { return ViaFast(s, q, CharCode::CP932); }},
      {"fast UTF8", [](const std::string& s, int q) { return ViaFast(s, q, CharCode::UTF8); }},
      {"fast EUC", [](const std::string& s, int q) { return ViaFast(s, q, T::EUC); }},
      {"fast UNKNOWN", [](const std::string& s, int q) { return ViaFast(s, q, T::UNKNOWN); }},
      {"_fast_a",
       [](const std::string& s, int q) {
         C_StringMemory m;
         return Result(m, System::_htmlspecialchars_fast_a(&m, Exact<char>(s).get(), q));
       }},
      {"string SJIS",
       [](const std::string& s, int q) {
         // The C_String is built from c_str(), so a byte form sees the text only up to its first
         // NUL; StopsAtTheFirstNul checks that directly.
         return Bytes(System::htmlspecialchars(C_String(s.c_str()), q, "SJIS"));
       }},
      {"string null name",
       [](const std::string& s, int q) {
         // A null character-set name; CharsetCases expects it to give the same bytes as the SJIS
         // names.
         return Bytes(System::htmlspecialchars(C_String(s.c_str()), q, nullptr));
       }},
      {"string UTF-8",
       [](const std::string& s, int q) {
         // Lower-case "utf-8" is accepted here. Elsewhere in this file "UTF-8", "UTF8" and "utf8"
         // are accepted too, so spellings may differ in case and hyphen.
         return Bytes(System::htmlspecialchars(C_String(s.c_str()), q, "utf-8"));
       }},
      {"_a",
       [](const std::string& s, int q) {
         return Bytes(System::_htmlspecialchars_a(C_String(s.c_str()), q));
       }},
      {"_fast_w",
       [](const std::string& s, int q) {
         // Wide forms get the input converted with Utf16, and their units go back through Utf8, so
         // the expectations stay byte strings shared with the byte forms.
         C_WStringMemory m;
         return Utf8(
             Result(m, System::_htmlspecialchars_fast_w(&m, Exact<char16_t>(Utf16(s)).get(), q)));
       }},
      {"_fast",
       [](const std::string& s, int q) {
         C_WStringMemory m;
         return Utf8(
             Result(m, System::_htmlspecialchars_fast(&m, Exact<char16_t>(Utf16(s)).get(), q)));
       }},
      {"_w",
       [](const std::string& s, int q) {
         // The C_WString is built from c_str() of a temporary u16string, which stays alive until
         // this full expression ends.
         return Utf8(Units(System::_htmlspecialchars_w(C_WString(Utf16(s).c_str()), q)));
       }},
      {"_htmlspecialchars",
       [](const std::string& s, int q) {
         return Utf8(Units(System::_htmlspecialchars(C_WString(Utf16(s).c_str()), q)));
       }},
  };
}

// Every form that unescapes with the HTML table, fed and giving as above.
std::vector<Form> HtmlUnescapers() {
  // The int parameter is unnamed because no decoder takes a quote style.
  return {
      {"decode_fast",
       [](const std::string& s, int) {
         C_StringMemory m;
         return Result(m, System::htmlspecialchars_decode_fast(&m, Exact<char>(s).get()));
       }},
      {"_decode_fast_a",
       [](const std::string& s, int) {
         C_StringMemory m;
         return Result(m, System::_htmlspecialchars_decode_fast_a(&m, Exact<char>(s).get()));
       }},
      {"decode SJIS",
       [](const std::string& s, int) {
         // "Shift_JIS" and "UTF8" are further accepted spellings of the names used by the
         // escapers.
         return Bytes(System::htmlspecialchars_decode(C_String(s.c_str()), "Shift_JIS"));
       }},
      {"decode UTF8",
       [](const std::string& s, int) {
         return Bytes(System::htmlspecialchars_decode(C_String(s.c_str()), "UTF8"));
       }},
      {"_decode_a",
       [](const std::string& s, int) {
         return Bytes(System::_htmlspecialchars_decode_a(C_String(s.c_str())));
       }},
      {"_decode_fast_w",
       [](const std::string& s, int) {
         C_WStringMemory m;
         return Utf8(Result(
             m, System::_htmlspecialchars_decode_fast_w(&m, Exact<char16_t>(Utf16(s)).get())));
       }},
      {"_decode_fast",
       [](const std::string& s, int) {
         C_WStringMemory m;
         return Utf8(
             Result(m, System::_htmlspecialchars_decode_fast(&m, Exact<char16_t>(Utf16(s)).get())));
       }},
      {"_decode_w",
       [](const std::string& s, int) {
         return Utf8(Units(System::_htmlspecialchars_decode_w(C_WString(Utf16(s).c_str()))));
       }},
      {"_decode",
       [](const std::string& s, int) {
         return Utf8(Units(System::_htmlspecialchars_decode(C_WString(Utf16(s).c_str()))));
       }},
  };
}

// The XML forms take no quote style, so Case::style plays no part in their rows.
std::vector<Form> XmlEscapers() {
  return {
      {"xml fast SJIS",
       [](const std::string& s, int) {
         C_StringMemory m;
         return Result(m, System::xmlspecialchars_fast(&m, Exact<char>(s).get(), CharCode::SJIS));
       }},
      {"xml fast UTF8",
       [](const std::string& s, int) {
         C_StringMemory m;
         return Result(m, System::xmlspecialchars_fast(&m, Exact<char>(s).get(), CharCode::UTF8));
       }},
      {"xml string",
       [](const std::string& s, int) {
         return Bytes(System::xmlspecialchars(C_String(s.c_str()), nullptr));
       }},
  };
}

// The string form here is named CP932, which Shift_JIS-style bytes share with SJIS in the charset
// tests below.
std::vector<Form> XmlUnescapers() {
  return {
      {"xml decode_fast",
       [](const std::string& s, int) {
         C_StringMemory m;
         return Result(m, System::xmlspecialchars_decode_fast(&m, Exact<char>(s).get()));
       }},
      {"xml decode string",
       [](const std::string& s, int) {
         return Bytes(System::xmlspecialchars_decode(C_String(s.c_str()), "CP932"));
       }},
  };
}

// One row checked against every form in a list.
struct Case {
  int style;  // quote style (escapers only)
  const char* in;
  // The exact bytes expected. For wide forms it is compared after conversion back to UTF-8.
  const char* out;
};

// Runs every form on every case. EXPECT rather than ASSERT, so one failing pair does not hide the
// rest; the trace names the form, style and input.
void CheckForms(const std::vector<Form>& forms, const std::vector<Case>& cases) {
  for (const Form& form : forms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << form.name << ", style " << c.style << ", " << c.in);
      EXPECT_EQ(form.run(c.in, c.style), c.out);
    }
  }
}

// By these rows, bit 0 of the style leaves double quotes alone and bit 1 escapes single quotes as
// &#039;. So 0 escapes " only, 1 escapes neither, 2 escapes both and 3 escapes ' only. -1 has
// every bit set and behaves like 3.
TEST(Htmlspecialchars, QuoteStylesInEveryForm) {
  const char* in = "a<b & \"c\" 'd'";
  CheckForms(HtmlEscapers(), {
                                 {0, in, "a&lt;b &amp; &quot;c&quot; 'd'"},
                                 {1, in, "a&lt;b &amp; \"c\" 'd'"},
                                 {2, in, "a&lt;b &amp; &quot;c&quot; &#039;d&#039;"},
                                 {3, in, "a&lt;b &amp; \"c\" &#039;d&#039;"},
                                 // Only the low byte of the style counts.
                                 {0x100, in, "a&lt;b &amp; &quot;c&quot; 'd'"},
                                 {0x102, in, "a&lt;b &amp; &quot;c&quot; &#039;d&#039;"},
                                 {-1, in, "a&lt;b &amp; \"c\" &#039;d&#039;"},
                                 {0, "<<>>&&", "&lt;&lt;&gt;&gt;&amp;&amp;"},
                                 {2, "&amp;", "&amp;amp;"},
                                 {0, "plain text", "plain text"},
                             });
}

// XML escaping writes &apos; for the single quote where HTML writes &#039;, and it takes no style,
// so both quotes are always escaped.
TEST(Xmlspecialchars, EscapesAllFiveWithApos) {
  CheckForms(XmlEscapers(), {
                                {0, "a<b & \"c\" 'd'", "a&lt;b &amp; &quot;c&quot; &apos;d&apos;"},
                                {0, "x>y", "x&gt;y"},
                            });
}

TEST(HtmlspecialcharsDecode, DecodesItsTableOnceInEveryForm) {
  // The table holds five entities, matched case-sensitively and only with their semicolon. Trace
  // "&amp;lt;": "&amp;" gives "&", then scanning resumes at "lt;", which is plain text, so the
  // result is "&lt;" and not "<". In "&am&amp;", "&am" matches nothing and stays, then "&amp;"
  // gives "&".
  CheckForms(HtmlUnescapers(), {
                                   {0, "&lt;&gt;&amp;&quot;&#039;", "<>&\"'"},
                                   {0, "a &lt;b&gt; c", "a <b> c"},
                                   // One pass: what a decoded entity produces is not read again.
                                   {0, "&amp;lt;", "&lt;"},
                                   {0, "&amp;amp;", "&amp;"},
                                   {0, "&&lt;", "&<"},
                                   {0, "&am&amp;", "&am&"},
                                   // Outside the HTML table.
                                   {0, "&apos;", "&apos;"},
                                   {0, "&#39;", "&#39;"},
                                   {0, "&AMP;&Lt;", "&AMP;&Lt;"},
                                   {0, "&nbsp;&copy;", "&nbsp;&copy;"},
                                   // Cut entities and a lone ampersand.
                                   {0, "&lt", "&lt"},
                                   {0, "a&quot", "a&quot"},
                                   {0, "&", "&"},
                                   {0, "&#039", "&#039"},
                               });
}

// The XML table swaps &#039; for &apos;, so both numeric spellings stay as they are, and so does
// upper-case &APOS;.
TEST(XmlspecialcharsDecode, DecodesItsTableOnce) {
  CheckForms(XmlUnescapers(), {
                                  {0, "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
                                  {0, "&amp;lt;", "&lt;"},
                                  {0, "&#039;", "&#039;"},
                                  {0, "&#39;", "&#39;"},
                                  {0, "&APOS;", "&APOS;"},
                              });
}

TEST(Htmlspecialchars, UnescapingAnEscapedTextGivesItBack) {
  // The input already holds entity-like text. Escaping turns "&lt;" into "&amp;lt;", and the
  // single-pass decode brings back exactly "&lt;".
  const std::string in = "<p class=\"x\">Tom & 'Jerry' &lt; &amp;amp; &#039;</p>";
  // Under every style the round trip holds: quotes a style leaves raw are not entities, so
  // decoding leaves them raw too.
  for (int style = 0; style < 4; ++style) {
    SCOPED_TRACE(style);
    const C_String escaped = System::_htmlspecialchars_a(C_String(in.c_str()), style);
    EXPECT_EQ(Bytes(System::_htmlspecialchars_decode_a(escaped)), in);
    const C_WString wescaped = System::_htmlspecialchars_w(C_WString(Utf16(in).c_str()), style);
    EXPECT_EQ(Utf8(Units(System::_htmlspecialchars_decode_w(wescaped))), in);
  }
  // The same round trip through the XML string form, with the SJIS name on both sides.
  const C_String xml = System::xmlspecialchars(C_String(in.c_str()), "SJIS");
  EXPECT_EQ(Bytes(System::xmlspecialchars_decode(xml, "SJIS")), in);
}

// Well-formed multi-byte characters pass unchanged, trail bytes in the ASCII
// range included; a lead byte that nothing can continue stands alone, so the
// markup character after it is still escaped.
TEST(Htmlspecialchars, ShiftJisCharactersAndStrayLeadBytes) {
  // Style 2 escapes both quotes, so each markup character after a stray lead byte shows up as an
  // entity. In "\x82\x82<" the first two bytes form one pair, leaving '<' to be escaped.
  const std::vector<Case> cases = {
      {2, "\x95\x5C\x83\x5C\x82\xA0\xB1", "\x95\x5C\x83\x5C\x82\xA0\xB1"},  // 表ソあｱ
      {2, "<\x95\x5C>", "&lt;\x95\x5C&gt;"},                                // <表>
      {2, "\x81\x40\x9F\x7E\xE0\x80\xFC\xFC", "\x81\x40\x9F\x7E\xE0\x80\xFC\xFC"},
      {2, "\x82<", "\x82&lt;"},
      {2, "\x81>", "\x81&gt;"},
      {2, "\x9F&", "\x9F&amp;"},
      {2, "\xE0\"", "\xE0&quot;"},
      {2, "\xFC'", "\xFC&#039;"},
      {2, "\x82\x82<", "\x82\x82&lt;"},  // a pair, then the markup character
      {2, "\x82", "\x82"},               // a lead byte cut by the end
      {2, "a\x82\x7F<", "a\x82\x7F&lt;"},
  };
  // The same expectations hold when the buffer form is told EUC as well as SJIS and CP932.
  for (CharCode::CHAR_TYPE type : {CharCode::SJIS, CharCode::CP932, CharCode::EUC}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", " << Hex(c.in));
      // Hex on both sides, so a mismatch prints readable byte values instead of raw multi-byte
      // bytes.
      EXPECT_EQ(Hex(ViaFast(c.in, c.style, type)), Hex(c.out));
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.in));
    // The string form named SJIS must agree with the buffer form on every row.
    EXPECT_EQ(Hex(System::htmlspecialchars(C_String(c.in), c.style, "SJIS")), Hex(c.out));
    C_StringMemory m;
    // The XML buffer form is checked against the XML string form named CP932, not against c.out.
    // XML writes &apos;, so rows ending in a single quote would differ from the HTML expectation.
    System::xmlspecialchars_fast(&m, Exact<char>(c.in).get(), CharCode::SJIS);
    EXPECT_EQ(Hex(Text(m)), Hex(Bytes(System::xmlspecialchars(C_String(c.in), "CP932"))));
  }
}

TEST(Htmlspecialchars, Utf8CharactersAndStrayLeadBytes) {
  // Each stray row has a UTF-8 lead byte followed by fewer continuation bytes than it announces.
  // The markup character that cuts the sequence short is still escaped, and the lead stays as a
  // lone byte.
  const std::vector<Case> cases = {
      {0, "\xE3\x81\x82<\xC3\xA9>\xF0\xA0\xAE\xB7", "\xE3\x81\x82&lt;\xC3\xA9&gt;\xF0\xA0\xAE\xB7"},
      {2, "\xC3<", "\xC3&lt;"},
      {2, "\xE3\x81>", "\xE3\x81&gt;"},
      {2, "\xF0\xA0\xAE&", "\xF0\xA0\xAE&amp;"},
      {2, "\xE3\"\x81\x82", "\xE3&quot;\x81\x82"},
      {2, "\xFF\x80\x80'", "\xFF\x80\x80&#039;"},  // measured as 8 bytes, cut short
      {2, "\xBF<", "\xBF&lt;"},                    // a lone continuation byte
      {2, "\xE3\x81", "\xE3\x81"},                 // cut by the end
  };
  // The buffer form and two spellings of the string form's name must give identical bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.in));
    EXPECT_EQ(Hex(ViaFast(c.in, c.style, CharCode::UTF8)), Hex(c.out));
    EXPECT_EQ(Hex(System::htmlspecialchars(C_String(c.in), c.style, "UTF-8")), Hex(c.out));
    EXPECT_EQ(Hex(System::htmlspecialchars(C_String(c.in), c.style, "UTF8")), Hex(c.out));
  }
}

// Multi-byte bytes pass the decoder unchanged. The 0x5C trail of 表 is not read as a separate
// character, and the stray 0x82 before "&amp;" does not stop that entity from decoding.
TEST(HtmlspecialcharsDecode, MultiByteTextPassesUnchanged) {
  // 表 (95 5C) before an entity, and UTF-8 あ.
  EXPECT_EQ(Hex(System::_htmlspecialchars_decode_a(C_String("\x95\x5C&lt;\x82&amp;"))),
            Hex("\x95\x5C<\x82&"));
  EXPECT_EQ(Hex(System::htmlspecialchars_decode(C_String("\xE3\x81\x82&gt;"), "UTF-8")),
            Hex("\xE3\x81\x82>"));
}

// The same text, "a<あ>", in each supported character set, escaped and back.
struct CharsetCase {
  // A null name is allowed and is treated like the SJIS spellings.
  const char* name;
  C_String plain;
  C_String escaped;
};

std::vector<CharsetCase> CharsetCases() {
  // CR LF is included to show which character sets keep line ends as they are.
  const C_String sjis_plain("a<\x82\xA0>\r\n");
  const C_String sjis_escaped("a&lt;\x82\xA0&gt;\r\n");
  return {
      {"SJIS", sjis_plain, sjis_escaped},
      {"Shift_JIS", sjis_plain, sjis_escaped},
      {"shift-jis", sjis_plain, sjis_escaped},
      {"CP932", sjis_plain, sjis_escaped},
      {nullptr, sjis_plain, sjis_escaped},
      {"UTF-8", C_String("a<\xE3\x81\x82>\r\n"), C_String("a&lt;\xE3\x81\x82&gt;\r\n")},
      {"utf8", C_String("a<\xE3\x81\x82>\r\n"), C_String("a&lt;\xE3\x81\x82&gt;\r\n")},
      // あ is A4 A2 in EUC-JP.
      {"EUC", C_String("a<\xA4\xA2>\r\n"), C_String("a&lt;\xA4\xA2&gt;\r\n")},
      // ISO-2022-JP comes back without its carriage returns, framed ESC $ B ... ESC ( J.
      {"JIS", C_String("a<\x1B$B$\"\x1B(B>\r\n"), C_String("a&lt;\x1B$B$\"\x1B(J&gt;\n")},
      {"UTF-16", RawUtf16(u"a<\u3042>\r\n"), RawUtf16(u"a&lt;\u3042&gt;\r\n")},
  };
}

// The text has no quotes, so the HTML form with style 0 and the XML form must give the same bytes
// for each name.
TEST(Htmlspecialchars, EachSupportedCharacterSet) {
  for (const CharsetCase& c : CharsetCases()) {
    SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
    EXPECT_EQ(Hex(System::htmlspecialchars(c.plain, 0, c.name)), Hex(c.escaped));
    EXPECT_EQ(Hex(System::xmlspecialchars(c.plain, c.name)), Hex(c.escaped));
  }
}

// Decoding the escaped text must give the plain text back. JIS is the exception: its expectation
// uses the ESC ( J return and a lone LF, as in the escaped form.
TEST(HtmlspecialcharsDecode, EachSupportedCharacterSet) {
  for (const CharsetCase& c : CharsetCases()) {
    SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
    // JIS input loses its carriage return on the way back.
    const C_String expected = c.name != nullptr && std::strcmp(c.name, "JIS") == 0
                                  ? C_String("a<\x1B$B$\"\x1B(J>\n")
                                  : c.plain;
    EXPECT_EQ(Hex(System::htmlspecialchars_decode(c.escaped, c.name)), Hex(expected));
    EXPECT_EQ(Hex(System::xmlspecialchars_decode(c.escaped, c.name)), Hex(expected));
  }
}

// Only the listed spellings are accepted. Even a trailing space or an empty name fails, and
// failure shows as a result of length 0, not as an exception.
TEST(Htmlspecialchars, UnsupportedCharacterSetGivesEmpty) {
  const C_String text("a<b>");
  for (const char* name : {"UTF-16LE", "UTF-16BE", "UTF-7", "UTF-32", "ISO-2022-JP", "EUC-JP",
                           "Windows-31J", "", "SJIS "}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(System::htmlspecialchars(text, 0, name).Length(), 0);
    // Decoding is refused too, even though "&lt;" is plain ASCII in every character set.
    EXPECT_EQ(System::htmlspecialchars_decode(C_String("&lt;"), name).Length(), 0);
    EXPECT_EQ(System::xmlspecialchars(text, name).Length(), 0);
    EXPECT_EQ(System::xmlspecialchars_decode(C_String("&lt;"), name).Length(), 0);
  }
}

// Style 2 is passed to every form; the unescaping and XML forms ignore it.
TEST(Htmlspecialchars, EmptyInputInEveryForm) {
  for (const std::vector<Form>& forms :
       {HtmlEscapers(), HtmlUnescapers(), XmlEscapers(), XmlUnescapers()}) {
    for (const Form& form : forms) {
      SCOPED_TRACE(form.name);
      EXPECT_EQ(form.run("", 2), "");
    }
  }
  // A default-constructed C_String through the string forms, for names that take different
  // conversion paths.
  for (const char* name : {"SJIS", "EUC", "JIS", "UTF-8", "UTF-16"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(System::htmlspecialchars(C_String(), 2, name).Length(), 0);
    EXPECT_EQ(System::htmlspecialchars_decode(C_String(), name).Length(), 0);
    EXPECT_EQ(System::xmlspecialchars(C_String(), name).Length(), 0);
    EXPECT_EQ(System::xmlspecialchars_decode(C_String(), name).Length(), 0);
  }
}

// Buffer forms empty the buffer first, return its length, and take a null text
// as empty; a null buffer gives 0.
TEST(HtmlspecialcharsFast, EmptiesTheBufferFirst) {
  using ByteFast = std::function<unsigned long(C_StringMemory*, const char*)>;
  // Escapers are paired with "a&lt;" and unescapers with "a<", which serves both as the expected
  // result and as the key for choosing the input.
  const std::vector<std::pair<ByteFast, const char*>> byte_forms = {
      {[](C_StringMemory* m, const char* t) {
         return System::htmlspecialchars_fast(m, t, 0, CharCode::UTF8);
       },
       "a&lt;"},
      {[](C_StringMemory* m, const char* t) { return System::_htmlspecialchars_fast_a(m, t, 0); },
       "a&lt;"},
      {[](C_StringMemory* m, const char* t) {
         return System::xmlspecialchars_fast(m, t, CharCode::SJIS);
       },
       "a&lt;"},
      {[](C_StringMemory* m, const char* t) { return System::htmlspecialchars_decode_fast(m, t); },
       "a<"},
      {[](C_StringMemory* m, const char* t) {
         return System::_htmlspecialchars_decode_fast_a(m, t);
       },
       "a<"},
      {[](C_StringMemory* m, const char* t) { return System::xmlspecialchars_decode_fast(m, t); },
       "a<"},
  };
  for (std::size_t i = 0; i < byte_forms.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [fast, expected] = byte_forms[i];
    // The input is chosen from the expected length. "a&lt;" has length 5, not 2, so an escaper
    // gets "a<". "a<" has length 2, so an unescaper gets "a&lt;".
    const char* in = std::strlen(expected) == 2 ? "a&lt;" : "a<";
    C_StringMemory m;
    // The leftover text is longer than any result, so a form that appended instead of emptying the
    // buffer would leave its bytes behind.
    m = "left over from before";
    // The returned count must be the result's length, 5 for "a&lt;" and 2 for "a<".
    EXPECT_EQ(fast(&m, in), std::strlen(expected));
    EXPECT_EQ(Text(m), expected);
    // Emptied with Clear: nothing of the old text is left past the new one.
    EXPECT_EQ(std::string(m.Get(), m.Capacity()).find_first_not_of('\0', m.Length()),
              std::string::npos);
    // An empty text must leave an empty, terminated buffer, not the previous result.
    EXPECT_EQ(fast(&m, ""), 0u);
    EXPECT_EQ(m.Length(), 0u);
    EXPECT_STREQ(m.Get(), "");
    // Text is loaded again before the null-text call, so a length of 0 proves the buffer was
    // emptied and not merely left alone.
    m = "x";
    EXPECT_EQ(fast(&m, nullptr), 0u);
    EXPECT_EQ(m.Length(), 0u);
    // A null buffer must return 0 without a write.
    EXPECT_EQ(fast(nullptr, in), 0u);
  }

  using WideFast = std::function<unsigned long(C_WStringMemory*, const char16_t*)>;
  const std::vector<std::pair<WideFast, const char16_t*>> wide_forms = {
      {[](C_WStringMemory* m, const char16_t* t) {
         return System::_htmlspecialchars_fast_w(m, t, 0);
       },
       u"a&lt;"},
      {[](C_WStringMemory* m, const char16_t* t) {
         return System::_htmlspecialchars_fast(m, t, 0);
       },
       u"a&lt;"},
      {[](C_WStringMemory* m, const char16_t* t) {
         return System::_htmlspecialchars_decode_fast_w(m, t);
       },
       u"a<"},
      {[](C_WStringMemory* m, const char16_t* t) {
         return System::_htmlspecialchars_decode_fast(m, t);
       },
       u"a<"},
  };
  for (std::size_t i = 0; i < wide_forms.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [fast, expected] = wide_forms[i];
    const std::u16string want(expected);
    // The same choice by length as for the byte forms.
    const char16_t* in = want.size() == 2 ? u"a&lt;" : u"a<";
    C_WStringMemory m;
    m = u"left over from before";
    EXPECT_EQ(fast(&m, in), want.size());
    EXPECT_EQ(Text(m), want);
    // The unit right after the result must be the terminator, even though the buffer held a longer
    // text before.
    EXPECT_EQ(m.Get()[want.size()], u'\0');
    EXPECT_EQ(fast(&m, u""), 0u);
    EXPECT_EQ(m.Length(), 0u);
    // A null wide text counts as empty, as with the byte forms.
    EXPECT_EQ(fast(&m, nullptr), 0u);
    EXPECT_EQ(fast(nullptr, in), 0u);
  }
}

// A long text takes the same path as a short one through the growing buffer.
TEST(Htmlspecialchars, LongText) {
  std::string in;
  std::string escaped;
  // Each round adds 9 input bytes and 29 output bytes ("&lt;" 4, "&amp;" 5, "&gt;" 4, "&quot;" 6,
  // "&#039;" 6). Over 20000 rounds that is 180000 bytes in and 580000 out.
  for (int i = 0; i < 20000; ++i) {
    in += "x\x82\xA0<&>\"' ";
    escaped += "x\x82\xA0&lt;&amp;&gt;&quot;&#039; ";
  }
  // Style 2, so both quotes in each segment become entities.
  const C_String out = System::htmlspecialchars(C_String(in.c_str()), 2, "SJIS");
  EXPECT_EQ(Bytes(out), escaped);
  // The single-pass decode must restore every segment of the long text.
  EXPECT_EQ(Bytes(System::htmlspecialchars_decode(out, "SJIS")), in);

  C_StringMemory m;
  // The second round writes into a buffer that already holds 580000 bytes, and must still return
  // the same count and text.
  for (int round = 0; round < 2; ++round) {  // a reused buffer gives the same result
    EXPECT_EQ(System::htmlspecialchars_fast(&m, in.c_str(), 2, CharCode::SJIS), escaped.size());
    EXPECT_EQ(Text(m), escaped);
  }
}

// Byte text is read up to its first NUL, in every form; a text whose first byte
// is NUL gives an empty result rather than its unescaped bytes.
TEST(Htmlspecialchars, StopsAtTheFirstNul) {
  C_String lead_nul;
  // SetBytes with an explicit length keeps the NUL inside the C_String, which c_str() construction
  // could not do.
  ASSERT_TRUE(lead_nul.SetBytes("\0<b>", 0, 4, 4));
  C_String mid_nul;
  ASSERT_TRUE(mid_nul.SetBytes("a\0<b>", 0, 5, 5));
  EXPECT_EQ(Hex(System::htmlspecialchars(lead_nul, 0, "SJIS")), "");
  EXPECT_EQ(Hex(System::xmlspecialchars(lead_nul, "UTF-8")), "");
  EXPECT_EQ(Hex(System::htmlspecialchars_decode(lead_nul, "SJIS")), "");
  // "61" is 'a': everything after the NUL is dropped, including the '<' that would otherwise have
  // been escaped.
  EXPECT_EQ(Hex(System::htmlspecialchars(mid_nul, 0, "SJIS")), "61");
  EXPECT_EQ(Hex(System::xmlspecialchars_decode(mid_nul, "CP932")), "61");
}

TEST(HtmlspecialcharsW, MatchesTheWideBufferForm) {
  // The second input starts with U+20BB7, a surrogate pair, so the forms must agree on
  // supplementary characters as well as on BMP text.
  for (const char16_t* in : {u"<\u3042> & \"x\" 'y'", u"\U00020BB7&lt;\uFF71", u"&amp;lt;"}) {
    SCOPED_TRACE(Hex(in));
    for (int style = 0; style < 4; ++style) {
      // A fresh buffer for each style. It is reused across the escape and decode calls, which
      // works because each buffer form empties the buffer first.
      C_WStringMemory m;
      System::_htmlspecialchars_fast_w(&m, in, style);
      EXPECT_EQ(Hex(Units(System::_htmlspecialchars_w(C_WString(in), style))), Hex(Text(m)));
      // The decoder runs on the raw input, not on the escaped output, so "&amp;lt;" checks
      // single-pass decoding in both forms.
      System::_htmlspecialchars_decode_fast_w(&m, in);
      EXPECT_EQ(Hex(Units(System::_htmlspecialchars_decode_w(C_WString(in)))), Hex(Text(m)));
    }
  }
}

// Lone surrogates have no UTF-8 form: the string forms, which work in UTF-8,
// give U+FFFD; the wide buffer forms keep every unit.
TEST(HtmlspecialcharsW, LoneSurrogate) {
  // 0xD800 is a high surrogate with no low surrogate after it.
  const char16_t in[] = {u'<', 0xD800, u'>', 0};
  EXPECT_EQ(Hex(Units(System::_htmlspecialchars_w(C_WString(in), 0))), Hex(u"&lt;\uFFFD&gt;"));
  C_WStringMemory m;
  System::_htmlspecialchars_fast_w(&m, in, 0);
  // The buffer form keeps 0xD800 exactly where it was, between the two entities.
  const char16_t kept[] = {u'&', u'l', u't', u';', 0xD800, u'&', u'g', u't', u';', 0};
  EXPECT_EQ(Hex(Text(m)), Hex(kept));
}

}  // namespace
}  // namespace nokra
