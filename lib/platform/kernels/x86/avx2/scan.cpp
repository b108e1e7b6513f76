// AVX2 scans: 32 bytes or 16 units a compare.
#include <immintrin.h>

#include "platform/kernels/scalar/forms.h"
#include "platform/kernels/x86/avx2/forms.h"

NOKRA_TARGET_REGION("avx2,bmi,bmi2,popcnt")

namespace nokra::platform::avx2 {
namespace {

inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline unsigned mask_of(__m256i v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
inline std::size_t count(unsigned m) { return static_cast<std::size_t>(_mm_popcnt_u32(m)); }

}  // namespace

// ORing the compares into v sets a byte's sign bit when it is 0x80 or more or equals a stop, so
// one movemask finds either.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2) {
  std::size_t i = 0;
  const __m256i s1 = _mm256_set1_epi8(static_cast<char>(stop1));
  const __m256i s2 = _mm256_set1_epi8(static_cast<char>(stop2));
  // i never passes n, so n - i cannot wrap.
  for (; n - i >= 32; i += 32) {
    const __m256i v = load(p + i);
    const unsigned hit = mask_of(
        _mm256_or_si256(v, _mm256_or_si256(_mm256_cmpeq_epi8(v, s1), _mm256_cmpeq_epi8(v, s2))));
    if (hit != 0) return i + _tzcnt_u32(hit);
  }
  return i + scalar::ascii_prefix(p + i, n - i, stop1, stop2);
}

std::size_t ascii_prefix16(const char16_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m256i v = load(p + i);
    // A unit ANDed with 0xFF80 is zero only below 0x80; the first clear bit of high over two gives
    // the unit's index.
    const unsigned high = mask_of(
        _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80))),
                           _mm256_setzero_si256()));
    if (high != 0xFFFFFFFFu) return i + _tzcnt_u32(~high) / 2;
  }
  return i + scalar::ascii_prefix16(p + i, n - i);
}

void widen(const unsigned char* p, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Zero-extends 16 bytes to 16 units.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(v));
  }
  scalar::widen(p + i, n - i, out + i);
}

std::size_t find_nul16(const char16_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const unsigned hit = mask_of(_mm256_cmpeq_epi16(load(p + i), _mm256_setzero_si256()));
    if (hit != 0) return i + _tzcnt_u32(hit) / 2;
  }
  return i + scalar::find_nul16(p + i, n - i);
}

std::size_t find_line_end(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 32; i += 32) {
    const __m256i v = load(p + i);
    const unsigned hit = mask_of(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A)),
                                                 _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D))));
    if (hit != 0) return i + _tzcnt_u32(hit);
  }
  return i + scalar::find_line_end(p + i, n - i);
}

// p is bytes and n counts units, loaded from p + 2i and compared in the machine's own order.
std::size_t find_line_end16(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 16; i += 16) {
    const __m256i v = load(p + 2 * i);
    const unsigned hit = mask_of(_mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x0A)),
                                                 _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x0D))));
    if (hit != 0) return i + _tzcnt_u32(hit) / 2;
  }
  return i + scalar::find_line_end16(p + 2 * i, n - i);
}

Utf8Classes classify_utf8(const unsigned char* p, std::size_t n) {
  Utf8Classes c;
  std::size_t i = 0;
  const __m256i below_c0 = _mm256_set1_epi8(-64);
  const __m256i above_ef = _mm256_set1_epi8(-17);
  for (; n - i >= 32; i += 32) {
    const __m256i v = load(p + i);
    const unsigned high = mask_of(v);
    // -64 is 0xC0 signed, so bytes 0x80-0xBF, reading as -128 to -65, are continuations; the other
    // high bytes count as leads.
    const unsigned cont = mask_of(_mm256_cmpgt_epi8(below_c0, v)) & high;
    c.continuation += count(cont);
    c.lead += count(high & ~cont);
    // 0xF0-0xFF read as -16 to -1 and exceed -17; ASCII also exceeds it, so the mask is ANDed with
    // high.
    c.lead4 += count(mask_of(_mm256_cmpgt_epi8(v, above_ef)) & high);
    c.nuls += count(mask_of(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
  }
  c += scalar::classify_utf8(p + i, n - i);
  return c;
}

}  // namespace nokra::platform::avx2

NOKRA_TARGET_REGION_END
