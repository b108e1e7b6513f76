// SSE2 UTF-8 <-> UTF-16: sixteen ASCII characters or eight kana and kanji
// (three UTF-8 bytes each) a block, other characters one at a time.
#include <emmintrin.h>

#include <cstring>

#include "platform/kernels/scalar/steps.h"
#include "platform/kernels/x86/sse2/forms.h"

namespace nokra::platform::sse2 {
namespace {

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

inline int load32(const unsigned char* p) {
  int v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Four characters of three bytes at p, one per 32-bit lane (the lane's fourth
// byte belongs to the next character).
inline __m128i four_chars(const unsigned char* p) {
  return _mm_set_epi32(load32(p + 9), load32(p + 6), load32(p + 3), load32(p));
}

inline __m128i three_byte_value(__m128i x) {
  const __m128i high = _mm_slli_epi32(_mm_and_si128(x, _mm_set1_epi32(0x0F)), 12);
  const __m128i middle = _mm_srli_epi32(_mm_and_si128(x, _mm_set1_epi32(0x3F00)), 2);
  const __m128i low = _mm_and_si128(_mm_srli_epi32(x, 16), _mm_set1_epi32(0x3F));
  return _mm_or_si128(high, _mm_or_si128(middle, low));
}

// Eight characters U+0800-U+FFFF (no surrogates) in the 24 bytes at p as eight
// units; false, with nothing written, when the bytes are anything else. Reads
// 25 bytes.
inline bool decode8_three_byte(const unsigned char* p, char16_t* units) {
  const __m128i a = four_chars(p);
  const __m128i b = four_chars(p + 12);
  // Lead byte 1110xxxx, two continuation bytes 10xxxxxx.
  const __m128i pattern_mask = _mm_set1_epi32(0x00C0C0F0);
  const __m128i pattern = _mm_set1_epi32(0x008080E0);
  const __m128i shaped = _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(a, pattern_mask), pattern),
                                       _mm_cmpeq_epi32(_mm_and_si128(b, pattern_mask), pattern));
  if (_mm_movemask_epi8(shaped) != 0xFFFF) return false;
  const __m128i va = three_byte_value(a);
  const __m128i vb = three_byte_value(b);
  // Overlong forms (below U+0800) and surrogates are ill-formed.
  const __m128i min = _mm_set1_epi32(0x800);
  const __m128i top = _mm_set1_epi32(0xF800);
  const __m128i surrogate = _mm_set1_epi32(0xD800);
  const __m128i bad =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(va, min), _mm_cmplt_epi32(vb, min)),
                   _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(va, top), surrogate),
                                _mm_cmpeq_epi32(_mm_and_si128(vb, top), surrogate)));
  if (_mm_movemask_epi8(bad) != 0) return false;
  // 32 to 16 bits: the signed pack saturates, so the values are moved into its
  // range and back.
  const __m128i bias = _mm_set1_epi32(0x8000);
  const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(va, bias), _mm_sub_epi32(vb, bias));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(units),
                   _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000))));
  return true;
}

// The UTF-8 bytes of units U+0800-U+FFFF, one unit in each 32-bit lane: lead,
// middle and last byte, then 0.
inline __m128i three_bytes(__m128i x) {
  const __m128i lead = _mm_srli_epi32(x, 12);
  const __m128i middle = _mm_and_si128(_mm_slli_epi32(x, 2), _mm_set1_epi32(0x3F00));
  const __m128i last = _mm_and_si128(_mm_slli_epi32(x, 16), _mm_set1_epi32(0x3F0000));
  return _mm_or_si128(_mm_or_si128(lead, middle), _mm_or_si128(last, _mm_set1_epi32(0x8080E0)));
}

inline std::uint64_t squeeze(__m128i x) {
  const auto q = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
  return (q & 0xFFFFFF) | (q >> 8 & 0xFFFFFF000000);
}

// Whether the eight units at p are all U+0800-U+FFFF and no surrogates.
inline bool three_byte_block(__m128i v) {
  const __m128i top = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
  const __m128i bad =
      _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                   _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
  return _mm_movemask_epi8(bad) == 0;
}

// Eight such units as 24 bytes at out. Writes 26 bytes.
inline void encode8_three_byte(__m128i v, unsigned char* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = three_bytes(_mm_unpacklo_epi16(v, zero));
  const __m128i hi = three_bytes(_mm_unpackhi_epi16(v, zero));
  const std::uint64_t parts[4] = {squeeze(lo), squeeze(_mm_unpackhi_epi64(lo, lo)), squeeze(hi),
                                  squeeze(_mm_unpackhi_epi64(hi, hi))};
  for (int i = 0; i < 4; ++i) std::memcpy(out + 6 * i, &parts[i], 8);
}

inline bool all_ascii16(const char16_t* p) {
  const __m128i both = _mm_or_si128(load(p), load(p + 8));
  return _mm_movemask_epi8(
             _mm_cmpeq_epi16(_mm_and_si128(both, _mm_set1_epi16(static_cast<short>(0xFF80))),
                             _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

KernelRun utf8_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  const __m128i zero = _mm_setzero_si128();
  // After a block that fails, the next characters go one at a time.
  int one_by_one = 0;
  while (i < n) {
    if (one_by_one > 0) {
      --one_by_one;
    } else if (n - i >= 16) {
      const __m128i v = load(p + i);
      if (_mm_movemask_epi8(v) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(v, zero));
        i += 16;
        o += 16;
        continue;
      }
      if (n - i >= 25 && decode8_three_byte(p + i, out + o)) {
        i += 24;
        o += 8;
        continue;
      }
      one_by_one = 8;
    }
    if (!steps::take_utf8_char(p, n, i, out, o)) break;
  }
  return {i, o};
}

KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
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
    } else if (n - i >= 10) {
      // Two bytes past the block: two units after it give at least that.
      const __m128i v = load(p + i);
      if (three_byte_block(v)) {
        encode8_three_byte(v, out + o);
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

}  // namespace nokra::platform::sse2
