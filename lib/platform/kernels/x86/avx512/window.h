// What the AVX-512 window decoders share: the characters of a 64-byte window
// spread one to a 32-bit lane, and the units of the good ones stored.
#pragma once

#include <immintrin.h>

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

inline __m512i set32(unsigned v) { return _mm512_set1_epi32(static_cast<int>(v)); }

// Index of the k-th set bit of `mask` (k from 0), or 64 when it has fewer.
inline unsigned nth_bit(unsigned long long mask, unsigned k) {
  const unsigned long long bit = _pdep_u64(1ull << k, mask);
  return bit != 0 ? static_cast<unsigned>(_tzcnt_u64(bit)) : 64;
}

// The first sixteen characters of a window whose character starts are the set
// bits of `starts` (bit 0 among them).
struct Lanes {
  unsigned long long starts;
  __m512i chars;   // each lane's four bytes from its start (wrapping past the window)
  __m512i length;  // bytes to the next start
  unsigned whole;  // the lanes whose next start is known
  unsigned full;   // the bytes of all sixteen characters
};

inline Lanes spread(__m512i v, unsigned long long starts) {
  const __m512i iota = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
      40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
      17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Where each character starts, and where the next one does: zero-masking
  // compresses (merging ones are slow on some processors), so the lanes past
  // the last start are zero and the window's last character is left to the
  // next window.
  const __m512i first = _mm512_maskz_compress_epi8(starts, iota);
  const __m512i next = _mm512_maskz_compress_epi8(starts & (starts - 1), iota);
  const __m512i at = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(first));
  const __m512i spread_at =
      _mm512_shuffle_epi8(at, _mm512_set4_epi32(0x0C0C0C0C, 0x08080808, 0x04040404, 0x00000000));
  Lanes lanes;
  lanes.starts = starts;
  lanes.chars = _mm512_permutexvar_epi8(_mm512_add_epi32(spread_at, set32(0x03020100)), v);
  lanes.length = _mm512_sub_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(next)), at);
  lanes.whole = _bzhi_u32(0xFFFF, static_cast<unsigned>(_mm_popcnt_u64(starts)) - 1);
  lanes.full = nth_bit(starts, 16);
  return lanes;
}

// Stores the units of the lanes before the first one not in `good` (nothing
// past them): the bytes and units taken.
inline KernelRun store_units(const Lanes& lanes, unsigned good, __m512i units, char16_t* out) {
  good &= lanes.whole;
  if (good == 0xFFFF) {
    // The common case, on a short chain from the load: the next window's start
    // depends only on where the characters start, not on their checks.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvtepi32_epi16(units));
    return {static_cast<std::size_t>(lanes.full), 16};
  }
  const unsigned k = static_cast<unsigned>(_tzcnt_u32(~good));
  if (k == 0) return {};
  _mm256_mask_storeu_epi16(out, static_cast<__mmask16>(_bzhi_u32(0xFFFF, k)),
                           _mm512_cvtepi32_epi16(units));
  return {nth_bit(lanes.starts, k), k};
}

}  // namespace
}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
