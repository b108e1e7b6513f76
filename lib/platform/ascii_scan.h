// Vector scans over runs of ASCII text for the converters: SSE2 on x86-64 (always
// there), eight-byte words elsewhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define NOKRA_ASCII_SSE2 1
#endif

namespace nokra::platform {

inline std::uint64_t load_word(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of bytes at the start of [p, end) below 0x80 and other than `stop1`
// and `stop2` (pass 0x80 for "no stop byte").
inline std::size_t ascii_prefix(const unsigned char* p, const unsigned char* end,
                                unsigned char stop1 = 0x80, unsigned char stop2 = 0x80) {
  const unsigned char* q = p;
#if NOKRA_ASCII_SSE2
  const __m128i s1 = _mm_set1_epi8(static_cast<char>(stop1));
  const __m128i s2 = _mm_set1_epi8(static_cast<char>(stop2));
  while (end - q >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i hit = _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, s1), _mm_cmpeq_epi8(v, s2)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return static_cast<std::size_t>(q - p) + std::countr_zero(mask);
    q += 16;
  }
#else
  if (stop1 == 0x80 && stop2 == 0x80 && std::endian::native == std::endian::little) {
    while (end - q >= 8) {
      const std::uint64_t high = load_word(q) & 0x8080808080808080u;
      if (high != 0) return static_cast<std::size_t>(q - p) + std::countr_zero(high) / 8;
      q += 8;
    }
  }
#endif
  while (q < end && *q < 0x80 && *q != stop1 && *q != stop2) ++q;
  return static_cast<std::size_t>(q - p);
}

// Number of units below 0x80 at the start of [p, end).
inline std::size_t ascii_prefix(const char16_t* p, const char16_t* end) {
  const char16_t* q = p;
#if NOKRA_ASCII_SSE2
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  while (end - q >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const unsigned ascii =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)));
    if (ascii != 0xFFFF) return static_cast<std::size_t>(q - p) + std::countr_one(ascii) / 2;
    q += 8;
  }
#endif
  while (q < end && *q < 0x80) ++q;
  return static_cast<std::size_t>(q - p);
}

// The k bytes at p as k units.
inline void widen(const unsigned char* p, std::size_t k, char16_t* out) {
  std::size_t i = 0;
#if NOKRA_ASCII_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= k; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < k; ++i) out[i] = p[i];
}

// The k units at p, each below 0x80, as k bytes.
inline void narrow(const char16_t* p, std::size_t k, unsigned char* out) {
  std::size_t i = 0;
#if NOKRA_ASCII_SSE2
  for (; i + 16 <= k; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < k; ++i) out[i] = static_cast<unsigned char>(p[i]);
}

// Counts of one byte value and of line ends in a text.
struct ByteCounts {
  std::size_t bytes = 0;        // bytes equal to the one asked for
  std::size_t lf = 0;           // LF bytes
  std::size_t lf_after_cr = 0;  // LF bytes right after a CR
};

// Counts the bytes equal to `b` and, when `lines`, the LF bytes, in one pass.
inline ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines) {
  ByteCounts c;
  std::size_t i = 0;
#if NOKRA_ASCII_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i want = _mm_set1_epi8(static_cast<char>(b));
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i cr = _mm_set1_epi8(0x0D);
  const auto sum = [zero](__m128i counts) {
    const __m128i s = _mm_sad_epu8(counts, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si32(s)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
  };
  // The first block's CR test looks one byte back, so it starts at p + 1.
  if (n > 0 && lines) {
    c.bytes += p[0] == b;
    c.lf += p[0] == 0x0A;
    i = 1;
  }
  while (n - i >= 16) {
    // Byte counters take at most 255 blocks before they are summed.
    __m128i hits = zero, lfs = zero, crlfs = zero;
    for (int blocks = 0; blocks < 255 && n - i >= 16; ++blocks, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      hits = _mm_sub_epi8(hits, _mm_cmpeq_epi8(v, want));
      if (lines) {
        const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        lfs = _mm_sub_epi8(lfs, is_lf);
        crlfs = _mm_sub_epi8(crlfs, _mm_and_si128(is_lf, _mm_cmpeq_epi8(before, cr)));
      }
    }
    c.bytes += sum(hits);
    c.lf += sum(lfs);
    c.lf_after_cr += sum(crlfs);
  }
#endif
  for (; i < n; ++i) {
    c.bytes += p[i] == b;
    if (lines && p[i] == 0x0A) {
      ++c.lf;
      c.lf_after_cr += i > 0 && p[i - 1] == 0x0D;
    }
  }
  return c;
}

}  // namespace nokra::platform
