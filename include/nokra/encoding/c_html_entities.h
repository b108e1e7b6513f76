// nokra::C_HtmlEntities: character references of HTML and XML decoded in
// Shift_JIS, EUC-JP or UTF-8 text.
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/export.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace nokra {

// Decodes, in one left-to-right pass (what a reference gives is never read
// again, so "&amp;lt;" gives "&lt;"):
//  - numeric references, decimal "&#39;" and hexadecimal "&#x3042;" or
//    "&#X3042;", of code points 1-0x10FFFF but the surrogates; the ';' may be
//    left out in HTML, as HTML readers allow, and is required in XML;
//  - with kHtml, the named references of HTML5 ("&eacute;", "&nbsp;",
//    "&NotEqualTilde;" ...), letter case counting, and the legacy names
//    that HTML also reads without their ';' ("&copy", "&amp"), the longest
//    such name that starts there winning; with kXml, only &amp; &lt; &gt;
//    &quot; &apos;.
// A reference is decoded only when every character it stands for has a form
// in the text's encoding; otherwise it stays as written and is counted in
// *kept (when given). Malformed and unknown references stay as written too.
//
// `type` is the text's encoding: UTF8, SJIS or CP932 (Windows Shift_JIS), or
// EUC (EUC-JP). '&' is never part of a multi-byte character in these, so
// bytes are scanned as they are. Any other type gives the text unchanged.
//
// Example:
//
//   C_HtmlEntities::Decode("&lt;&#x3042;&eacute;&#39;", CharCode::UTF8, C_HtmlEntities::kHtml)
//   // "<あé'" in UTF-8
class NOKRA_EXPORT C_HtmlEntities {
 public:
  C_HtmlEntities() = delete;

  enum TABLE { kXml = 0, kHtml = 1 };

  static std::string Decode(std::string_view text, CharCode::CHAR_TYPE type, TABLE table,
                            std::int64_t* kept = nullptr);
};

}  // namespace nokra
