// Shift_JIS <-> ISO-2022-JP and EUC-JP: byte classes, the JIS X 0208 arithmetic
// and the string conversions.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "encoding/buffer_internal.h"
#include "encoding/jis_internal.h"
#include "platform/ascii_scan.h"
#include "platform/codepage.h"

namespace nokra::detail {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Runs of double-byte characters are entered with ESC $ B (JIS X 0208) and left
// with ESC ( J (JIS X 0201 Roman).
constexpr unsigned char kEnterKanji[] = {kEsc, 0x24, 0x42};
constexpr unsigned char kLeaveKanji[] = {kEsc, 0x28, 0x4A};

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

template <class Sink>
bool sjis_to_jis_walk(const unsigned char* in, std::size_t n, Sink& sink, bool keep_cr) {
  bool in_kanji = false;
  std::size_t i = 0;
  bool full = false;
  while (i < n) {
    if (!sink.room(kMostPerStep)) return false;
    const unsigned char c = in[i];
    if (c < 0x80 && copy_ascii(in, n, i, sink, full, keep_cr ? 0x80 : kCr)) continue;
    if (full) return false;
    if (is_sjis_lead(c) && i + 1 < n) {
      if (!in_kanji) {
        sink.put3(kEnterKanji);
        in_kanji = true;
      }
      sink.put_code(sjis_to_jis_code(c, in[i + 1]));
      i += 2;
      // A run goes on only while whole double-byte characters follow; a lead byte
      // cut by the end is copied below, in single-byte mode.
      if (!(i + 1 < n && is_sjis_lead(in[i]))) {
        sink.put3(kLeaveKanji);
        in_kanji = false;
      }
      continue;
    }
    if (c != kCr || keep_cr) sink.put(c);
    ++i;
  }
  return true;
}

template <class Sink>
bool jis_to_sjis_walk(const unsigned char* in, std::size_t n, Sink& sink) {
  bool in_kanji = false;
  std::size_t i = 0;
  bool full = false;
  while (i < n) {
    if (!sink.room(kMostPerStep)) return false;
    const unsigned char c = in[i];
    if (!in_kanji && c < 0x80 && copy_ascii(in, n, i, sink, full, kEsc, kLf)) continue;
    if (full) return false;
    if (c == kEsc && i + 2 < n) {
      const unsigned char a = in[i + 1];
      const unsigned char b = in[i + 2];
      if (a == 0x24 && (b == 0x42 || b == 0x40)) {  // ESC $ B, ESC $ @
        in_kanji = true;
        i += 3;
        continue;
      }
      if (a == 0x28 && (b == 0x42 || b == 0x4A)) {  // ESC ( B, ESC ( J
        in_kanji = false;
        i += 3;
        continue;
      }
    }
    if (in_kanji && is_jis_kanji(c) && i + 1 < n) {
      // Runs of double-byte characters: eight at a time while they last.
      unsigned char codes[16];
      while (n - i >= 16 && sink.room(16 + kMostPerStep) &&
             row_cell_to_sjis8<false>(in + i, codes)) {
        sink.copy(codes, 16);
        i += 16;
      }
      if (!(i + 1 < n && is_jis_kanji(in[i]))) continue;
      sink.put_code(row_cell_to_sjis(in[i], in[i + 1]));
      i += 2;
      continue;
    }
    if (c == kLf && (i == 0 || in[i - 1] != kCr)) {
      sink.put(kCr);
      sink.put(kLf);
      ++i;
      continue;
    }
    sink.put(c);
    ++i;
  }
  return true;
}

template <class Sink>
bool euc_to_sjis_walk(const unsigned char* in, std::size_t n, Sink& sink) {
  std::size_t i = 0;
  bool full = false;
  while (i < n) {
    if (!sink.room(kMostPerStep)) return false;
    const unsigned char c = in[i];
    if (c < 0x80 && copy_ascii(in, n, i, sink, full)) continue;
    if (full) return false;
    if (i + 1 < n) {
      if (c == 0x8E) {  // single shift 2: the half-width katakana byte as it is
        sink.put(in[i + 1]);
        i += 2;
        continue;
      }
      if (is_euc_kanji(c)) {
        // Runs of double-byte characters: eight at a time while they last.
        unsigned char codes[16];
        while (n - i >= 16 && sink.room(16 + kMostPerStep) &&
               row_cell_to_sjis8<true>(in + i, codes)) {
          sink.copy(codes, 16);
          i += 16;
        }
        if (!(i + 1 < n && is_euc_kanji(in[i]))) continue;
        sink.put_code(row_cell_to_sjis(in[i] ^ 0x80u, in[i + 1] ^ 0x80u));
        i += 2;
        continue;
      }
    }
    sink.put(c);
    ++i;
  }
  return true;
}

template <class Sink>
bool sjis_to_euc_walk(const unsigned char* in, std::size_t n, Sink& sink) {
  std::size_t i = 0;
  bool full = false;
  while (i < n) {
    if (!sink.room(kMostPerStep)) return false;
    const unsigned char c = in[i];
    if (c < 0x80 && copy_ascii(in, n, i, sink, full)) continue;
    if (full) return false;
    if (is_sjis_lead(c) && i + 1 < n) {
      sink.put_code(sjis_to_jis_code(c, in[i + 1]) | 0x8080);
      i += 2;
      continue;
    }
    if (is_sjis_kana(c)) sink.put(0x8E);
    sink.put(c);
    ++i;
  }
  return true;
}

template <class Walk>
std::size_t write_with(unsigned char* out, Walk walk) {
  Writer writer{out};
  walk(writer);
  return static_cast<std::size_t>(writer.out - out);
}

}  // namespace

std::size_t sjis_to_jis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              bool keep_cr) {
  return write_with(out, [&](Writer& w) { sjis_to_jis_walk(in, n, w, keep_cr); });
}

std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  return write_with(out, [&](Writer& w) { jis_to_sjis_walk(in, n, w); });
}

std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  return write_with(out, [&](Writer& w) { euc_to_sjis_walk(in, n, w); });
}

std::size_t sjis_to_euc_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  return write_with(out, [&](Writer& w) { sjis_to_euc_walk(in, n, w); });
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
        return detail::sjis_to_jis_walk(in, size, sink, keep_cr != 0);
      },
      kCount);
}

C_String System::jis_to_sjis(const C_String& text) {
  const std::size_t n = detail::text_length(text);
  return convert(
      text.GetString(), n,
      [](const unsigned char* in, std::size_t size, auto& sink) {
        return detail::jis_to_sjis_walk(in, size, sink);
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
        return detail::euc_to_sjis_walk(in, size, sink);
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
        return detail::sjis_to_euc_walk(in, size, sink);
      },
      kCount);
}

}  // namespace nokra::common
