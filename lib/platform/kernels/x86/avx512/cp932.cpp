// AVX-512 CP932 to UTF-16: where each character of a 64-byte window starts is
// found with mask arithmetic, then ASCII, half-width katakana and the pairs
// (one gather from the pair table) convert sixteen at a time.
#include <immintrin.h>

#include "platform/cp932_table.h"
#include "platform/kernels/scalar/steps.h"
#include "platform/kernels/x86/avx512/forms.h"
#include "platform/kernels/x86/avx512/window.h"

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

using detail::kCp932Pair;
using detail::kCp932RowSize;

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

// Up to sixteen characters from the start of the 64-byte window: the units at
// out (nothing past them) and the bytes taken.
inline KernelRun decode_window(__m512i v, char16_t* out) {
  const Lanes lanes = spread(v, ~trail_bytes(lead_bytes(v)));
  const __m512i length = lanes.length;
  const __m512i b0 = _mm512_and_si512(lanes.chars, set32(0xFF));
  const __m512i b1 = _mm512_and_si512(_mm512_srli_epi32(lanes.chars, 8), set32(0xFF));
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
  const __m512i units =
      _mm512_mask_mov_epi32(_mm512_mask_add_epi32(b0, kana, b0, set32(0xFEC0)), pair, pair_unit);
  return store_units(lanes, static_cast<unsigned>(ascii | kana | pair), units, out);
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
