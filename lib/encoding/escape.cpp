// HTML and XML escaping: the entity tables, the escaper and unescaper workers
// over byte and UTF-16 text, and System's buffer, charset-aware and
// convenience forms built on them.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "encoding/jis_internal.h"
#include "encoding/working_encoding_internal.h"

namespace nokra::detail {
namespace {

// One row of an entity table; a row whose entity is null ends the table.
template <class T>
struct tag_EntityRow {
  const T* entity;       // the entity text, NUL-terminated
  const T* character;    // the character it stands for; only its first unit counts
  std::uint8_t length;   // units of the entity
  std::uint8_t condition;  // when it escapes: 0 always, 1 quote-style bit 0 clear,
                           // 2 quote-style bit 1 set
};

// clang-format off
constexpr tag_EntityRow<char> kHtmlEntities[] = {
  // entity     character  length  condition
  {"&amp;",     "&",       5,      0},   // 1 &
  {"&quot;",    "\"",      6,      1},   // 2 "  unless quote-style bit 0
  {"&#039;",    "'",       6,      2},   // 3 '  with quote-style bit 1
  {"&lt;",      "<",       4,      0},   // 4 <
  {"&gt;",      ">",       4,      0},   // 5 >
  {nullptr,     nullptr,   0,      0},   // end of table
};
static_assert(std::size(kHtmlEntities) == 5 + 1);

constexpr tag_EntityRow<char> kXmlEntities[] = {
  // entity     character  length  condition
  {"&amp;",     "&",       5,      0},   // 1 &
  {"&quot;",    "\"",      6,      0},   // 2 "
  {"&apos;",    "'",       6,      0},   // 3 '
  {"&lt;",      "<",       4,      0},   // 4 <
  {"&gt;",      ">",       4,      0},   // 5 >
  {nullptr,     nullptr,   0,      0},   // end of table
};
static_assert(std::size(kXmlEntities) == 5 + 1);

constexpr tag_EntityRow<char16_t> kHtmlEntitiesW[] = {
  // entity     character  length  condition
  {u"&amp;",    u"&",      5,      0},   // 1 &
  {u"&quot;",   u"\"",     6,      1},   // 2 "  unless quote-style bit 0
  {u"&#039;",   u"'",      6,      2},   // 3 '  with quote-style bit 1
  {u"&lt;",     u"<",      4,      0},   // 4 <
  {u"&gt;",     u">",      4,      0},   // 5 >
  {nullptr,     nullptr,   0,      0},   // end of table
};
static_assert(std::size(kHtmlEntitiesW) == 5 + 1);
// clang-format on

// The workers rely on these: lengths that match the entity texts, and
// characters and entity starts in ASCII (so they fit the unit sets below and
// can never be a trail byte of a Shift_JIS or UTF-8 character).
template <class T, std::size_t N>
constexpr bool well_formed(const tag_EntityRow<T> (&table)[N]) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    const tag_EntityRow<T>& row = table[i];
    if (row.entity == nullptr || row.character == nullptr) return false;
    if (std::basic_string_view<T>(row.entity).size() != row.length) return false;
    if (row.length == 0 || row.entity[0] == 0 || row.entity[0] >= 0x80) return false;
    if (row.character[0] == 0 || row.character[0] >= 0x80) return false;
    if (row.condition > 2) return false;
  }
  return table[N - 1].entity == nullptr;
}
static_assert(well_formed(kHtmlEntities));
static_assert(well_formed(kXmlEntities));
static_assert(well_formed(kHtmlEntitiesW));

// A set of units below 256, one bit each.
class UnitSet {
 public:
  void add(unsigned u) { bits_[u >> 6] |= std::uint64_t{1} << (u & 63); }
  void add_high_bytes() { bits_[2] = bits_[3] = ~std::uint64_t{0}; }
  bool has(unsigned u) const { return u < 256 && ((bits_[u >> 6] >> (u & 63)) & 1) != 0; }

 private:
  std::uint64_t bits_[4] = {};
};

constexpr bool eligible(std::uint8_t condition, unsigned quote_style) {
  switch (condition) {
    case 0:
      return true;
    case 1:
      return (quote_style & 1) == 0;
    case 2:
      return (quote_style & 2) != 0;
    default:
      return false;
  }
}

// How far the escaper steps over the character at `p`, a byte of 0x80 or more.
// The measure gives the character's length from its first byte; the character is
// taken whole only when each byte after the first can continue it, otherwise
// the first byte stands alone. A malformed lead byte therefore never swallows
// the markup character (or the terminator) after it.
std::size_t character_length(const unsigned char* p, bool utf8) {
  if (utf8) {
    const int n = common::System::utf8_char_bytes_count(p[0]);
    for (int i = 1; i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return 1;
    }
    return static_cast<std::size_t>(n);
  }
  if (common::System::sjis_char_bytes_count(p[0]) == 2 && is_sjis_trail(p[1])) return 2;
  return 1;
}

inline unsigned unit_value(char c) { return static_cast<unsigned char>(c); }
inline unsigned unit_value(char16_t c) { return c; }

// Appends the units [from, to) in as few calls as the buffer's int counts allow.
template <class T, class Buffer>
void append_run(Buffer* out, const T* from, const T* to) {
  while (from < to) {
    const auto n = static_cast<int>(std::min<std::ptrdiff_t>(to - from, INT_MAX));
    out->Add(from, 0, n);
    from += n;
  }
}

// The escaper. Runs of units that need nothing are appended in one piece; the
// walk stops only at a table character, the terminator or (byte text) a byte of
// 0x80 or more, which may begin a multi-byte character.
template <class T, class Buffer>
unsigned long escape(Buffer* out, const T* text, const tag_EntityRow<T>* table,
                     int quote_style, bool utf8) {
  if (out == nullptr) return 0;
  out->Clear();
  if (text == nullptr) return 0;
  const unsigned style = static_cast<unsigned char>(quote_style);

  const tag_EntityRow<T>* rows[8];
  std::size_t row_count = 0;
  UnitSet marks;
  for (const tag_EntityRow<T>* row = table; row->entity != nullptr && row_count < std::size(rows);
       ++row) {
    if (!eligible(row->condition, style)) continue;
    rows[row_count++] = row;
    marks.add(unit_value(row->character[0]));
  }
  UnitSet stops = marks;
  stops.add(0);
  if constexpr (sizeof(T) == 1) stops.add_high_bytes();

  const T* run = text;
  const T* p = text;
  for (;;) {
    while (!stops.has(unit_value(*p))) ++p;
    const unsigned c = unit_value(*p);
    if (c == 0) break;
    if (marks.has(c)) {
      for (std::size_t i = 0; i < row_count; ++i) {
        if (unit_value(rows[i]->character[0]) == c) {
          append_run(out, run, p);
          out->Add(rows[i]->entity, 0, rows[i]->length);
          run = ++p;
          break;
        }
      }
      continue;
    }
    if constexpr (sizeof(T) == 1) {
      p += character_length(reinterpret_cast<const unsigned char*>(p), utf8);
    }
  }
  append_run(out, run, p);
  return out->Length();
}

// Whether `p` begins with the row's entity. Compares unit by unit, so it stops
// at the text's terminator at the latest and never reads past it.
template <class T>
bool starts_with_entity(const T* p, const tag_EntityRow<T>& row) {
  for (std::size_t i = 0; i < row.length; ++i) {
    if (p[i] != row.entity[i]) return false;
  }
  return true;
}

// The unescaper: one pass, left to right; what it produces is never read again.
template <class T, class Buffer>
unsigned long unescape(Buffer* out, const T* text, const tag_EntityRow<T>* table) {
  if (out == nullptr) return 0;
  out->Clear();
  if (text == nullptr) return 0;

  // Units that can start an entity, as a set and (byte text) as a text for strcspn.
  UnitSet starts;
  char start_text[8] = {};
  std::size_t start_count = 0;
  for (const tag_EntityRow<T>* row = table; row->entity != nullptr; ++row) {
    const unsigned c = unit_value(row->entity[0]);
    if (starts.has(c) || start_count + 1 >= sizeof start_text) continue;
    starts.add(c);
    start_text[start_count++] = static_cast<char>(c);
  }
  starts.add(0);

  const T* run = text;
  const T* p = text;
  for (;;) {
    if constexpr (sizeof(T) == 1) {
      p += std::strcspn(p, start_text);
    } else {
      while (!starts.has(unit_value(*p))) ++p;
    }
    if (*p == 0) break;
    const tag_EntityRow<T>* row = table;
    while (row->entity != nullptr && !starts_with_entity(p, *row)) ++row;
    if (row->entity == nullptr) {
      ++p;
      continue;
    }
    append_run(out, run, p);
    out->Add(row->character, 0, 1);
    p += row->length;
    run = p;
  }
  append_run(out, run, p);
  return out->Length();
}

// Runs a byte buffer form over the working text and returns its result as a
// string. The buffer's text ends at the input's first NUL; so does the result,
// even when that NUL is the first byte.
template <class Fast>
C_String run_fast(const C_String& text, unsigned long reserve, Fast&& fast) {
  C_StringMemory buffer(reserve);
  if (fast(&buffer, text.GetString()) == 0) return C_String();
  return C_String(buffer.Get());
}

// Room for the usual result, so filling the buffer seldom grows it.
unsigned long escape_reserve(const C_String& text) {
  const auto n = static_cast<unsigned long>(text.Length());
  return n + n / 8 + 16;
}
unsigned long unescape_reserve(const C_String& text) {
  return static_cast<unsigned long>(text.Length()) + 1;
}

}  // namespace
}  // namespace nokra::detail

namespace nokra::common {

using detail::kHtmlEntities;
using detail::kHtmlEntitiesW;
using detail::kXmlEntities;

unsigned long System::htmlspecialchars_fast(C_StringMemory* out, const char* text,
                                            int quote_style, const CharCode::CHAR_TYPE& type) {
  return detail::escape(out, text, kHtmlEntities, quote_style, type == CharCode::UTF8);
}

unsigned long System::htmlspecialchars_decode_fast(C_StringMemory* out, const char* text) {
  return detail::unescape(out, text, kHtmlEntities);
}

unsigned long System::_htmlspecialchars_decode_fast_a(C_StringMemory* out, const char* text) {
  return htmlspecialchars_decode_fast(out, text);
}

unsigned long System::xmlspecialchars_fast(C_StringMemory* out, const char* text,
                                           const CharCode::CHAR_TYPE& type) {
  return detail::escape(out, text, kXmlEntities, 0, type == CharCode::UTF8);
}

unsigned long System::xmlspecialchars_decode_fast(C_StringMemory* out, const char* text) {
  return detail::unescape(out, text, kXmlEntities);
}

unsigned long System::_htmlspecialchars_fast_a(C_StringMemory* out, const char* text,
                                               int quote_style) {
  return htmlspecialchars_fast(out, text, quote_style, CharCode::SJIS);
}

unsigned long System::_htmlspecialchars_fast_w(C_WStringMemory* out, const char16_t* text,
                                               int quote_style) {
  return detail::escape(out, text, kHtmlEntitiesW, quote_style, false);
}

unsigned long System::_htmlspecialchars_fast(C_WStringMemory* out, const char16_t* text,
                                             int quote_style) {
  return _htmlspecialchars_fast_w(out, text, quote_style);
}

unsigned long System::_htmlspecialchars_decode_fast_w(C_WStringMemory* out,
                                                      const char16_t* text) {
  return detail::unescape(out, text, kHtmlEntitiesW);
}

unsigned long System::_htmlspecialchars_decode_fast(C_WStringMemory* out,
                                                    const char16_t* text) {
  return _htmlspecialchars_decode_fast_w(out, text);
}

C_String System::htmlspecialchars(const C_String& text, int quote_style, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [quote_style](const C_String& work, CharCode::CHAR_TYPE type) {
        return detail::run_fast(work, detail::escape_reserve(work),
                                [&](C_StringMemory* out, const char* t) {
                                  return htmlspecialchars_fast(out, t, quote_style, type);
                                });
      });
}

C_String System::htmlspecialchars_decode(const C_String& text, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [](const C_String& work, CharCode::CHAR_TYPE) {
        return detail::run_fast(work, detail::unescape_reserve(work),
                                [](C_StringMemory* out, const char* t) {
                                  return htmlspecialchars_decode_fast(out, t);
                                });
      });
}

C_String System::xmlspecialchars(const C_String& text, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [](const C_String& work, CharCode::CHAR_TYPE type) {
        return detail::run_fast(work, detail::escape_reserve(work),
                                [&](C_StringMemory* out, const char* t) {
                                  return xmlspecialchars_fast(out, t, type);
                                });
      });
}

C_String System::xmlspecialchars_decode(const C_String& text, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [](const C_String& work, CharCode::CHAR_TYPE) {
        return detail::run_fast(work, detail::unescape_reserve(work),
                                [](C_StringMemory* out, const char* t) {
                                  return xmlspecialchars_decode_fast(out, t);
                                });
      });
}

C_String System::_htmlspecialchars_a(const C_String& text, int quote_style) {
  return htmlspecialchars(text, quote_style, CharCode::getCharTypeString(CharCode::SJIS));
}

C_String System::_htmlspecialchars_decode_a(const C_String& text) {
  return htmlspecialchars_decode(text, CharCode::getCharTypeString(CharCode::SJIS));
}

C_WString System::_htmlspecialchars_w(const C_WString& text, int quote_style) {
  return htmlspecialchars(text.ToByteString(), quote_style,
                          CharCode::getCharTypeString(CharCode::UTF16))
      .ToByteWString();
}

C_WString System::_htmlspecialchars(const C_WString& text, int quote_style) {
  return _htmlspecialchars_w(text, quote_style);
}

C_WString System::_htmlspecialchars_decode_w(const C_WString& text) {
  return htmlspecialchars_decode(text.ToByteString(), CharCode::getCharTypeString(CharCode::UTF16))
      .ToByteWString();
}

C_WString System::_htmlspecialchars_decode(const C_WString& text) {
  return _htmlspecialchars_decode_w(text);
}

}  // namespace nokra::common
