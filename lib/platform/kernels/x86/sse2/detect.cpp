// SSE2 forms of the encoding detector's scans: sixteen bytes a compare.
#include <emmintrin.h>

#include "platform/kernels/detect_forms.h"

namespace nokra::platform::sse2 {
namespace {

// Counts the bytes before the first one that is neither 0x20-0x7E nor 0x09-0x0D. Whole 16-byte
// blocks are checked here, and the last 0-15 bytes go to the scalar scan, whose count is added to
// i.
std::size_t plain_prefix_sse2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed compares: bytes from 0x80 up are negative and fail both ranges.
    const __m128i text = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    // 0x09-0x0D covers tab, line feed, vertical tab, form feed and carriage return.
    const __m128i space = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(text, space)));
    // ~mask has every bit above 15 set, so it is never zero and ctz gives the first failing byte:
    // a mask of 0xFFF7 gives 3.
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
  return i + scalar::detect_plain_prefix(p + i, n - i);
}

// Sets one bit a byte for 0x00-0x08, 0x0E-0x19, 0x1C-0x1F and 0x7F. The compare above -1 keeps out
// bytes from 0x80 up, which are negative when signed.
unsigned control_mask_sse2(__m128i v) {
  const __m128i low =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-1)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x09)));
  const __m128i mid =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x0D)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x1A)));
  const __m128i high =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1B)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, mid), _mm_or_si128(high, del))));
}

// cr_before records whether the previous block ended in CR, so cr << 1 | cr_before marks the byte
// after each CR, and a CR LF split across two blocks is still counted once.
void count_bytes_sse2(const unsigned char* p, std::size_t n, DetectByteCounts* out) {
  std::size_t i = 0;
  unsigned cr_before = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto lf =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A))));
    const auto cr =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D))));
    const auto nul =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    out->lf += static_cast<unsigned>(__builtin_popcount(lf));
    out->cr += static_cast<unsigned>(__builtin_popcount(cr));
    out->crlf += static_cast<unsigned>(__builtin_popcount(((cr << 1) | cr_before) & lf));
    out->controls += static_cast<unsigned>(__builtin_popcount(control_mask_sse2(v)));
    out->nuls += static_cast<unsigned>(__builtin_popcount(nul));
    cr_before = cr >> 15;
  }
  // The tail bytes and the carried CR go to the scalar count.
  scalar::detect_count_from(p, i, n, cr_before != 0, out);
}

}  // namespace

const DetectKernels* detect_table() {
  // Only the two scans above have SSE2 forms and the rest are the scalar ones; utf8_lines joins
  // the scalar UTF-8 blocks with the SSE2 byte count.
  static const DetectKernels forms = {
      .plain_prefix = plain_prefix_sse2,
      .count_bytes = count_bytes_sse2,
      .sjis_blocks = scalar::sjis_blocks,
      .euc_blocks = scalar::euc_blocks,
      .utf8_blocks = scalar::utf8_blocks,
      .utf8_lines = utf8_lines_of<scalar::utf8_blocks, count_bytes_sse2>,
      .utf16_plain = scalar::utf16_plain,
  };
  return &forms;
}

}  // namespace nokra::platform::sse2
