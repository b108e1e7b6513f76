// nokra escape and unescape: HTML or XML markup characters to entities and back.
#include <nokra/encoding/c_html_entities.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

using common::System;

// Passes the complete blocks of `pending` through `work`. A block ends after a
// space or control byte: such a byte is never part of a multi-byte character
// or an entity. A NUL, which would end the text for the routines, is passed
// on by itself.
bool Blocks(std::string& pending, bool final, const std::function<C_String(const C_String&)>& work,
            Output& out) {
  std::size_t end = pending.size();
  if (!final) {
    // Outside the final call, the block ends just after the last separator in the buffer, and what
    // follows waits for more input: with "a b&am" the last space is at 1, so "a " is processed and
    // "b&am" stays.
    end = pending.find_last_of(std::string_view(" \t\n\r\v\f\0", 7));
    // With no separator at all this gives 0, which processes nothing unless the buffer has reached
    // the block limit below.
    end = end == std::string::npos ? 0 : end + 1;
    if (end == 0 && pending.size() >= kBlockLimit) {
      // A block with no space at all: cut after a byte that is not a
      // trail byte in Shift_JIS and cannot be inside an entity.
      for (std::size_t i = pending.size(); i-- > 0;) {
        const auto c = static_cast<unsigned char>(pending[i]);
        if (c < 0x40 && c != '&' && c != '#' && c != ';' && !(c >= '0' && c <= '9')) {
          end = i + 1;
          break;
        }
      }
      // Else before the last '&' (it can't be a trail byte either), so
      // that an entity is never cut.
      if (end == 0) {
        const std::size_t amp = pending.rfind('&');
        // With no '&', or one only at position 0, the whole buffer is taken, since cutting at 0
        // would process nothing and the buffer would keep growing.
        end = amp != std::string::npos && amp > 0 ? amp : pending.size();
      }
    }
  }
  std::size_t start = 0;
  while (start < end) {
    // Each run up to the next NUL, or up to the block end when no NUL comes first, is one piece;
    // npos from find is larger than end, so min gives end.
    const std::size_t nul = std::min(pending.find('\0', start), end);
    // Empty runs, as between two adjacent NULs, are not passed to work.
    if (nul > start) {
      C_String text;
      text.SetBytes(pending.data(), static_cast<int>(start), static_cast<int>(nul - start),
                    static_cast<int>(nul - start));
      // The caller's work escapes or decodes the piece, and it never sees a NUL or a block cut
      // before its end was chosen.
      const C_String result = work(text);
      if (!out.Write(result.GetString(), static_cast<std::size_t>(result.Length()))) return false;
    }
    // The NUL is copied unchanged, so it keeps its place between the converted runs.
    if (nul < end && !out.Write("\0", 1)) return false;
    // When nul equals end this steps past end and ends the loop.
    start = nul + 1;
  }
  // Only the processed prefix is dropped; the tail stays for the next call, which appends to it.
  pending.erase(0, end);
  return true;
}

// Runs escape when escape is true and unescape otherwise; both share the option checks and
// block-wise streaming, and differ only in the help text, --quotes and what the work function
// does.
int run_escape_command(Context& ctx, bool escape) {
  static constexpr const char* kEscapeHelp =
      "Usage: nokra escape --html|--xml [OPTION]... [FILE]...\n"
      "Escapes markup characters. HTML: & < > always, and the quotes --quotes names;\n"
      "XML: & < > \" ' always (the apostrophe as &apos;).\n"
      "\n"
      "  --html, --xml      the entity table\n"
      "  --quotes double|single|both|none  quotes to escape in HTML (default double;\n"
      "                     the apostrophe becomes &#039;)\n"
      "  --encoding ENC     the text's encoding: UTF-8 (default), SJIS or EUC-JP;\n"
      "                     multi-byte characters are never split\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  --progress         show progress for inputs over 64 MiB on a terminal\n"
      "  --help             show this help\n";
  static constexpr const char* kUnescapeHelp =
      "Usage: nokra unescape --html|--xml [OPTION]... [FILE]...\n"
      "Decodes character references in one pass (\"&amp;lt;\" gives \"&lt;\"): numeric\n"
      "ones, decimal (&#39;) and hexadecimal (&#x3042;), and the named ones of the\n"
      "table: with --html every HTML5 name (&eacute; &nbsp; ..., and the legacy names\n"
      "HTML reads without ';'), with --xml &amp; &quot; &apos; &lt; &gt;. A reference\n"
      "to a character without a form in the text's encoding stays as written and is\n"
      "counted on standard error; unknown ones stay too.\n"
      "\n"
      "  --html, --xml      the entity table\n"
      "  --encoding ENC     the text's encoding: UTF-8 (default), SJIS or EUC-JP\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  --progress         show progress for inputs over 64 MiB on a terminal\n"
      "  --help             show this help\n";
  std::vector<OptionSpec> specs = {{"--html", false},
                                   {"--xml", false},
                                   {"--encoding", true},
                                   {"--output", true, 'o'},
                                   {"--progress", false}};
  // --quotes is offered only to escape.
  if (escape) specs.push_back({"--quotes", true});
  const int done = ctx.Parse(specs, escape ? kEscapeHelp : kUnescapeHelp);
  if (done >= 0) return done;
  const bool html = ctx.parsed().Has("--html");
  // Equal flags mean that both or neither was given; exactly one is required.
  if (html == ctx.parsed().Has("--xml")) return ctx.Usage("give one of --html and --xml");
  const std::string encoding = ctx.parsed().Get("--encoding", "UTF-8");
  const char* charset = charset_name(encoding_of(encoding));
  // An encoding without a charset name is refused here, before any input is read.
  if (charset == nullptr) return ctx.Usage("--encoding takes UTF-8, SJIS or EUC-JP");
  int style = 0;
  if (ctx.parsed().Has("--quotes")) {
    if (!html) return ctx.Usage("--quotes is for --html");
    // The mapped value is the style passed to htmlspecialchars; 0, "double", is also used when
    // --quotes is absent.
    static const std::map<std::string, int> kStyles = {
        {"double", 0}, {"none", 1}, {"both", 2}, {"single", 3}};
    const auto it = kStyles.find(ctx.parsed().Get("--quotes", ""));
    if (it == kStyles.end()) return ctx.Usage("--quotes takes double, single, both or none");
    style = it->second;
  }
  const CharCode::CHAR_TYPE type = encoding_of(encoding);
  // kept counts the references that Decode leaves as written. The lambda holds it by reference, so
  // the count adds up over every block of an input, and it is reset for each input.
  std::int64_t kept = 0;
  const auto work = [=, &kept](const C_String& text) {
    if (escape) {
      return html ? System::htmlspecialchars(text, style, charset)
                  : System::xmlspecialchars(text, charset);
    }
    const std::string decoded = C_HtmlEntities::Decode(
        std::string_view(text.GetString(), static_cast<std::size_t>(text.Length())), type,
        html ? C_HtmlEntities::kHtml : C_HtmlEntities::kXml, &kept);
    C_String result;
    result.SetBytes(decoded.data(), 0, static_cast<int>(decoded.size()),
                    static_cast<int>(decoded.size()));
    return result;
  };
  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  std::string pending;
  return ctx.ForEachInput(out, [&](Input& in) {
    // Clearing pending for each input keeps a tail left by an earlier input, finished or failed,
    // out of the next one.
    pending.clear();
    kept = 0;
    const Outcome outcome = ctx.Pump(in, out, [&](const char* data, std::size_t size) {
      pending.append(data, size);
      // Each chunk is appended and only its complete blocks are passed on; Blocks is false only
      // when a write failed.
      return Blocks(pending, false, work, out);
    });
    if (outcome != Outcome::kOk) return outcome;
    // The final call processes whatever tail is left, whether or not it ends in a separator.
    if (!Blocks(pending, true, work, out)) return Outcome::kOutputFailed;
    if (kept > 0) {
      ctx.Say("nokra: " + in.name() + ": " + std::to_string(kept) +
              " reference(s) to characters without a form in " + encoding + " kept as written\n");
    }
    return Outcome::kOk;
  });
}

}  // namespace

int run_escape(Context& ctx) { return run_escape_command(ctx, true); }
int run_unescape(Context& ctx) { return run_escape_command(ctx, false); }

}  // namespace nokra::tool
