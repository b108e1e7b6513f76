// Character references of HTML and XML decoded in the text's own encoding.
#include <nokra/encoding/c_html_entities.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "encoding/html_entity_table.h"
#include "encoding/mime_internal.h"

namespace nokra {
namespace {

using common::System;

// Sentinel above every Unicode code point. It marks both "no reference here" and an out-of-range
// number, so that 0 can keep meaning "no second code point".
constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// Accepts only ASCII letters and digits, unlike the locale-dependent std::isalnum, so bytes above
// 0x7F never extend a name.
bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Binary search that needs the table sorted in string_view order for lower_bound to work; returns
// nullptr unless a name matches exactly.
const detail::HtmlEntity* find_entity(std::string_view name) {
  const detail::HtmlEntity* begin = detail::kHtmlEntities;
  const detail::HtmlEntity* end = begin + detail::kHtmlEntityCount;
  const detail::HtmlEntity* it =
      std::lower_bound(begin, end, name, [](const detail::HtmlEntity& e, std::string_view key) {
        return std::string_view(e.name) < key;
      });
  return it != end && std::string_view(it->name) == name ? it : nullptr;
}

// The XML names, with their ';'.
char32_t xml_entity(std::string_view name) {
  if (name == "amp;") return '&';
  if (name == "lt;") return '<';
  if (name == "gt;") return '>';
  if (name == "quot;") return '"';
  if (name == "apos;") return '\'';
  return kNoCodePoint;
}

// Appends code point `c` in `type` to *out; false (nothing appended) when it
// has no form there.
bool append_in(char32_t c, CharCode::CHAR_TYPE type, std::string* out) {
  // NUL, values past 0x10FFFF and surrogate halves are refused for every encoding, so Decode keeps
  // such references as text.
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  if (type == CharCode::UTF8) {
    detail::append_utf8(c, out);
    return true;
  }
  // ASCII is the same single byte in Shift_JIS and EUC-JP, so no conversion is needed.
  if (c < 0x80) {
    *out += static_cast<char>(c);
    return true;
  }
  // Other code points go UTF-8 to Shift_JIS, and then on to EUC-JP when asked. If the conversion
  // had to use its default character, Shift_JIS has no form for the code point.
  std::string utf8;
  detail::append_utf8(c, &utf8);
  C_String text;
  text.SetBytes(utf8.data(), 0, static_cast<int>(utf8.size()), static_cast<int>(utf8.size()));
  int used_default = 0;
  C_String sjis = System::utf8_to_sjis(text, &used_default);
  if (used_default != 0 || sjis.Length() == 0) return false;
  if (type == CharCode::EUC) {
    // EUC-JP has the JIS X 0208 rows (Shift_JIS leads up to 0xEF) and the
    // half-width katakana; not the vendor rows beyond.
    const auto lead = static_cast<unsigned char>(sjis.GetString()[0]);
    if (sjis.Length() == 2 && lead > 0xEF) return false;
    sjis = System::sjis_to_euc(sjis);
  }
  out->append(sjis.GetString(), static_cast<std::size_t>(sjis.Length()));
  return true;
}

// Both code points of a reference, or nothing.
bool append_pair(char32_t first, char32_t second, CharCode::CHAR_TYPE type, std::string* out) {
  // Remembers the length so that a pair whose second code point fails leaves out exactly as it
  // was.
  const std::size_t size = out->size();
  if (append_in(first, type, out) && (second == 0 || append_in(second, type, out))) return true;
  out->resize(size);
  return false;
}

// A numeric reference at text[at] ("&#" there): its end and code point, or
// false when malformed.
bool numeric(std::string_view text, std::size_t at, bool html, std::size_t* end, char32_t* c) {
  // Skips "&#". For example, "&#x41;" reads hex digits after the 'x' and gives 0x41, with end just
  // past the ';'.
  std::size_t p = at + 2;
  const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
  if (hex) ++p;
  const std::size_t digits = p;
  char32_t value = 0;
  bool too_big = false;
  for (; p < text.size(); ++p) {
    const char d = text[p];
    int v;
    if (d >= '0' && d <= '9') {
      v = d - '0';
    } else if (hex && d >= 'a' && d <= 'f') {
      v = d - 'a' + 10;
    } else if (hex && d >= 'A' && d <= 'F') {
      v = d - 'A' + 10;
    } else {
      break;
    }
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
    if (value > 0x10FFFF) {
      too_big = true;
      value = 0x110000;  // stays out of range, never overflows
    }
  }
  // No digits at all, as in "&#;" or "&#x", counts as malformed.
  if (p == digits) return false;
  // HTML accepts a number without its ';', ending it at the first non-digit; XML requires the ';'.
  if (p < text.size() && text[p] == ';') {
    ++p;
  } else if (!html) {
    return false;
  }
  *end = p;
  *c = too_big ? kNoCodePoint : value;
  return true;
}

}  // namespace

std::string C_HtmlEntities::Decode(std::string_view text, CharCode::CHAR_TYPE type, TABLE table,
                                   std::int64_t* kept) {
  // CP932 takes the Shift_JIS path; any encoding other than UTF-8, Shift_JIS and EUC-JP comes back
  // unchanged.
  if (type == CharCode::CP932) type = CharCode::SJIS;
  if (type != CharCode::UTF8 && type != CharCode::SJIS && type != CharCode::EUC) {
    return std::string(text);
  }
  const bool html = table == kHtml;
  std::string out;
  out.reserve(text.size());
  // Copying is lazy: a skipped '&' only advances i, so an unmatched or kept reference reaches out
  // verbatim with the next append.
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t i = 0;
  const auto keep = [&] {
    if (kept != nullptr) ++*kept;
  };
  while (true) {
    const void* amp = std::memchr(text.data() + i, '&', text.size() - i);
    if (amp == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(amp) - text.data());
    std::size_t end = i + 1;
    char32_t first = kNoCodePoint;
    char32_t second = 0;
    if (end < text.size() && text[end] == '#') {
      // A malformed number leaves this '&' as text, and the search goes on from the next byte.
      if (!numeric(text, i, html, &end, &first)) {
        ++i;
        continue;
      }
      if (first == kNoCodePoint) {
        // Out of range: no character at all.
        ++i;
        continue;
      }
    } else {
      std::size_t p = end;
      while (p < text.size() && p - end < detail::kHtmlEntityLongest && is_alnum(text[p])) ++p;
      const bool semicolon = p < text.size() && text[p] == ';';
      // The name keeps its ';' when one follows, since the table and xml_entity spell names that
      // way.
      const std::string_view name = text.substr(end, p - end + (semicolon ? 1 : 0));
      if (!html) {
        first = semicolon ? xml_entity(name) : kNoCodePoint;
        end = p + 1;
      } else {
        const detail::HtmlEntity* e = semicolon ? find_entity(name) : nullptr;
        if (e != nullptr) {
          end = p + 1;
        } else {
          // The longest legacy name read without ';'.
          for (std::size_t n = std::min(p - end, detail::kHtmlEntityLongestBare); n >= 2 && !e;
               --n) {
            // Tries the longest prefix first. With five alnum bytes after '&', n goes 5, 4, 3, 2
            // and stops at the first match; the rest of the run stays as plain text.
            e = find_entity(text.substr(end, n));
            if (e != nullptr) end += n;
          }
        }
        if (e != nullptr) {
          first = e->first;
          second = e->second;
        }
      }
      if (first == kNoCodePoint) {
        ++i;
        continue;
      }
    }
    out.append(text.substr(copied, i - copied));
    // A reference with no form in the target encoding stays as written, and it is counted in *kept
    // when kept is not null.
    if (append_pair(first, second, type, &out)) {
      copied = end;
    } else {
      keep();
      copied = i;
    }
    // The search resumes after the reference in both cases, so a kept reference's text is not
    // scanned again.
    i = end;
  }
  // Appends the tail that starts at the last replaced reference or kept position.
  out.append(text.substr(copied));
  return out;
}

}  // namespace nokra
