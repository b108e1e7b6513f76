// The AVX-512 UTF-8 window: the characters of one to three bytes in 64 bytes
// of UTF-8, checked and decoded all at once, for the kernels that write UTF-16
// and the ones that go on to CP932.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "platform/kernels/kernels.h"

// GCC 12 takes the undefined vectors inside its AVX-512 intrinsics for
// uninitialized values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

using Mask = unsigned long long;

inline __m512i set32(unsigned v) { return _mm512_set1_epi32(static_cast<int>(v)); }
inline __m512i set8(unsigned v) { return _mm512_set1_epi8(static_cast<char>(v)); }

// The bytes of `limit` (1 to 64) UTF-8 bytes at p, zero past them.
inline __m512i load_window(const unsigned char* p, unsigned limit) {
  return limit == 64 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, limit), p);
}

// Index of the highest set bit of a mask that has one.
inline unsigned top_bit(Mask m) { return 63 - static_cast<unsigned>(__builtin_clzll(m)); }

// A window's bytes by class, one bit a byte.
struct Checked {
  Mask starts;    // bytes other than continuation bytes
  Mask expected;  // where the lead bytes want continuation bytes
  Mask bad;       // bytes out of place: a character of one to three bytes ends before
};

// Checks the 64 bytes of `v` as UTF-8 of one- to three-byte characters: every
// byte is ASCII, a continuation byte, or a lead byte C2-DF or E0-EF; the
// continuation bytes are exactly the one after each lead byte and the second
// after each E0-EF; E0 is not followed by 80-9F (overlong) nor ED by A0-BF
// (surrogates). A fault shows at the first byte out of place.
inline Checked check(__m512i v) {
  const Mask high = _mm512_movepi8_mask(v);
  const Mask cont = _mm512_cmplt_epi8_mask(v, set8(0xC0));  // 80-BF, signed
  const Mask lead = high & ~cont;
  const Mask from_e0 = _mm512_cmpge_epu8_mask(v, set8(0xE0));
  const Mask expected = lead << 1 | from_e0 << 2;
  Mask bad = cont ^ expected;
  // Lead bytes by their low six bits: 1 for those that start nothing here
  // (C0, C1, F0-FF), 2 for E0 and 4 for ED, which limit the byte after them.
  const __m512i kinds = _mm512_set_epi64(0x0101010101010101, 0x0101010101010101, 0x0000040000000000,
                                         0x0000000000000002, 0, 0, 0, 0x0101);
  const __m512i kind = _mm512_permutexvar_epi8(v, kinds);
  if (_mm512_mask_test_epi8_mask(lead, kind, kind) != 0) {
    // Rare in Japanese text, so checked apart.
    const Mask from_a0 = _mm512_cmpge_epu8_mask(v, set8(0xA0));
    bad |= _mm512_mask_test_epi8_mask(lead, kind, set8(1)) |
           (_mm512_mask_test_epi8_mask(lead, kind, set8(2)) << 1 & ~from_a0) |
           (_mm512_mask_test_epi8_mask(lead, kind, set8(4)) << 1 & from_a0);
  }
  return {~cont, expected, bad};
}

// The whole well-formed characters that start a window: the bytes they fill
// and the positions of their last bytes.
struct Span {
  unsigned bytes;  // 0 when the window starts with anything else
  Mask ends;
};

// The span of a window that holds `limit` bytes of text (zero past them). The
// character at the window's last start (or running past the text) is the next
// window's: a character is taken once the start after it is seen.
inline Span span(const Checked& c, unsigned limit) {
  // The text's last start, or the first byte past it (a zero, so a start).
  const unsigned last = top_bit(_bzhi_u64(c.starts, limit + 1) | 1);
  unsigned end = last;
  const Mask inside = c.bad & _bzhi_u64(~0ull, last + 1);
  if (inside != 0) {
    // The characters before the first fault; the one it belongs to is left
    // when the fault is a byte that character lacks.
    const unsigned first = static_cast<unsigned>(_tzcnt_u64(inside));
    end = first;
    if ((c.expected >> first & 1) != 0) {
      const Mask before = _bzhi_u64(c.starts, first);
      end = before != 0 ? top_bit(before) : 0;
    }
  }
  if (end == 0) return {};
  // The byte before each start ends a character, and so does the one before
  // the span's end, which may be a stray continuation byte.
  return {end, _bzhi_u64(c.starts >> 1 | 1ull << (end - 1), end)};
}

inline __m512i iota() {
  return _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45,
                         44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                         25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                         5, 4, 3, 2, 1, 0);
}

// The bytes of `v` from `from` on, moved to the front.
inline __m512i from_byte(__m512i v, unsigned from) {
  return from == 0 ? v : _mm512_permutexvar_epi8(_mm512_add_epi8(iota(), set8(from)), v);
}

// The characters of a span as UTF-16, one unit a byte lane at their last
// bytes: the low bytes in `low`, the high bytes in `high`, each packed to the
// front of its vector in order.
struct Packed {
  __m512i low;
  __m512i high;
};

inline Packed decode(__m512i v, Mask ends) {
  // What each byte gives its character's value, by its top six bits: ASCII
  // seven bits, a continuation byte six, a lead byte five or four.
  const __m512i kept = _mm512_set_epi64(0x070707070F0F0F0F, 0x1F1F1F1F1F1F1F1F, 0x3F3F3F3F3F3F3F3F,
                                        0x3F3F3F3F3F3F3F3F, 0x7F7F7F7F7F7F7F7F, 0x7F7F7F7F7F7F7F7F,
                                        0x7F7F7F7F7F7F7F7F, 0x7F7F7F7F7F7F7F7F);
  // The byte shift leaves each byte's top six bits in its index bits (VPERMB
  // reads six) whatever comes in from the neighbour.
  const __m512i bits = _mm512_and_si512(v, _mm512_permutexvar_epi8(_mm512_srli_epi16(v, 2), kept));
  const Mask cont = _mm512_cmplt_epi8_mask(v, set8(0xC0));
  // At each continuation byte, the bits of the byte before it; at each third
  // byte, those of the byte two before.
  const __m512i prev1 = _mm512_maskz_permutexvar_epi8(cont, _mm512_sub_epi8(iota(), set8(1)), bits);
  const __m512i prev2 =
      _mm512_maskz_permutexvar_epi8(cont & cont << 1, _mm512_sub_epi8(iota(), set8(2)), bits);
  // value = prev2 << 12 | prev1 << 6 | bits: low byte bits | prev1 << 6, high
  // byte prev1 >> 2 | prev2 << 4 (prev2, from a three-byte lead, has four bits,
  // so nothing crosses into the next byte lane where it matters).
  const __m512i low =
      _mm512_ternarylogic_epi32(bits, _mm512_slli_epi16(prev1, 6), set8(0xC0), 0xF8);
  const __m512i high = _mm512_ternarylogic_epi32(_mm512_srli_epi16(prev1, 2),
                                                 _mm512_slli_epi16(prev2, 4), set8(0x0F), 0xEC);
  return {_mm512_maskz_compress_epi8(ends, low), _mm512_maskz_compress_epi8(ends, high)};
}

// Units 32 * half to 32 * half + 31 of a decode, one to a 16-bit lane.
inline __m512i unit_words(const Packed& units, unsigned half) {
  const __m512i first = _mm512_set_epi8(
      95, 31, 94, 30, 93, 29, 92, 28, 91, 27, 90, 26, 89, 25, 88, 24, 87, 23, 86, 22, 85, 21, 84,
      20, 83, 19, 82, 18, 81, 17, 80, 16, 79, 15, 78, 14, 77, 13, 76, 12, 75, 11, 74, 10, 73, 9, 72,
      8, 71, 7, 70, 6, 69, 5, 68, 4, 67, 3, 66, 2, 65, 1, 64, 0);
  const __m512i at = half == 0 ? first : _mm512_add_epi8(first, set8(32));
  return _mm512_permutex2var_epi8(units.low, at, units.high);
}

// The first `count` units of a decode at out (nothing written past them).
inline void store_units(const Packed& units, unsigned count, char16_t* out) {
  const __m512i a = unit_words(units, 0);
  if (count <= 32) {
    _mm512_mask_storeu_epi16(out, _bzhi_u32(~0u, count), a);
    return;
  }
  _mm512_storeu_si512(out, a);
  _mm512_mask_storeu_epi16(out + 32, _bzhi_u32(~0u, count - 32), unit_words(units, 1));
}

// The steady loop's windows start this many bytes apart: in well-formed text
// of one- to three-byte characters a window's last start is one of its last
// three bytes, so the next window (here) holds it, and where the windows lie
// does not wait on what they hold.
constexpr unsigned kStride = 61;

// Index of the k-th set bit of a mask that has more than k.
inline unsigned nth_bit(Mask m, unsigned k) {
  return static_cast<unsigned>(_tzcnt_u64(_pdep_u64(1ull << k, m)));
}

// Runs a UTF-8 kernel: hands the sink the windows' characters and returns what
// was taken. The sink writes at out + o and moves o on:
//  - ascii(v, from, count, o): the bytes from..from+count-1 of v, all ASCII;
//  - chars(v, ends, count, o): the `count` characters ending at the set bits
//    of `ends`; returns how many it took, in order (fewer stops the kernel);
//  - step(p, n, i, o): one character at p + i on its own, moving i; false
//    (nothing taken) stops the kernel.
template <class Sink>
KernelRun run_windows(const unsigned char* p, std::size_t n, const Sink& sink) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    unsigned skip = 0;  // bytes at the window's start that the one before took
    while (n - i >= 64) {
      const __m512i v = _mm512_loadu_si512(p + i);
      if (_mm512_movepi8_mask(v) == 0) {
        // ASCII ends every character: the next window starts right after.
        sink.ascii(v, skip, 64 - skip, o);
        skip = 0;
        i += 64;
        continue;
      }
      const Checked c = check(v);
      const unsigned last = top_bit(c.starts | 1);
      if (last < kStride || (c.bad & _bzhi_u64(~0ull << skip, last + 1)) != 0) break;
      const Mask ends = _bzhi_u64(c.starts >> 1, last) & ~0ull << skip;
      const unsigned count = static_cast<unsigned>(_mm_popcnt_u64(ends));
      const unsigned taken = sink.chars(v, ends, count, o);
      if (taken < count) return {i + (taken == 0 ? skip : nth_bit(ends, taken - 1) + 1), o};
      skip = last - kStride;
      i += kStride;
    }
    i += skip;
    if (i >= n) break;
    // One window on its own, cut to the text's end or where the steady loop
    // met something else.
    const unsigned limit = n - i < 64 ? static_cast<unsigned>(n - i) : 64;
    const __m512i v = load_window(p + i, limit);
    if (_mm512_movepi8_mask(v) == 0) {
      sink.ascii(v, 0, limit, o);
      i += limit;
      continue;
    }
    const Span s = span(check(v), limit);
    if (s.bytes == 0) {
      if (!sink.step(p, n, i, o)) break;
      continue;
    }
    const unsigned count = static_cast<unsigned>(_mm_popcnt_u64(s.ends));
    const unsigned taken = sink.chars(v, s.ends, count, o);
    if (taken < count) return {i + (taken == 0 ? 0 : nth_bit(s.ends, taken - 1) + 1), o};
    i += s.bytes;
  }
  return {i, o};
}

}  // namespace
}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
