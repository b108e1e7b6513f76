// SSE2 count of the CP932 parse: the byte classes of four 16-byte quarters
// joined to 64-bit masks.
#include <emmintrin.h>

#include <cstring>

#include "platform/kernels/scalar/cp932_steps.h"
#include "platform/kernels/x86/sse2/forms.h"

namespace nokra::platform::sse2 {
namespace {

inline __m128i set8(unsigned v) { return _mm_set1_epi8(static_cast<char>(v)); }

// Bytes in [low, low + count), as 0xFF.
inline __m128i bytes_in(__m128i v, unsigned low, unsigned count) {
  const __m128i x = _mm_sub_epi8(v, set8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(x, set8(count - 1)), x);
}

// Bit i: byte i of the four quarters is one of a class (`test` on each).
template <class Test>
inline std::uint64_t classes(const __m128i (&q)[4], Test test) {
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(test(q[k]))))
            << (16 * k);
  }
  return mask;
}

inline __m128i lead_bytes(__m128i v) {
  return _mm_or_si128(bytes_in(v, 0x81, 0x1F), bytes_in(v, 0xE0, 0x1D));
}
inline __m128i trail_bytes(__m128i v) {
  return _mm_andnot_si128(_mm_cmpeq_epi8(v, set8(0x7F)), bytes_in(v, 0x40, 0xBD));
}
inline __m128i ascii_bytes(__m128i v) { return _mm_cmpgt_epi8(v, set8(0xFF)); }
inline __m128i kana_bytes(__m128i v) { return bytes_in(v, 0xA1, 0x3F); }
inline __m128i zero_bytes(__m128i v) { return _mm_cmpeq_epi8(v, _mm_setzero_si128()); }

}  // namespace

namespace {

steps::ByteClasses classify(const unsigned char* p, std::size_t len) {
  unsigned char copy[64] = {};
  if (len < 64) {
    std::memcpy(copy, p, len);
    p = copy;
  }
  __m128i q[4];
  for (int k = 0; k < 4; ++k) q[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  return {classes(q, ascii_bytes), classes(q, kana_bytes), classes(q, lead_bytes),
          classes(q, trail_bytes), classes(q, zero_bytes)};
}

}  // namespace

Cp932Counts count_cp932(const unsigned char* p, std::size_t n) {
  return steps::count_by_blocks(p, n, classify);
}

}  // namespace nokra::platform::sse2
