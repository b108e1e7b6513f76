// AVX2 UTF-8 <-> UTF-16: 32 ASCII characters or 16 kana and kanji (three UTF-8
// bytes each) a block, other characters one at a time.
#include <immintrin.h>

#include "platform/kernels/scalar/steps.h"
#include "platform/kernels/x86/avx2/forms.h"

NOKRA_TARGET_REGION("avx2,bmi,bmi2,popcnt")

namespace nokra::platform::avx2 {
namespace {

inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m256i set32(unsigned v) { return _mm256_set1_epi32(static_cast<int>(v)); }

// Eight characters of three bytes at p (24 bytes; reads 28), one per 32-bit
// lane: their values, and whether all are well-formed U+0800-U+FFFF other than
// surrogates.
inline __m256i eight_three_byte(const unsigned char* p, bool& good) {
  // The low lane holds p[0..15] and the high lane p[12..27]; the shuffle uses bytes 0-11 of each,
  // so the lanes hold p[0..11] and p[12..23].
  const __m256i raw = _mm256_set_m128i(load128(p + 12), load128(p));
  const __m256i spread = _mm256_shuffle_epi8(
      raw, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                            5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
  // Each lane must read 1110xxxx 10xxxxxx 10xxxxxx, with its fourth byte already zero.
  const __m256i shaped =
      _mm256_cmpeq_epi32(_mm256_and_si256(spread, set32(0x00C0C0F0)), set32(0x008080E0));
  // Lead bits 0-3 go to bits 12-15, middle bits 8-13 move to bits 6-11, and last bits 16-21 go to
  // bits 0-5: E3 81 82 gives 0x3042.
  const __m256i value = _mm256_or_si256(
      _mm256_slli_epi32(_mm256_and_si256(spread, set32(0x0F)), 12),
      _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(spread, set32(0x3F00)), 2),
                      _mm256_and_si256(_mm256_srli_epi32(spread, 16), set32(0x3F))));
  // Below 0x800 is overlong, and D800-DFFF is a surrogate.
  const __m256i bad =
      _mm256_or_si256(_mm256_cmpgt_epi32(set32(0x800), value),
                      _mm256_cmpeq_epi32(_mm256_and_si256(value, set32(0xF800)), set32(0xD800)));
  good = _mm256_movemask_epi8(_mm256_andnot_si256(bad, shaped)) == -1;
  return value;
}

// The UTF-8 bytes of units U+0800-U+FFFF, one unit in each 32-bit lane: lead,
// middle and last byte, then 0.
inline __m256i three_bytes(__m256i x) {
  const __m256i lead = _mm256_srli_epi32(x, 12);
  const __m256i middle = _mm256_and_si256(_mm256_slli_epi32(x, 2), set32(0x3F00));
  const __m256i last = _mm256_and_si256(_mm256_slli_epi32(x, 16), set32(0x3F0000));
  // 0x3042: x<<2 masked gives 0x0100, x<<16 masked gives 0x020000, and with 0x03 and the markers
  // the lane is 0x8281E3, the bytes E3 81 82.
  return _mm256_or_si256(_mm256_or_si256(lead, middle), _mm256_or_si256(last, set32(0x8080E0)));
}

}  // namespace

KernelRun utf8_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  // After a block that fails, the next characters go one at a time.
  int one_by_one = 0;
  while (i < n) {
    if (one_by_one > 0) {
      --one_by_one;
    } else if (n - i >= 32) {
      const __m256i v = load(p + i);
      // All 32 bytes are ASCII, so each half is zero-extended to 16 units.
      if (_mm256_movemask_epi8(v) == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o),
                            _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        i += 32;
        o += 32;
        continue;
      }
      // The second group reads 28 bytes from i + 24, so 52 bytes must remain.
      if (n - i >= 52) {
        bool first = false;
        bool second = false;
        const __m256i a = eight_three_byte(p + i, first);
        const __m256i b = eight_three_byte(p + i + 24, second);
        if (first && second) {
          // packus interleaves per 128-bit lane as a0-3, b0-3, a4-7, b4-7; permute 0xD8 reorders
          // this to a0-7, b0-7. No value exceeds 0xFFFF, so nothing saturates.
          const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), packed);
          i += 48;
          o += 16;
          continue;
        }
        if (first) {  // the first eight alone
          // 0x08 brings quarters 0 and 2, a0-3 and a4-7, to the low half.
          const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, a), 0x08);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm256_castsi256_si128(packed));
          i += 24;
          o += 8;
          continue;
        }
      }
      one_by_one = 8;
    }
    // A failing character ends the run; {i, o} reports what was taken.
    if (!steps::take_utf8_char(p, n, i, out, o)) break;
  }
  return {i, o};
}

KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  // Each 32-bit lane from three_bytes ends in a zero byte; this drops them, leaving 12 bytes per
  // 128-bit lane.
  const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i zero = _mm256_setzero_si256();
  int one_by_one = 0;
  while (i < n) {
    if (one_by_one > 0) {
      --one_by_one;
    } else if (n - i >= 32) {
      const __m256i a = load(p + i);
      const __m256i b = load(p + i + 16);
      const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
      // All 32 units are below 0x80, so packus keeps each unchanged, and the permute restores
      // order.
      if (_mm256_testz_si256(_mm256_or_si256(a, b), high)) {
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), bytes);
        i += 32;
        o += 32;
        continue;
      }
      // Four bytes past the block: the units after it give at least that.
      const __m256i top = _mm256_and_si256(a, _mm256_set1_epi16(static_cast<short>(0xF800)));
      // Only the 16 units of a are checked: a top of zero means below 0x800, and 0xD800 means a
      // surrogate.
      const __m256i bad =
          _mm256_or_si256(_mm256_cmpeq_epi16(top, zero),
                          _mm256_cmpeq_epi16(top, _mm256_set1_epi16(static_cast<short>(0xD800))));
      if (_mm256_testz_si256(bad, bad)) {
        // unpacklo takes units 0-3 and 8-11 and unpackhi 4-7 and 12-15, so the stores at 0, 12, 24
        // and 36 lay out units 0-15 in order. Each 16-byte store's last four bytes are overwritten
        // by the next.
        const __m256i lo =
            _mm256_shuffle_epi8(three_bytes(_mm256_unpacklo_epi16(a, zero)), squeeze);
        const __m256i hi =
            _mm256_shuffle_epi8(three_bytes(_mm256_unpackhi_epi16(a, zero)), squeeze);
        unsigned char* q = out + o;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 12), _mm256_castsi256_si128(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 24), _mm256_extracti128_si256(lo, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 36), _mm256_extracti128_si256(hi, 1));
        i += 16;
        o += 48;
        continue;
      }
      // The low 16 mask bits are units 0-7, the low lane.
      if ((_mm256_movemask_epi8(bad) & 0xFFFF) == 0) {  // the first eight alone
        const __m256i lo =
            _mm256_shuffle_epi8(three_bytes(_mm256_unpacklo_epi16(a, zero)), squeeze);
        const __m256i hi =
            _mm256_shuffle_epi8(three_bytes(_mm256_unpackhi_epi16(a, zero)), squeeze);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm256_castsi256_si128(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 12), _mm256_castsi256_si128(hi));
        // The store at o + 12 also writes four bytes past the 24.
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

}  // namespace nokra::platform::avx2

NOKRA_TARGET_REGION_END
