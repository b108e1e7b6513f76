// HTML and XML escaping: the entity tables, the escaper and unescaper workers
// over byte and UTF-16 text, and System's buffer, charset-aware and
// convenience forms built on them.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "encoding/jis_internal.h"
#include "encoding/working_encoding_internal.h"
#include "strings/string_access_internal.h"

namespace nokra::detail {
namespace {

// One row of an entity table; a row whose entity is null ends the table.
template <class T>
struct tag_EntityRow {
  const T* entity;         // the entity text, NUL-terminated
  const T* character;      // the character it stands for; only its first unit counts
  std::uint8_t length;     // units of the entity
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
// characters and entity starts in ASCII, below the units that begin a
// multi-byte character.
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

constexpr unsigned unit_value(char c) { return static_cast<unsigned char>(c); }
constexpr unsigned unit_value(char16_t c) { return c; }

// What the escaper does with each unit, for one table and quote style: copy
// it, stop at the terminator, step over a run of characters that begin with a
// byte of 0x80 or more (byte text), or replace it by the entity of a row (the
// row's index + 1). Worked out from the tables at compile time.
constexpr std::uint8_t kCopy = 0;
constexpr std::uint8_t kHigh = 0xFE;
constexpr std::uint8_t kEnd = 0xFF;

struct Actions {
  std::array<std::uint8_t, 256> of;  // by unit below 256; every other unit is copied
  // The units below 64 that are not simply copied, one bit each: the walk tests
  // a unit against this word, with no memory access and one branch that is
  // taken only where there is work.
  std::uint64_t stops;
};

template <class T, std::size_t N>
constexpr Actions escape_actions(const tag_EntityRow<T> (&table)[N], unsigned quote_style) {
  Actions actions{};
  if constexpr (sizeof(T) == 1) {
    for (std::size_t c = 0x80; c < 256; ++c) actions.of[c] = kHigh;
  }
  // From the last row to the first, so that the first eligible row wins.
  for (std::size_t i = N - 1; i-- > 0;) {
    if (eligible(table[i].condition, quote_style)) {
      actions.of[unit_value(table[i].character[0])] = static_cast<std::uint8_t>(i + 1);
    }
  }
  actions.of[0] = kEnd;
  for (unsigned c = 0; c < 64; ++c) {
    if (actions.of[c] != kCopy) actions.stops |= std::uint64_t{1} << c;
  }
  return actions;
}

// The stop word covers every table character.
template <class T, std::size_t N>
constexpr bool characters_below_64(const tag_EntityRow<T> (&table)[N]) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (unit_value(table[i].character[0]) >= 64) return false;
  }
  return true;
}
static_assert(characters_below_64(kHtmlEntities) && characters_below_64(kXmlEntities) &&
              characters_below_64(kHtmlEntitiesW));

// Whether the escaper must look at unit u: a bit of the stop word, or (byte
// text) a byte of 0x80 or more. Computed without branches.
template <class T>
inline bool stops_at(unsigned u, std::uint64_t stops) {
  const unsigned low = static_cast<unsigned>((stops >> (u & 63)) & 1) & (u < 64 ? 1u : 0u);
  if constexpr (sizeof(T) == 1) {
    return (low | (u >> 7)) != 0;
  } else {
    return low != 0;
  }
}

// By the two bits of the quote style that count.
template <class T, std::size_t N>
constexpr std::array<Actions, 4> escape_actions_by_style(const tag_EntityRow<T> (&table)[N]) {
  return {escape_actions(table, 0), escape_actions(table, 1), escape_actions(table, 2),
          escape_actions(table, 3)};
}

constexpr std::array<Actions, 4> kHtmlActions = escape_actions_by_style(kHtmlEntities);
constexpr Actions kXmlActions = escape_actions(kXmlEntities, 0);
constexpr std::array<Actions, 4> kHtmlActionsW = escape_actions_by_style(kHtmlEntitiesW);

// Entities padded to a fixed block, so that the workers copy them with one
// fixed-size move. The sinks below keep room for a block past what they hold.
constexpr std::size_t kBlock = 8;
template <class T>
using Block = std::array<T, kBlock>;

template <class T, std::size_t N>
constexpr std::array<Block<T>, N - 1> entity_blocks(const tag_EntityRow<T> (&table)[N]) {
  std::array<Block<T>, N - 1> blocks{};
  for (std::size_t i = 0; i + 1 < N; ++i) {
    for (std::size_t j = 0; j < table[i].length && j < kBlock; ++j)
      blocks[i][j] = table[i].entity[j];
  }
  return blocks;
}

template <class T, std::size_t N>
constexpr bool entities_fit_blocks(const tag_EntityRow<T> (&table)[N]) {
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (table[i].length > kBlock) return false;
  }
  return true;
}
static_assert(entities_fit_blocks(kHtmlEntities) && entities_fit_blocks(kXmlEntities) &&
              entities_fit_blocks(kHtmlEntitiesW));

constexpr auto kHtmlBlocks = entity_blocks(kHtmlEntities);
constexpr auto kXmlBlocks = entity_blocks(kXmlEntities);
constexpr auto kHtmlBlocksW = entity_blocks(kHtmlEntitiesW);

// How the escaper measures the characters of a text.
enum class Measure { kShiftJis, kUtf8, kUnits };

// The character measures by first byte, taken once from System's own, and
// the bytes that can continue a character.
struct Measures {
  std::uint8_t sjis_lead[256];   // 1 for a byte that measures 2 as Shift_JIS
  std::uint8_t sjis_trail[256];  // 1 for a byte that can follow a Shift_JIS lead byte
  std::uint8_t utf8[256];        // the UTF-8 measure
};

const Measures& measures() {
  static const Measures table = [] {
    Measures m{};
    for (int c = 0; c < 256; ++c) {
      m.sjis_lead[c] = common::System::sjis_char_bytes_count(c) == 2 ? 1 : 0;
      m.sjis_trail[c] = is_sjis_trail(static_cast<unsigned char>(c)) ? 1 : 0;
      m.utf8[c] = static_cast<std::uint8_t>(common::System::utf8_char_bytes_count(c));
    }
    return m;
  }();
  return table;
}

// Steps over a run of characters whose first bytes are 0x80 or more,
// measured as `M` says, and returns where the run ends. A multi-byte character
// is taken whole only when each byte after its first can continue it;
// otherwise its first byte stands alone, so a malformed lead byte never
// swallows the markup character (or the terminator) after it. Bytes after the
// first are never looked up in the table.
//
// Japanese text comes in runs of such characters, mostly of one length; the
// inner loops step over those with a fixed stride, so the next position never
// waits on the bytes just read and the loop branch is easy to predict.
template <Measure M>
inline const char* skip_high_run(const char* text, const Measures& m) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p >= 0x80) {
    if constexpr (M == Measure::kShiftJis) {
      // p[1] is read only after a lead byte, so it is at most the terminator,
      // which cannot continue a character.
      while (m.sjis_lead[p[0]] != 0 && m.sjis_trail[p[1]] != 0) p += 2;
      if (*p >= 0x80) ++p;  // a byte of one: half-width katakana or a stray lead
    } else {
      while (m.utf8[p[0]] == 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) p += 3;
      if (*p < 0x80) break;
      const unsigned n = m.utf8[p[0]];
      unsigned i = 1;
      while (i < n && (p[i] & 0xC0) == 0x80) ++i;
      p += i == n ? n : 1;
    }
  }
  return reinterpret_cast<const char*>(p);
}

// Appends the units [from, to) in as few calls as the buffer's int counts allow.
template <class T, class Buffer>
void append_run(Buffer* out, const T* from, const T* to) {
  while (from < to) {
    const auto n = static_cast<int>(std::min<std::ptrdiff_t>(to - from, INT_MAX));
    out->Add(from, 0, n);
    from += n;
  }
}

// Copies n bytes. Short copies, the usual run between two markup characters,
// are done inline with fixed-size moves that overlap rather than with a call;
// every byte read lies in [source, source + n).
inline void copy_bytes(void* dest, const void* source, std::size_t n) {
  auto* d = static_cast<unsigned char*>(dest);
  const auto* s = static_cast<const unsigned char*>(source);
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(d, s, 2);
    std::memcpy(d + n - 2, s + n - 2, 2);
  } else if (n == 1) {
    *d = *s;
  }
}

// The workers write through a sink: put() appends a run of the text,
// put_block() the first n units of an entity block, put_unit() one unit.

// Into a caller's buffer. Entities and short runs are gathered in a local
// chunk and handed over in large pieces, so markup-dense text costs a copy per
// piece rather than a buffer call; long runs go straight through.
template <class T, class Buffer>
class BufferSink {
 public:
  explicit BufferSink(Buffer* out) : out_(out) {}
  BufferSink(const BufferSink&) = delete;
  BufferSink& operator=(const BufferSink&) = delete;

  void put(const T* from, const T* to) {
    const auto n = static_cast<std::size_t>(to - from);
    if (n > kChunk - used_) {
      flush();
      if (n > kChunk / 2) {
        append_run(out_, from, to);
        return;
      }
    }
    copy_bytes(chunk_ + used_, from, n * sizeof(T));
    used_ += n;
  }
  void put_block(const Block<T>& block, std::size_t n) {
    if (used_ > kChunk - kBlock) flush();
    std::memcpy(chunk_ + used_, block.data(), sizeof block);
    used_ += n;
  }
  void put_unit(T unit) {
    if (used_ == kChunk) flush();
    chunk_[used_++] = unit;
  }
  void flush() {
    if (used_ > 0) out_->Add(chunk_, 0, static_cast<int>(used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kChunk = 4096 / sizeof(T);
  Buffer* out_;
  T chunk_[kChunk];
  std::size_t used_ = 0;
};

// Into a result string: a buffer from new[] that the string takes over, or
// the string's own inline storage for a short result.
template <class T>
class StringSink {
 public:
  explicit StringSink(std::size_t expected) {
    if (expected + kBlock + 1 > kLocal) grow(expected + kBlock + 1);
  }
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;
  ~StringSink() {
    if (data_ != local_) delete[] data_;
  }

  void put(const T* from, const T* to) {
    const auto n = static_cast<std::size_t>(to - from);
    if (n > capacity_ - used_ - kBlock - 1) grow(std::max(2 * capacity_, used_ + n + kBlock + 1));
    copy_bytes(data_ + used_, from, n * sizeof(T));
    used_ += n;
  }
  void put_block(const Block<T>& block, std::size_t n) {
    // Room for a block is always kept.
    std::memcpy(data_ + used_, block.data(), sizeof block);
    used_ += n;
    if (capacity_ - used_ < kBlock + 1) grow(2 * capacity_);
  }
  void put_unit(T unit) {
    data_[used_++] = unit;
    if (capacity_ - used_ < kBlock + 1) grow(2 * capacity_);
  }
  void flush() {}

  typename StringOf<T>::type take() {
    const int n = static_cast<int>(std::min<std::size_t>(used_, INT_MAX));
    if (data_ == local_ || n + 1 < kInlineUnits) return StringAccess::make(data_, n);
    data_[n] = 0;
    T* buffer = data_;
    data_ = local_;
    return StringAccess::adopt(buffer, n);
  }

 private:
  static constexpr std::size_t kLocal = 64;

  void grow(std::size_t capacity) {
    T* fresh = new T[capacity];
    std::memcpy(fresh, data_, used_ * sizeof(T));
    if (data_ != local_) delete[] data_;
    data_ = fresh;
    capacity_ = capacity;
  }

  T local_[kLocal];
  T* data_ = local_;
  std::size_t used_ = 0;
  std::size_t capacity_ = kLocal;
};

// The escaper: appends the text, up to its terminator, with the markup
// characters `actions` names replaced by their rows' entities, stepping over
// multi-byte characters of byte text whole.
template <Measure M, class T, class Sink, std::size_t R>
void escape(Sink& sink, const T* text, const std::array<Block<T>, R>& blocks,
            const tag_EntityRow<T>* table, const Actions& actions) {
  const Measures& m = measures();
  const T* run = text;
  const T* p = text;
  for (;;) {
    // Four at a time while they need nothing; each is read only after the one
    // before it was found to be no terminator.
    while (!stops_at<T>(unit_value(p[0]), actions.stops) &&
           !stops_at<T>(unit_value(p[1]), actions.stops) &&
           !stops_at<T>(unit_value(p[2]), actions.stops) &&
           !stops_at<T>(unit_value(p[3]), actions.stops)) {
      p += 4;
    }
    while (!stops_at<T>(unit_value(*p), actions.stops)) ++p;
    const unsigned action = actions.of[unit_value(*p)];
    if (action == kEnd) break;
    if constexpr (M != Measure::kUnits) {
      if (action == kHigh) {
        p = skip_high_run<M>(p, m);
        continue;
      }
    }
    sink.put(run, p);
    sink.put_block(blocks[action - 1], table[action - 1].length);
    run = ++p;
  }
  sink.put(run, p);
  sink.flush();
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

// The units that can begin an entity of a table, and the terminator.
template <class T, std::size_t N>
constexpr std::array<bool, 256> entity_starts(const tag_EntityRow<T> (&table)[N]) {
  std::array<bool, 256> starts{};
  for (std::size_t i = 0; i + 1 < N; ++i) starts[unit_value(table[i].entity[0])] = true;
  starts[0] = true;
  return starts;
}

constexpr std::array<bool, 256> kHtmlStartsW = entity_starts(kHtmlEntitiesW);

// The same set without the terminator as text, for strcspn (which finds a
// single byte as fast as memchr).
template <std::size_t N>
constexpr std::array<char, 8> entity_start_text(const tag_EntityRow<char> (&table)[N]) {
  std::array<char, 8> text{};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < N && n + 1 < text.size(); ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < n; ++j) seen = seen || text[j] == table[i].entity[0];
    if (!seen) text[n++] = table[i].entity[0];
  }
  return text;
}

constexpr std::array<char, 8> kHtmlStartText = entity_start_text(kHtmlEntities);
constexpr std::array<char, 8> kXmlStartText = entity_start_text(kXmlEntities);

// The next place where an entity may begin, or the terminator.
inline const char* next_entity(const char* p, const char* start_text,
                               const std::array<bool, 256>*) {
  return p + std::strcspn(p, start_text);
}
inline const char16_t* next_entity(const char16_t* p, const char*,
                                   const std::array<bool, 256>* starts) {
  while (*p >= 256 || !(*starts)[*p]) ++p;
  return p;
}

// The unescaper: one pass, left to right; the first row whose entity stands at
// the cursor gives its character, and what it produces is never read again.
template <class T, class Sink>
void unescape(Sink& sink, const T* text, const tag_EntityRow<T>* table, const char* start_text,
              const std::array<bool, 256>* starts) {
  const T* run = text;
  const T* p = text;
  for (;;) {
    p = next_entity(p, start_text, starts);
    if (*p == 0) break;
    const tag_EntityRow<T>* row = table;
    while (row->entity != nullptr && !starts_with_entity(p, *row)) ++row;
    if (row->entity == nullptr) {
      ++p;
      continue;
    }
    sink.put(run, p);
    sink.put_unit(row->character[0]);
    p += row->length;
    run = p;
  }
  sink.put(run, p);
  sink.flush();
}

// Buffer forms: empty the buffer, fill it, give its length.
template <class T, class Buffer, class Work>
unsigned long fill_buffer(Buffer* out, const T* text, Work&& work) {
  if (out == nullptr) return 0;
  out->Clear();
  if (text == nullptr) return 0;
  BufferSink<T, Buffer> sink(out);
  work(sink, text);
  return out->Length();
}

// String forms: the worker's output goes straight into the result string,
// which ends at the text's first NUL, as the buffer forms' result does.
template <class Work>
C_String fill_string(const C_String& text, std::size_t expected, Work&& work) {
  StringSink<char> sink(expected);
  work(sink, text.GetString());
  return sink.take();
}

// Room for the usual result, so that filling seldom grows it.
std::size_t escape_expected(const C_String& text) {
  const auto n = static_cast<std::size_t>(text.Length());
  return n + n / 8 + 16;
}
std::size_t unescape_expected(const C_String& text) {
  return static_cast<std::size_t>(text.Length());
}

}  // namespace
}  // namespace nokra::detail

namespace nokra::common {

using detail::kHtmlEntities;
using detail::kHtmlEntitiesW;
using detail::kXmlEntities;

namespace {

// The escaper's actions for a quote style: only bits 0 and 1 of it count.
const detail::Actions& html_actions(int quote_style) {
  return detail::kHtmlActions[static_cast<unsigned>(quote_style) & 3];
}
const detail::Actions& html_actions_w(int quote_style) {
  return detail::kHtmlActionsW[static_cast<unsigned>(quote_style) & 3];
}

template <class Sink>
void html_escape(Sink& sink, const char* text, int quote_style, CharCode::CHAR_TYPE type) {
  if (type == CharCode::UTF8) {
    detail::escape<detail::Measure::kUtf8>(sink, text, detail::kHtmlBlocks, kHtmlEntities,
                                           html_actions(quote_style));
  } else {
    detail::escape<detail::Measure::kShiftJis>(sink, text, detail::kHtmlBlocks, kHtmlEntities,
                                               html_actions(quote_style));
  }
}
template <class Sink>
void xml_escape(Sink& sink, const char* text, CharCode::CHAR_TYPE type) {
  if (type == CharCode::UTF8) {
    detail::escape<detail::Measure::kUtf8>(sink, text, detail::kXmlBlocks, kXmlEntities,
                                           detail::kXmlActions);
  } else {
    detail::escape<detail::Measure::kShiftJis>(sink, text, detail::kXmlBlocks, kXmlEntities,
                                               detail::kXmlActions);
  }
}
template <class Sink>
void html_unescape(Sink& sink, const char* text) {
  detail::unescape(sink, text, kHtmlEntities, detail::kHtmlStartText.data(), nullptr);
}
template <class Sink>
void xml_unescape(Sink& sink, const char* text) {
  detail::unescape(sink, text, kXmlEntities, detail::kXmlStartText.data(), nullptr);
}

}  // namespace

unsigned long System::htmlspecialchars_fast(C_StringMemory* out, const char* text, int quote_style,
                                            const CharCode::CHAR_TYPE& type) {
  return detail::fill_buffer(
      out, text, [&](auto& sink, const char* t) { html_escape(sink, t, quote_style, type); });
}

unsigned long System::htmlspecialchars_decode_fast(C_StringMemory* out, const char* text) {
  return detail::fill_buffer(out, text, [](auto& sink, const char* t) { html_unescape(sink, t); });
}

unsigned long System::_htmlspecialchars_decode_fast_a(C_StringMemory* out, const char* text) {
  return htmlspecialchars_decode_fast(out, text);
}

unsigned long System::xmlspecialchars_fast(C_StringMemory* out, const char* text,
                                           const CharCode::CHAR_TYPE& type) {
  return detail::fill_buffer(out, text,
                             [&](auto& sink, const char* t) { xml_escape(sink, t, type); });
}

unsigned long System::xmlspecialchars_decode_fast(C_StringMemory* out, const char* text) {
  return detail::fill_buffer(out, text, [](auto& sink, const char* t) { xml_unescape(sink, t); });
}

unsigned long System::_htmlspecialchars_fast_a(C_StringMemory* out, const char* text,
                                               int quote_style) {
  return htmlspecialchars_fast(out, text, quote_style, CharCode::SJIS);
}

unsigned long System::_htmlspecialchars_fast_w(C_WStringMemory* out, const char16_t* text,
                                               int quote_style) {
  return detail::fill_buffer(out, text, [&](auto& sink, const char16_t* t) {
    detail::escape<detail::Measure::kUnits>(sink, t, detail::kHtmlBlocksW, kHtmlEntitiesW,
                                            html_actions_w(quote_style));
  });
}

unsigned long System::_htmlspecialchars_fast(C_WStringMemory* out, const char16_t* text,
                                             int quote_style) {
  return _htmlspecialchars_fast_w(out, text, quote_style);
}

unsigned long System::_htmlspecialchars_decode_fast_w(C_WStringMemory* out, const char16_t* text) {
  return detail::fill_buffer(out, text, [](auto& sink, const char16_t* t) {
    detail::unescape(sink, t, kHtmlEntitiesW, nullptr, &detail::kHtmlStartsW);
  });
}

unsigned long System::_htmlspecialchars_decode_fast(C_WStringMemory* out, const char16_t* text) {
  return _htmlspecialchars_decode_fast_w(out, text);
}

// The string forms run the same workers as the buffer forms on the working
// text, writing straight into the result string rather than through a buffer
// and a copy.

C_String System::htmlspecialchars(const C_String& text, int quote_style, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [quote_style](const C_String& work, CharCode::CHAR_TYPE type) {
        return detail::fill_string(
            work, detail::escape_expected(work),
            [&](auto& sink, const char* t) { html_escape(sink, t, quote_style, type); });
      });
}

C_String System::htmlspecialchars_decode(const C_String& text, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [](const C_String& work, CharCode::CHAR_TYPE) {
        return detail::fill_string(work, detail::unescape_expected(work),
                                   [](auto& sink, const char* t) { html_unescape(sink, t); });
      });
}

C_String System::xmlspecialchars(const C_String& text, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [](const C_String& work, CharCode::CHAR_TYPE type) {
        return detail::fill_string(work, detail::escape_expected(work),
                                   [&](auto& sink, const char* t) { xml_escape(sink, t, type); });
      });
}

C_String System::xmlspecialchars_decode(const C_String& text, const char* charset) {
  return detail::with_working_encoding(
      text, charset, [](const C_String& work, CharCode::CHAR_TYPE) {
        return detail::fill_string(work, detail::unescape_expected(work),
                                   [](auto& sink, const char* t) { xml_unescape(sink, t); });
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
