// AVX-512 CP932 to UTF-16: where each character of a 64-byte window starts is
// found with mask arithmetic, then ASCII, half-width katakana and the pairs
// (one gather from the pair table) convert sixteen at a time.
#include <immintrin.h>

#include "platform/cp932_table.h"
#include "platform/kernels/scalar/steps.h"
#include "platform/kernels/x86/avx512/forms.h"

// GCC 12 takes the undefined vectors inside its AVX-512 intrinsics for
// uninitialized values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

using detail::kCp932Pair;
using detail::kCp932RowSize;

inline __m512i set32(unsigned v) { return _mm512_set1_epi32(static_cast<int>(v)); }

inline __m512i set8(unsigned v) { return _mm512_set1_epi8(static_cast<char>(v)); }

// Lead bytes: 81-9F and E0-FC.
inline unsigned long long lead_bytes(__m512i v) {
  return (_mm512_cmpge_epu8_mask(v, set8(0x81)) & _mm512_cmple_epu8_mask(v, set8(0x9F))) |
         (_mm512_cmpge_epu8_mask(v, set8(0xE0)) & _mm512_cmple_epu8_mask(v, set8(0xFC)));
}

// The bytes that are the second byte of a pair when the window starts on a
// character: a lead byte takes the byte after it, whatever that is, so in a
// run of lead bytes every other one is a trail byte, counted from the run's
// first byte; the byte after a run is a trail byte when the run is odd.
inline unsigned long long trail_bytes(unsigned long long lead) {
  constexpr unsigned long long kEven = 0x5555555555555555ull;
  const unsigned long long follows = lead << 1;
  const unsigned long long odd_starts = lead & ~kEven & ~follows;
  unsigned long long even_series;
  __builtin_add_overflow(odd_starts, lead, &even_series);
  return (kEven ^ (even_series << 1)) & follows;
}

inline unsigned nth_bit(unsigned long long mask, unsigned k) {
  const unsigned long long bit = _pdep_u64(1ull << k, mask);
  return bit != 0 ? static_cast<unsigned>(_tzcnt_u64(bit)) : 64;
}

// Up to sixteen characters from the start of the 64-byte window: the units at
// out (nothing past them) and the bytes taken.
inline KernelRun decode_window(__m512i v, char16_t* out) {
  const unsigned long long starts = ~trail_bytes(lead_bytes(v));
  const __m512i iota = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // (Zero-masking compresses: merging ones are slow on some processors. The
  // lanes past the last start are zero, so the last character of the window
  // is left to the next one.)
  const __m512i first = _mm512_maskz_compress_epi8(starts, iota);
  const __m512i next = _mm512_maskz_compress_epi8(starts & (starts - 1), iota);
  const unsigned full = nth_bit(starts, 16);
  const unsigned whole = _bzhi_u32(0xFFFF, static_cast<unsigned>(_mm_popcnt_u64(starts)) - 1);
  const __m512i at = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(first));
  const __m512i length = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(next)), at);
  const __m512i spread =
      _mm512_shuffle_epi8(at, _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000));
  const __m512i chars = _mm512_permutexvar_epi8(_mm512_add_epi32(spread, set32(0x03020100)), v);
  const __m512i b0 = _mm512_and_si512(chars, set32(0xFF));
  const __m512i b1 = _mm512_and_si512(_mm512_srli_epi32(chars, 8), set32(0xFF));
  const __mmask16 single = _mm512_cmpeq_epi32_mask(length, set32(1));
  const __mmask16 ascii = single & _mm512_cmplt_epu32_mask(b0, set32(0x80));
  const __mmask16 kana =
      single & _mm512_cmpge_epu32_mask(b0, set32(0xA1)) & _mm512_cmple_epu32_mask(b0, set32(0xDF));
  // A pair: its row (lead 81-9F, then E0-FC) and its slot (trail 40-7E, then
  // 80-FC), as the pair table lays them out.
  const __mmask16 high_lead = _mm512_cmpge_epu32_mask(b0, set32(0xE0));
  const __mmask16 high_trail = _mm512_cmpge_epu32_mask(b1, set32(0x80));
  const __mmask16 trail_ok =
      (_mm512_cmpge_epu32_mask(b1, set32(0x40)) & _mm512_cmple_epu32_mask(b1, set32(0x7E))) |
      (high_trail & _mm512_cmple_epu32_mask(b1, set32(0xFC)));
  const __mmask16 maybe_pair = _mm512_cmpeq_epi32_mask(length, set32(2)) & trail_ok;
  const __m512i row = _mm512_mask_sub_epi32(_mm512_sub_epi32(b0, set32(0x81)), high_lead,
                                            _mm512_sub_epi32(b0, set32(0x81)), set32(0x40));
  const __m512i slot = _mm512_mask_sub_epi32(_mm512_sub_epi32(b1, set32(0x40)), high_trail,
                                             _mm512_sub_epi32(b1, set32(0x40)), set32(1));
  const __m512i index =
      _mm512_add_epi32(_mm512_mullo_epi32(row, set32(static_cast<unsigned>(kCp932RowSize))), slot);
  const __m512i pair_unit = _mm512_and_si512(
      _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), maybe_pair, index, kCp932Pair, 2),
      set32(0xFFFF));
  const __mmask16 pair = maybe_pair & _mm512_test_epi32_mask(pair_unit, pair_unit);
  const unsigned good = static_cast<unsigned>(ascii | kana | pair) & whole;
  const __m512i units =
      _mm512_mask_mov_epi32(_mm512_mask_add_epi32(b0, kana, b0, set32(0xFEC0)), pair, pair_unit);
  if (good == 0xFFFF) {
    // The common case, on a short chain from the load: the next window's start
    // depends only on where the characters start, not on their checks.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi32_epi16(units));
    return {static_cast<std::size_t>(full), 16};
  }
  const unsigned k = static_cast<unsigned>(_tzcnt_u32(~good));  // whole characters from the start
  if (k == 0) return {};
  _mm256_mask_storeu_epi16(out, static_cast<__mmask16>(_bzhi_u32(0xFFFF, k)),
                           _mm512_cvtepi32_epi16(units));
  return {nth_bit(starts, k), k};
}

}  // namespace

KernelRun cp932_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (n - i >= 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const unsigned long long high = _mm512_movepi8_mask(v);
    if (high == 0) {
      _mm512_storeu_si512(out + o, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)));
      _mm512_storeu_si512(out + o + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1)));
      i += 64;
      o += 64;
      continue;
    }
    if (_tzcnt_u64(high) >= 32) {
      _mm512_storeu_si512(out + o, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)));
      i += 32;
      o += 32;
      continue;
    }
    if (_tzcnt_u64(high) >= 16) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o),
                          _mm256_cvtepu8_epi16(_mm512_castsi512_si128(v)));
      i += 16;
      o += 16;
      continue;
    }
    const KernelRun r = decode_window(v, out + o);
    if (r.in == 0) return {i, o};
    i += r.in;
    o += r.out;
  }
  // The tail, one character at a time.
  while (i < n) {
    const char16_t pair =
        n - i >= 2 ? kCp932Pair[detail::kCp932LeadBase[p[i]] + detail::kCp932TrailSlot[p[i + 1]]]
                   : 0;
    char16_t unit;
    const std::size_t taken = steps::cp932_char(p + i, n - i, pair, unit);
    if (taken == 0) break;
    out[o++] = unit;
    i += taken;
  }
  return {i, o};
}

}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
