// Shift_JIS <-> ISO-2022-JP and EUC-JP: byte classes, the JIS X 0208 arithmetic
// and the string conversions.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "encoding/buffer_internal.h"
#include "encoding/jis_internal.h"
#include "encoding/jis_tables.h"
#include "platform/ascii_scan.h"
#include "platform/codepage.h"
#include "platform/cp932_table.h"
#include "platform/kernels/kernels.h"

namespace nokra::detail {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Runs of double-byte characters are entered with ESC $ B (JIS X 0208) and left
// with ESC ( J (JIS X 0201 Roman).
constexpr unsigned char kEnterKanji[] = {kEsc, 0x24, 0x42};
constexpr unsigned char kLeaveKanji[] = {kEsc, 0x28, 0x4A};
constexpr unsigned char kLeaveKanjiAscii[] = {kEsc, 0x28, 0x42};  // ESC ( B
// What stands for a character without a form or for invalid input.
constexpr unsigned char kSubstitute = 0x3F;  // '?'

// The walkers write into a sink: a Counter, to size the result exactly, or a
// Writer on the result's storage. A Writer with an end stops a walker (which
// then returns false) before a step that might not fit.
struct Counter {
  std::size_t n = 0;
  static bool room(std::size_t) { return true; }
  void put(unsigned char) { ++n; }
  void put_code(int) { n += 2; }
  void put3(const unsigned char (&)[3]) { n += 3; }
  void copy(const unsigned char*, std::size_t k) { n += k; }
};

struct Writer {
  unsigned char* out;
  unsigned char* end = nullptr;  // null: room is known to suffice
  bool room(std::size_t k) const {
    return end == nullptr || static_cast<std::size_t>(end - out) >= k;
  }
  void put(unsigned char c) { *out++ = c; }
  void put_code(int code) {
    out[0] = static_cast<unsigned char>(code >> 8);
    out[1] = static_cast<unsigned char>(code);
    out += 2;
  }
  void put3(const unsigned char (&bytes)[3]) {
    out[0] = bytes[0];
    out[1] = bytes[1];
    out[2] = bytes[2];
    out += 3;
  }
  void copy(const unsigned char* p, std::size_t k) {
    std::memcpy(out, p, k);
    out += k;
  }
};

// jis_to_sjis_code for a first byte of 0x21-0x7E and any second byte, without
// branches: row and cell of kanji text are as good as random to a predictor.
inline int row_cell_to_sjis(unsigned j1, unsigned j2) {
  unsigned t = j2 + 0x7D - (j1 & 1) * 0x5E;
  t += t >= 0x7F;
  unsigned s = ((j1 - 0x21) >> 1) + 0x81;
  s += (s > 0x9F) * 0x40;
  return static_cast<int>(s << 8 | t);
}

// Eight pairs of row and cell bytes at p, as their Shift_JIS codes at out; false
// (nothing written) unless all 16 bytes lie in 0x21-0x7E, or in 0xA1-0xFE for
// EUC-JP, where the pairs are the bytes less 0x80.
template <bool kEuc>
inline bool row_cell_to_sjis8(const unsigned char* p, unsigned char* out) {
#if NOKRA_ASCII_SSE2
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (kEuc) v = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i in_range =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
  if (_mm_movemask_epi8(in_range) != 0xFFFF) return false;
  // row_cell_to_sjis on 16-bit lanes: the first byte is the low one.
  const __m128i j1 = _mm_and_si128(v, _mm_set1_epi16(0xFF));
  const __m128i j2 = _mm_srli_epi16(v, 8);
  const __m128i odd = _mm_and_si128(j1, _mm_set1_epi16(1));
  __m128i t = _mm_sub_epi16(_mm_add_epi16(j2, _mm_set1_epi16(0x7D)),
                            _mm_mullo_epi16(odd, _mm_set1_epi16(0x5E)));
  t = _mm_sub_epi16(t, _mm_cmpgt_epi16(t, _mm_set1_epi16(0x7E)));
  __m128i s = _mm_add_epi16(_mm_srli_epi16(_mm_sub_epi16(j1, _mm_set1_epi16(0x21)), 1),
                            _mm_set1_epi16(0x81));
  s = _mm_add_epi16(s,
                    _mm_and_si128(_mm_cmpgt_epi16(s, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(s, _mm_slli_epi16(t, 8)));
  return true;
#else
  (void)p;
  (void)out;
  return false;
#endif
}

// Eight Shift_JIS pairs of the grid at p as their EUC-JP codes at out (the
// arithmetic of sjis_to_jis_code on 16-bit lanes, lead byte low); false
// (nothing written) unless the 16 bytes are eight grid leads and trail bytes.
inline bool sjis_to_euc8(const unsigned char* p, unsigned char* out) {
#if NOKRA_ASCII_SSE2
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i s1 = _mm_and_si128(v, _mm_set1_epi16(0xFF));
  const __m128i s2 = _mm_srli_epi16(v, 8);
  const auto between = [](__m128i x, short low, short high) {  // low < x < high
    return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(low)),
                         _mm_cmplt_epi16(x, _mm_set1_epi16(high)));
  };
  const __m128i lead = _mm_or_si128(between(s1, 0x80, 0xA0), between(s1, 0xDF, 0xF0));
  const __m128i trail =
      _mm_andnot_si128(_mm_cmpeq_epi16(s2, _mm_set1_epi16(0x7F)), between(s2, 0x3F, 0xFD));
  if (_mm_movemask_epi8(_mm_and_si128(lead, trail)) != 0xFFFF) return false;
  const __m128i high =
      _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(0x40));
  __m128i j1 = _mm_sub_epi16(_mm_sub_epi16(s1, _mm_set1_epi16(0x71)), high);
  j1 = _mm_add_epi16(_mm_add_epi16(j1, j1), _mm_set1_epi16(1));
  const __m128i t = _mm_add_epi16(s2, _mm_cmpgt_epi16(s2, _mm_set1_epi16(0x7F)));  // less 1
  const __m128i second_half = _mm_cmpgt_epi16(t, _mm_set1_epi16(0x9D));
  j1 = _mm_sub_epi16(j1, second_half);
  const __m128i j2 = _mm_sub_epi16(_mm_sub_epi16(t, _mm_set1_epi16(0x1F)),
                                   _mm_and_si128(second_half, _mm_set1_epi16(0x5E)));
  const __m128i codes = _mm_or_si128(_mm_or_si128(j1, _mm_slli_epi16(j2, 8)),
                                     _mm_set1_epi16(static_cast<short>(0x8080)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), codes);
  return true;
#else
  (void)p;
  (void)out;
  return false;
#endif
}

// Runs one of the level's kernels on in[i..n) straight into a Writer's
// storage, the input cut so that its output fits (at most `per_byte` bytes a
// byte); a Counter takes nothing from it.
template <class Sink>
inline void take_kernel_run(platform::KernelRun (*kernel)(const unsigned char*, std::size_t,
                                                          unsigned char*),
                            const unsigned char* in, std::size_t n, std::size_t& i, Sink& sink,
                            std::size_t per_byte) {
  if constexpr (std::is_same_v<Sink, Writer>) {
    if (kernel == nullptr) return;
    std::size_t left = n - i;
    if (sink.end != nullptr) {
      left = std::min(left, static_cast<std::size_t>(sink.end - sink.out) / per_byte);
    }
    const platform::KernelRun r = kernel(in + i, left, sink.out);
    i += r.in;
    sink.out += r.out;
  } else {
    (void)kernel, (void)in, (void)n, (void)i, (void)sink, (void)per_byte;
  }
}

// The most one step of a walker writes, ASCII runs aside.
constexpr std::size_t kMostPerStep = 8;

// Copies the run of ASCII bytes at in[i] that the walker passes through as they
// are (bytes other than `stop1` and `stop2`); false when there is none or it
// does not fit (then `full` is set).
template <class Sink>
inline bool copy_ascii(const unsigned char* in, std::size_t n, std::size_t& i, Sink& sink,
                       bool& full, unsigned char stop1 = 0x80, unsigned char stop2 = 0x80) {
  const std::size_t k = platform::ascii_prefix(in + i, in + n, stop1, stop2);
  if (k == 0) return false;
  if (!sink.room(k)) {
    full = true;
    return false;
  }
  sink.copy(in + i, k);
  i += k;
  return true;
}

// Takes the run of grid pairs at in[i] (ISO-2022-JP row and cell bytes, or
// EUC-JP's with the high bit set), eight at a time while they last, then one
// more; false when no whole pair is left at i.
template <bool kEuc, class Sink>
inline bool take_pair_run(const unsigned char* in, std::size_t n, std::size_t& i, Sink& sink) {
  unsigned char codes[16];
  while (n - i >= 16 && sink.room(16 + kMostPerStep) && row_cell_to_sjis8<kEuc>(in + i, codes)) {
    sink.copy(codes, 16);
    i += 16;
  }
  const auto in_range = [](unsigned char b) { return kEuc ? is_euc_kanji(b) : is_jis_kanji(b); };
  if (i + 1 >= n || !in_range(in[i]) || !in_range(in[i + 1])) return false;
  constexpr unsigned kHigh = kEuc ? 0x80 : 0;
  sink.put_code(row_cell_to_sjis(in[i] ^ kHigh, in[i + 1] ^ kHigh));
  i += 2;
  return true;
}

// Records a problem at input index i; false when the walk must stop there
// (strict), before writing anything of it.
inline bool note(Walk& walk, bool invalid, std::size_t i) {
  WalkReport* r = walk.report;
  if (r == nullptr) return true;
  if (r->strict) {
    r->stopped = true;
    (invalid ? r->first_invalid : r->first_missing) = i;
    return false;
  }
  if (invalid) {
    if (r->invalid++ == 0) r->first_invalid = i;
  } else if (r->missing++ == 0) {
    r->first_missing = i;
  }
  return true;
}

// Whether a lead and a trail byte form a pair of the JIS X 0208 grid (lead
// 81-9F or E0-EF, trail 40-7E or 80-FC), without branches: trail bytes of kanji
// text are as good as random to a predictor.
inline bool grid_pair(unsigned char c, unsigned char t) {
  const bool lead =
      (static_cast<unsigned>(c - 0x81) <= 0x1Eu) | (static_cast<unsigned>(c - 0xE0) <= 0x0Fu);
  const bool trail = (static_cast<unsigned>(t - 0x40) <= 0xBCu) & (t != 0x7F);
  return lead & trail;
}

// The pair of a Shift_JIS lead byte and the byte after it: its code inside the
// grid (as lead << 8 | trail), or a '?' for a problem. `need_more` when the text
// ends after the lead byte and more may come.
struct SjisChar {
  unsigned code = 0;   // 0: a '?' (see `invalid`)
  std::size_t length;  // bytes taken
  bool invalid = false;
  bool need_more = false;
};

inline SjisChar read_sjis_pair(const unsigned char* in, std::size_t n, std::size_t i, bool final) {
  const unsigned char c = in[i];
  if (i + 1 >= n) {
    if (!final) return {0, 0, false, true};
    return {0, 1, true};  // cut by the end
  }
  const unsigned char t = in[i + 1];
  if (!is_sjis_trail(t)) return {0, 1, true};  // the partner is read again
  const unsigned code = static_cast<unsigned>(c) << 8 | t;
  if (c <= 0xEF) return {code, 2};  // the grid: arithmetic, defined or not
  const unsigned grid = grid_code_of(code);
  if (grid != 0) return {grid, 2};
  // User-defined codes are characters without a form; the rest is undefined.
  return {0, 2, c < 0xFA || cp932_pair_unit(c, t) != 0 ? false : true};
}

template <class Sink>
bool sjis_to_jis_walk(const unsigned char* in, std::size_t n, Sink& sink, bool keep_cr,
                      Walk& walk) {
  const bool final = walk.final;
  bool in_kanji = walk.mode == 1;
  const unsigned char(&leave)[3] = walk.roman ? kLeaveKanji : kLeaveKanjiAscii;
  std::size_t i = 0;
  bool full = false;
  bool ok = true;
  while (i < n) {
    if (!sink.room(kMostPerStep)) {
      ok = false;
      break;
    }
    const unsigned char c = in[i];
    if (c < 0x80) {
      if (in_kanji) {
        sink.put3(leave);
        in_kanji = false;
      }
      if (copy_ascii(in, n, i, sink, full, keep_cr ? 0x80 : kCr)) continue;
      if (full) {
        ok = false;
        break;
      }
      if (c != kCr || keep_cr) sink.put(c);
      ++i;
      continue;
    }
    if (i + 1 < n && grid_pair(c, in[i + 1])) {
      if (!in_kanji) {
        sink.put3(kEnterKanji);
        in_kanji = true;
      }
      sink.put_code(sjis_to_jis_code(c, in[i + 1]));
      i += 2;
      continue;
    }
    unsigned code = 0;
    std::size_t length = 1;
    if (is_sjis_lead(c)) {
      const SjisChar ch = read_sjis_pair(in, n, i, final);
      if (ch.need_more) break;
      code = ch.code;
      length = ch.length;
      if (code == 0 && !note(walk, ch.invalid, i)) break;
    } else if (!is_sjis_kana(c) && !note(walk, false, i)) {
      break;  // 0x80, 0xA0, 0xFD-0xFF: characters without a form here
    }
    if (code != 0) {
      if (!in_kanji) {
        sink.put3(kEnterKanji);
        in_kanji = true;
      }
      sink.put_code(sjis_to_jis_code(static_cast<int>(code >> 8), static_cast<int>(code)));
    } else {
      if (in_kanji) {
        sink.put3(leave);
        in_kanji = false;
      }
      // Half-width katakana stay raw bytes, as this form of ISO-2022-JP has them.
      sink.put(is_sjis_kana(c) ? c : kSubstitute);
    }
    i += length;
  }
  if (ok && final && in_kanji && sink.room(3)) {
    sink.put3(leave);
    in_kanji = false;
  }
  walk.mode = in_kanji ? 1 : 0;
  walk.used = i;
  return ok;
}

// The Shift_JIS code of a JIS X 0212 character: its CP932 code, or 0 when CP932
// has none. Sets `undefined` for a code JIS X 0212 does not assign.
inline unsigned x0212_to_sjis(unsigned char row, unsigned char cell, bool& undefined) {
  const char16_t unit = jis_x0212_unit(row, cell);
  undefined = unit == 0;
  return unit == 0 ? 0 : cp932_code_of(unit, false);
}

// Writes a Shift_JIS code (a pair or a single byte).
template <class Sink>
inline void put_sjis(Sink& sink, unsigned code) {
  if (code > 0xFF) {
    sink.put_code(static_cast<int>(code));
  } else {
    sink.put(static_cast<unsigned char>(code));
  }
}

template <class Sink>
bool jis_to_sjis_walk(const unsigned char* in, std::size_t n, Sink& sink, Walk& walk) {
  int mode = walk.mode;
  std::size_t i = 0;
  bool full = false;
  bool ok = true;
  while (i < n) {
    if (!sink.room(kMostPerStep)) {
      ok = false;
      break;
    }
    const unsigned char c = in[i];
    if (mode == 0 && c < 0x80 && copy_ascii(in, n, i, sink, full, kEsc, kLf)) continue;
    if (full) {
      ok = false;
      break;
    }
    if (c == kEsc) {
      // A sequence cut by the end of the piece waits for the rest.
      const std::size_t want =
          walk.all_escapes && n - i >= 3 && in[i + 1] == 0x24 && in[i + 2] == 0x28 ? 4 : 3;
      if (n - i < want && !walk.final) break;
      if (n - i >= 3) {
        const unsigned char a = in[i + 1];
        const unsigned char b = in[i + 2];
        int next = -1;
        if (a == 0x24 && (b == 0x42 || b == 0x40)) next = 1;       // ESC $ B, ESC $ @
        if (a == 0x28 && (b == 0x42 || b == 0x4A)) next = 0;       // ESC ( B, ESC ( J
        if (walk.all_escapes && a == 0x28 && b == 0x49) next = 2;  // ESC ( I
        if (next >= 0) {
          mode = next;
          i += 3;
          continue;
        }
        if (want == 4 && n - i >= 4 && in[i + 3] == 0x44) {  // ESC $ ( D
          mode = 3;
          i += 4;
          continue;
        }
      }
    }
    if (mode == 1 && is_jis_kanji(c)) {
      const std::size_t start = i;
      if (take_pair_run<false>(in, n, i, sink) || i != start) continue;
    }
    if ((mode == 1 || mode == 3) && is_jis_kanji(c)) {
      if (i + 1 >= n && !walk.final) break;
      if (i + 1 >= n || !is_jis_kanji(in[i + 1])) {
        // Cut by the end, or a control byte inside the run: the byte alone is
        // replaced and the next one read again.
        if (!note(walk, true, i)) break;
        sink.put(kSubstitute);
        ++i;
        continue;
      }
      if (mode == 1) {
        sink.put_code(row_cell_to_sjis(in[i], in[i + 1]));
      } else {
        bool undefined = false;
        const unsigned code = x0212_to_sjis(in[i], in[i + 1], undefined);
        if (code == 0 && !note(walk, undefined, i)) break;
        put_sjis(sink, code == 0 ? kSubstitute : code);
      }
      i += 2;
      continue;
    }
    if (mode == 2 && c >= 0x21 && c <= 0x5F) {  // half-width katakana
      sink.put(static_cast<unsigned char>(c + 0x80));
      ++i;
      continue;
    }
    if (c == kLf && walk.insert_cr && (i > 0 ? in[i - 1] : walk.before) != kCr) {
      sink.put(kCr);
      sink.put(kLf);
      ++i;
      continue;
    }
    // Bytes above 0x7F: half-width katakana written raw stay; the rest is not
    // ISO-2022-JP. So are the upper bytes of the katakana set.
    if ((c >= 0x80 && !is_sjis_kana(c)) || (mode == 2 && c >= 0x60 && c <= 0x7E)) {
      if (!note(walk, true, i)) break;
      sink.put(kSubstitute);
      ++i;
      continue;
    }
    sink.put(c);
    ++i;
  }
  if (i > 0) walk.before = in[i - 1];
  walk.mode = mode;
  walk.used = i;
  return ok;
}

template <class Sink>
bool euc_to_sjis_walk(const unsigned char* in, std::size_t n, Sink& sink, Walk& walk) {
  const auto kernel = platform::kernels().euc_to_cp932;
  std::size_t i = 0;
  bool full = false;
  bool ok = true;
  while (i < n) {
    take_kernel_run(kernel, in, n, i, sink, 1);
    if (i == n) break;
    if (!sink.room(kMostPerStep)) {
      ok = false;
      break;
    }
    const unsigned char c = in[i];
    if (c < 0x80) {
      if (copy_ascii(in, n, i, sink, full)) continue;
      if (full) {
        ok = false;
        break;
      }
      sink.put(c);
      ++i;
      continue;
    }
    if (is_euc_kanji(c)) {
      const std::size_t start = i;
      if (take_pair_run<true>(in, n, i, sink) || i != start) continue;
    }
    // Everything else: single shift 2 with its katakana byte, single shift 3
    // with its JIS X 0212 pair, or a problem.
    const std::size_t need = c == 0x8F ? 3 : is_euc_kana(c) || is_euc_kanji(c) ? 2 : 1;
    std::size_t good = 1;  // bytes that may begin the sequence
    while (
        good < need && i + good < n &&
        (need == 2 && is_euc_kana(c) ? is_sjis_kana(in[i + good]) : is_euc_kanji(in[i + good]))) {
      ++good;
    }
    if (good < need && i + good == n && !walk.final) break;  // cut: wait for the rest
    if (good == need && need == 2) {                         // ss2 and a katakana byte
      sink.put(in[i + 1]);
      i += 2;
      continue;
    }
    if (good == need && need == 3) {
      bool undefined = false;
      const unsigned code = x0212_to_sjis(in[i + 1] ^ 0x80, in[i + 2] ^ 0x80, undefined);
      if (code == 0 && !note(walk, undefined, i)) break;
      put_sjis(sink, code == 0 ? kSubstitute : code);
      i += 3;
      continue;
    }
    // A byte that starts nothing, or a sequence broken or cut after `good`
    // bytes: one '?', and the byte that broke it is read again.
    if (!note(walk, true, i)) break;
    sink.put(kSubstitute);
    i += good;
  }
  walk.used = i;
  return ok;
}

template <class Sink>
bool sjis_to_euc_walk(const unsigned char* in, std::size_t n, Sink& sink, Walk& walk) {
  const bool final = walk.final;
  const auto kernel = platform::kernels().cp932_to_euc;
  std::size_t i = 0;
  bool full = false;
  bool ok = true;
  while (i < n) {
    take_kernel_run(kernel, in, n, i, sink, 2);
    if (i == n) break;
    if (!sink.room(kMostPerStep)) {
      ok = false;
      break;
    }
    const unsigned char c = in[i];
    if (c < 0x80) {
      if (copy_ascii(in, n, i, sink, full)) continue;
      if (full) {
        ok = false;
        break;
      }
      sink.put(c);
      ++i;
      continue;
    }
    if (i + 1 < n && grid_pair(c, in[i + 1])) {
      // Runs of double-byte characters: eight at a time while they last.
      unsigned char codes[16];
      while (n - i >= 16 && sink.room(16 + kMostPerStep) && sjis_to_euc8(in + i, codes)) {
        sink.copy(codes, 16);
        i += 16;
      }
      if (!(i + 1 < n && grid_pair(in[i], in[i + 1]))) continue;
      sink.put_code(sjis_to_jis_code(in[i], in[i + 1]) | 0x8080);
      i += 2;
      continue;
    }
    if (is_sjis_lead(c)) {
      const SjisChar ch = read_sjis_pair(in, n, i, final);
      if (ch.need_more) break;
      if (ch.code != 0) {
        sink.put_code(
            sjis_to_jis_code(static_cast<int>(ch.code >> 8), static_cast<int>(ch.code & 0xFF)) |
            0x8080);
      } else {
        if (!note(walk, ch.invalid, i)) break;
        sink.put(kSubstitute);
      }
      i += ch.length;
      continue;
    }
    if (is_sjis_kana(c)) {
      sink.put(0x8E);
      sink.put(c);
    } else {
      if (!note(walk, false, i)) break;  // 0x80, 0xA0, 0xFD-0xFF: no EUC-JP form
      sink.put(kSubstitute);
    }
    ++i;
  }
  walk.used = i;
  return ok;
}

template <class Walk_>
std::size_t write_with(unsigned char* out, Walk_ walk) {
  Writer writer{out};
  walk(writer);
  return static_cast<std::size_t>(writer.out - out);
}

}  // namespace

std::size_t sjis_to_jis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              bool keep_cr, Walk& walk) {
  return write_with(out, [&](Writer& w) { sjis_to_jis_walk(in, n, w, keep_cr, walk); });
}

std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              Walk& walk) {
  return write_with(out, [&](Writer& w) { jis_to_sjis_walk(in, n, w, walk); });
}

std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  Walk walk;
  return jis_to_sjis_bytes(in, n, out, walk);
}

std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              Walk& walk) {
  return write_with(out, [&](Writer& w) { euc_to_sjis_walk(in, n, w, walk); });
}

std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  Walk walk;
  return euc_to_sjis_bytes(in, n, out, walk);
}

std::size_t sjis_to_euc_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              Walk& walk) {
  return write_with(out, [&](Writer& w) { sjis_to_euc_walk(in, n, w, walk); });
}

char16_t cp932_pair_unit(unsigned char lead, unsigned char trail) {
  using namespace platform::detail;
  return kCp932Pair[kCp932LeadBase[lead] + kCp932TrailSlot[trail]];
}

char16_t cp932_single_unit(unsigned char c) {
  return c < 0x80 ? c : platform::detail::kCp932Single[c];
}

unsigned cp932_code_of(char16_t unit, bool variants) {
  if (variants) {
    const JisVariant* end = kJisVariants + kJisVariantCount;
    const JisVariant* v = std::lower_bound(
        kJisVariants, end, unit, [](const JisVariant& a, char16_t u) { return a.unit < u; });
    if (v != end && v->unit == unit) return v->sjis;
  }
  const std::uint8_t* entry = platform::detail::kCp932EncodeBlockOf[unit >> 8] + 2 * (unit & 0xFF);
  return entry[1] != 0 ? static_cast<unsigned>(entry[0]) << 8 | entry[1] : entry[0];
}

unsigned grid_code_of(unsigned sjis) {
  const unsigned lead = sjis >> 8;
  if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF)) return sjis;
  if (lead < 0xFA || lead > 0xFC) return 0;
  const unsigned slot = platform::detail::kCp932TrailSlot[sjis & 0xFF];
  if (slot >= static_cast<unsigned>(platform::detail::kCp932TrailCount)) return 0;
  return kIbmEquivalent[(lead - 0xFA) * 188 + slot];
}

char16_t jis_x0212_unit(unsigned char row, unsigned char cell) {
  if (!is_jis_kanji(row) || !is_jis_kanji(cell)) return 0;
  return kJisX0212[(row - 0x21) * 94 + (cell - 0x21)];
}

}  // namespace nokra::detail

namespace nokra::common {
namespace {

// The text's first `n` bytes walked straight into the result's storage; the
// result ends at its first NUL. `estimate(in, n)` gives the size of the result
// from a quick count, or 0 for none; the walk writes into that much room and
// stops where it would not fit, which only ill-formed text can make it do.
// Without an estimate, or after such a stop, a first walk counts the result
// exactly.
template <class Walk, class Estimate>
C_String convert(const char* text, std::size_t n, Walk walk, Estimate estimate) {
  C_String result;
  if (n == 0) return result;
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  detail::convert_into_string<char>(result, true, [&](platform::Destination<char>& out) {
    if (const std::size_t guess = estimate(in, n); guess > 0) {
      // The walk stops short of the end by a step's worth: that much more room.
      const std::size_t size = guess + detail::kMostPerStep;
      char* room = out.Room(size, 0);
      if (room == nullptr) return std::size_t{0};
      auto* start = reinterpret_cast<unsigned char*>(room);
      detail::Writer writer{start, start + size};
      if (walk(in, n, writer)) return static_cast<std::size_t>(writer.out - start);
    }
    detail::Counter counter;
    walk(in, n, counter);
    char* room = out.Room(counter.n, 0);
    if (room == nullptr) return std::size_t{0};
    detail::Writer writer{reinterpret_cast<unsigned char*>(room)};
    walk(in, n, writer);
    return counter.n;
  });
  return result;
}

constexpr auto kCount = [](const unsigned char*, std::size_t) { return std::size_t{0}; };

}  // namespace

int System::is_sjis_kanji(unsigned char c) { return detail::is_sjis_lead(c) ? 1 : 0; }
int System::is_sjis_kanji2(unsigned char c) { return detail::is_sjis_trail(c) ? 1 : 0; }
int System::is_sjis_kana(unsigned char c) { return detail::is_sjis_kana(c) ? 1 : 0; }
int System::is_euc_kana(unsigned char c) { return detail::is_euc_kana(c) ? 1 : 0; }
int System::is_euc_kanji(unsigned char c) { return detail::is_euc_kanji(c) ? 1 : 0; }
int System::is_jis_kanji(unsigned char c) { return detail::is_jis_kanji(c) ? 1 : 0; }

int System::jis_to_sjis_char(int j1, int j2) { return detail::jis_to_sjis_code(j1, j2); }
int System::sjis_to_jis_char(int s1, int s2) { return detail::sjis_to_jis_code(s1, s2); }

C_String System::sjis_to_jis(const C_String& text, int keep_cr) {
  const std::size_t n = detail::text_length(text);
  return convert(
      text.GetString(), n,
      [keep_cr](const unsigned char* in, std::size_t size, auto& sink) {
        detail::Walk walk;
        return detail::sjis_to_jis_walk(in, size, sink, keep_cr != 0, walk);
      },
      kCount);
}

C_String System::jis_to_sjis(const C_String& text) {
  const std::size_t n = detail::text_length(text);
  return convert(
      text.GetString(), n,
      [](const unsigned char* in, std::size_t size, auto& sink) {
        detail::Walk walk;
        return detail::jis_to_sjis_walk(in, size, sink, walk);
      },
      [](const unsigned char* in, std::size_t size) {
        // Escapes take three bytes and give none; a LF without a CR gains one.
        const platform::ByteCounts c = platform::count_bytes(in, size, detail::kEsc, true);
        return size + c.lf - c.lf_after_cr - 3 * std::min(c.bytes, size / 3);
      });
}

C_String System::euc_to_sjis(const C_String& text) {
  // The whole byte count, NUL bytes included; the result still ends at the first NUL.
  const std::size_t n = text.Length() > 0 ? static_cast<std::size_t>(text.Length()) : 0;
  return convert(
      text.GetString(), n,
      [](const unsigned char* in, std::size_t size, auto& sink) {
        detail::Walk walk;
        return detail::euc_to_sjis_walk(in, size, sink, walk);
      },
      [](const unsigned char* in, std::size_t size) {
        // Half-width katakana lose their single shift; all else keeps its size.
        return size - platform::count_bytes(in, size, 0x8E, false).bytes;
      });
}

C_String System::sjis_to_euc(const C_String& text) {
  const std::size_t n = detail::text_length(text);
  return convert(
      text.GetString(), n,
      [](const unsigned char* in, std::size_t size, auto& sink) {
        detail::Walk walk;
        return detail::sjis_to_euc_walk(in, size, sink, walk);
      },
      [](const unsigned char* in, std::size_t size) {
        // Half-width katakana gain their single shift; all else keeps its
        // size or shrinks to a '?'.
        return size + platform::kernels().count_cp932(in, size).kana;
      });
}

}  // namespace nokra::common
