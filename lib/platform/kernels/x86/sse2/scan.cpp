// SSE2 scans: sixteen bytes or eight units a compare.
#include <emmintrin.h>

#include "platform/kernels/scalar/forms.h"
#include "platform/kernels/x86/sse2/forms.h"

namespace nokra::platform::sse2 {
namespace {

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// __builtin_ctz of zero is undefined, so every caller passes a mask already known to be nonzero.
inline unsigned low_bit(unsigned mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }

// _mm_sad_epu8 against zero sums each 8-byte half into its own 64-bit lane, and the two lanes are
// then added. Per-byte counters stay at or below 255, so the total is at most 4080.
inline std::size_t sum_bytes(__m128i counts) {
  const __m128i s = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(s)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

// _mm_madd_epi16 with ones adds neighbouring signed 16-bit lanes into 32-bit lanes, and two shifts
// fold those lanes down to one. Counters must stay at or below 32767 to remain positive.
inline std::size_t sum_words(__m128i counts) {
  const __m128i s4 = _mm_madd_epi16(counts, _mm_set1_epi16(1));
  const __m128i s2 = _mm_add_epi32(s4, _mm_srli_si128(s4, 8));
  return static_cast<std::size_t>(
      static_cast<unsigned>(_mm_cvtsi128_si32(_mm_add_epi32(s2, _mm_srli_si128(s2, 4)))));
}

}  // namespace

std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2) {
  std::size_t i = 0;
  const __m128i s1 = _mm_set1_epi8(static_cast<char>(stop1));
  const __m128i s2 = _mm_set1_epi8(static_cast<char>(stop2));
  // The n - i >= 16 test cannot wrap, because i only advances while at least 16 bytes remain.
  for (; n - i >= 16; i += 16) {
    const __m128i v = load(p + i);
    // OR-ing the block with the compare masks sets the top bit of any byte that is at or above
    // 0x80 or that matches a stop. movemask then gives one bit per byte, and the lowest set bit is
    // the first such byte.
    const __m128i hit = _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, s1), _mm_cmpeq_epi8(v, s2)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + low_bit(mask);
  }
  // The tail of fewer than 16 bytes goes to the scalar form, and its count is offset by i.
  return i + scalar::ascii_prefix(p + i, n - i, stop1, stop2);
}

std::size_t ascii_prefix16(const char16_t* p, std::size_t n) {
  std::size_t i = 0;
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; n - i >= 8; i += 8) {
    const __m128i v = load(p + i);
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())));
    // movemask gives two bits per unit, so the lowest clear bit halved is the unit index. For
    // example, if unit 3 is non-ASCII, bits 6 and 7 are clear, low_bit(~mask) is 6, and the result
    // is i + 3.
    if (mask != 0xFFFF) return i + low_bit(~mask) / 2;
  }
  return i + scalar::ascii_prefix16(p + i, n - i);
}

void widen(const unsigned char* p, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; n - i >= 16; i += 16) {
    const __m128i v = load(p + i);
    // Interleaving with zero zero-extends each byte into a 16-bit unit, so 16 bytes fill 16 output
    // units.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
  scalar::widen(p + i, n - i, out + i);
}

void narrow(const char16_t* p, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    // _mm_packus_epi16 saturates, so any unit above 0xFF is stored as 0xFF.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(load(p + i), load(p + i + 8)));
  }
  scalar::narrow(p + i, n - i, out + i);
}

ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines) {
  ByteCounts c;
  std::size_t i = 0;
  const __m128i want = _mm_set1_epi8(static_cast<char>(b));
  const __m128i lf = _mm_set1_epi8(0x0A);
  const __m128i cr = _mm_set1_epi8(0x0D);
  // The first block's CR test looks one byte back, so it starts at p + 1.
  if (n > 0 && lines) {
    c.bytes += p[0] == b;
    c.lf += p[0] == 0x0A;
    // The block loop below starts at byte 1. A leading LF has no byte before it, so it cannot
    // count as following a CR.
    i = 1;
  }
  while (n - i >= 16) {
    // Byte counters take at most 255 blocks before they are summed.
    __m128i hits = _mm_setzero_si128(), lfs = hits, crlfs = hits;
    for (int blocks = 0; blocks < 255 && n - i >= 16; ++blocks, i += 16) {
      const __m128i v = load(p + i);
      // A match compares to -1, so subtracting adds 1 to that lane. Capping at 255 blocks keeps
      // each byte lane from wrapping.
      hits = _mm_sub_epi8(hits, _mm_cmpeq_epi8(v, want));
      if (lines) {
        const __m128i is_lf = _mm_cmpeq_epi8(v, lf);
        lfs = _mm_sub_epi8(lfs, is_lf);
        // Loading from p + i - 1 lines every byte up with the byte before it. Because i starts at
        // 1 when lines is set, the first read never falls before p.
        crlfs = _mm_sub_epi8(crlfs, _mm_and_si128(is_lf, _mm_cmpeq_epi8(load(p + i - 1), cr)));
      }
    }
    c.bytes += sum_bytes(hits);
    c.lf += sum_bytes(lfs);
    c.lf_after_cr += sum_bytes(crlfs);
  }
  for (; i < n; ++i) {
    c.bytes += p[i] == b;
    if (lines && p[i] == 0x0A) {
      ++c.lf;
      c.lf_after_cr += i > 0 && p[i - 1] == 0x0D;
    }
  }
  return c;
}

std::size_t find_nul16(const char16_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(load(p + i), _mm_setzero_si128())));
    if (mask != 0) return i + low_bit(mask) / 2;
  }
  return i + scalar::find_nul16(p + i, n - i);
}

std::size_t find_line_end(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i v = load(p + i);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)))));
    if (mask != 0) return i + low_bit(mask);
  }
  return i + scalar::find_line_end(p + i, n - i);
}

// Unit i sits at byte offset 2 * i. Each whole 16-bit unit is compared to 0x0A and 0x0D, so a byte
// 0x0A inside a larger unit does not match.
std::size_t find_line_end16(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const __m128i v = load(p + 2 * i);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi16(v, _mm_set1_epi16(0x0A)), _mm_cmpeq_epi16(v, _mm_set1_epi16(0x0D)))));
    if (mask != 0) return i + low_bit(mask) / 2;
  }
  return i + scalar::find_line_end16(p + 2 * i, n - i);
}

Utf8Classes classify_utf8(const unsigned char* p, std::size_t n) {
  Utf8Classes c;
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_c0 = _mm_set1_epi8(-64);
  const __m128i above_ef = _mm_set1_epi8(-17);
  while (n - i >= 16) {
    // Byte counters take at most 255 blocks before they are summed.
    __m128i cont = zero, lead = zero, lead4 = zero, nuls = zero;
    for (int blocks = 0; blocks < 255 && n - i >= 16; ++blocks, i += 16) {
      const __m128i v = load(p + i);
      const __m128i high = _mm_cmplt_epi8(v, zero);
      // Signed compares split the bytes. Below -64 means 0x80 to 0xBF, the continuation bytes. A
      // high byte that is not a continuation is 0xC0 to 0xFF, and greater than -17 among high
      // bytes means 0xF0 to 0xFF.
      const __m128i is_cont = _mm_cmplt_epi8(v, below_c0);
      cont = _mm_sub_epi8(cont, is_cont);
      lead = _mm_sub_epi8(lead, _mm_andnot_si128(is_cont, high));
      lead4 = _mm_sub_epi8(lead4, _mm_and_si128(_mm_cmpgt_epi8(v, above_ef), high));
      nuls = _mm_sub_epi8(nuls, _mm_cmpeq_epi8(v, zero));
    }
    c.continuation += sum_bytes(cont);
    c.lead += sum_bytes(lead);
    c.lead4 += sum_bytes(lead4);
    c.nuls += sum_bytes(nuls);
  }
  c += scalar::classify_utf8(p + i, n - i);
  return c;
}

Utf16Classes classify_utf16(const char16_t* p, std::size_t n) {
  Utf16Classes c;
  std::size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i mask_80 = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i mask_800 = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i kana_first = _mm_set1_epi16(static_cast<short>(0xFF61));
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i kana_limit = _mm_set1_epi16(static_cast<short>(0x803F));  // 0x3F, sign flipped
  while (n - i >= 8) {
    // 16-bit counters take at most 32767 blocks before they are summed.
    __m128i a = zero, b = zero, s = zero, k = zero;
    // Per-lane counts are capped at 32767 so that sum_words' signed multiply-add sees only
    // positive values.
    for (int blocks = 0; blocks < 32767 && n - i >= 8; ++blocks, i += 8) {
      const __m128i v = load(p + i);
      a = _mm_sub_epi16(a, _mm_cmpeq_epi16(_mm_and_si128(v, mask_80), zero));
      const __m128i top = _mm_and_si128(v, mask_800);
      b = _mm_sub_epi16(b, _mm_cmpeq_epi16(top, zero));
      s = _mm_sub_epi16(s, _mm_cmpeq_epi16(top, surrogate));
      // Subtracting 0xFF61 and flipping the sign bit turns the signed compare into an unsigned
      // one, so the test passes for units 0xFF61 to 0xFF9F. For example, 0xFF9F gives 0x3E, which
      // counts, while 0xFFA0 gives 0x3F, which does not.
      const __m128i offset = _mm_xor_si128(_mm_sub_epi16(v, kana_first), sign);
      k = _mm_sub_epi16(k, _mm_cmplt_epi16(offset, kana_limit));
    }
    c.below_80 += sum_words(a);
    c.below_800 += sum_words(b);
    c.surrogates += sum_words(s);
    c.half_width_kana += sum_words(k);
  }
  c += scalar::classify_utf16(p + i, n - i);
  return c;
}

}  // namespace nokra::platform::sse2
