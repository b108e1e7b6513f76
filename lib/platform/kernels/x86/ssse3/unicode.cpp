// SSSE3 UTF-16 to UTF-8: as SSE2, but the three-byte lanes are squeezed
// together with one shuffle.
#include <tmmintrin.h>

#include "platform/kernels/scalar/steps.h"
#include "platform/kernels/x86/ssse3/forms.h"

NOKRA_TARGET_REGION("ssse3")

namespace nokra::platform::ssse3 {
namespace {

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The UTF-8 bytes of units U+0800-U+FFFF, one unit in each 32-bit lane: lead,
// middle and last byte, then 0.
inline __m128i three_bytes(__m128i x) {
  const __m128i lead = _mm_srli_epi32(x, 12);
  const __m128i middle = _mm_and_si128(_mm_slli_epi32(x, 2), _mm_set1_epi32(0x3F00));
  const __m128i last = _mm_and_si128(_mm_slli_epi32(x, 16), _mm_set1_epi32(0x3F0000));
  return _mm_or_si128(_mm_or_si128(lead, middle), _mm_or_si128(last, _mm_set1_epi32(0x8080E0)));
}

inline bool all_ascii16(const char16_t* p) {
  const __m128i both = _mm_or_si128(load(p), load(p + 8));
  return _mm_movemask_epi8(
             _mm_cmpeq_epi16(_mm_and_si128(both, _mm_set1_epi16(static_cast<short>(0xFF80))),
                             _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i zero = _mm_setzero_si128();
  int one_by_one = 0;
  while (i < n) {
    if (one_by_one > 0) {
      --one_by_one;
    } else if (n - i >= 16 && all_ascii16(p + i)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                       _mm_packus_epi16(load(p + i), load(p + i + 8)));
      i += 16;
      o += 16;
      continue;
    } else if (n - i >= 12) {
      // Four bytes past the block: four units after it give at least that.
      const __m128i v = load(p + i);
      const __m128i top = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
      const __m128i bad =
          _mm_or_si128(_mm_cmpeq_epi16(top, zero),
                       _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
      if (_mm_movemask_epi8(bad) == 0) {
        const __m128i lo = three_bytes(_mm_unpacklo_epi16(v, zero));
        const __m128i hi = three_bytes(_mm_unpackhi_epi16(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(lo, squeeze));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 12), _mm_shuffle_epi8(hi, squeeze));
        i += 8;
        o += 24;
        continue;
      }
      one_by_one = 8;
    }
    if (!steps::take_utf16_unit(p, i, out, o)) break;
  }
  return {i, o};
}

}  // namespace nokra::platform::ssse3

NOKRA_TARGET_REGION_END
