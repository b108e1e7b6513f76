// AVX-512 forms of the encoding detector's scans: the UTF-8 blocks, the last
// reading of most text, and the byte counts, 64 bytes a vector with compares
// into masks; the other scans are the AVX2 ones.
#include <immintrin.h>

#include "platform/kernels/detect_forms.h"

// GCC 12 takes the undefined vectors inside its AVX-512 intrinsics for
// uninitialized values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

NOKRA_TARGET_REGION("avx512f,avx512bw,avx2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

std::uint64_t popcount64(std::uint64_t m) {
  return static_cast<std::uint64_t>(__builtin_popcountll(m));
}

// Bytes from lo to hi, unsigned, as a mask.
__mmask64 in_range_avx512(__m512i v, int lo, int hi) {
  const __m512i d = _mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(lo)));
  return _mm512_cmple_epu8_mask(d, _mm512_set1_epi8(static_cast<char>(hi - lo)));
}

// As utf8_blocks_avx2, one 64-byte vector a block; a block of ASCII after
// whole characters takes one compare.
std::size_t utf8_blocks_avx512(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  std::uint64_t prev_lead = 0;
  std::uint64_t wide = 0;
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m512i v = _mm512_loadu_si512(p + b);
    const std::uint64_t high = _mm512_movepi8_mask(v);
    if ((high | prev_lead >> 62) == 0) continue;
    // Signed compares, one or two a class: 0x80-0xBF are -128..-65, 0xE1-0xEF
    // -31..-17.
    const std::uint64_t cont = _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(-64));
    const __mmask64 e1_ef = _mm512_mask_cmplt_epi8_mask(
        _mm512_cmpgt_epi8_mask(v, _mm512_set1_epi8(-32)), v, _mm512_set1_epi8(-16));
    const std::uint64_t lead =
        _mm512_mask_cmpneq_epi8_mask(e1_ef, v, _mm512_set1_epi8(static_cast<char>(0xED)));
    const std::uint64_t second = lead << 1 | prev_lead >> 63;
    const std::uint64_t third = lead << 2 | prev_lead >> 62;
    if (((cont ^ (second | third)) | (high & ~cont & ~lead)) != 0) break;
    wide += popcount64(third);
    prev_lead = lead;
  }
  out->wide += wide;
  return b - (prev_lead >> 63 != 0 ? 1 : (prev_lead >> 62 & 1) != 0 ? 2 : 0);
}

// As count_bytes_avx2, 64 bytes at a time; a block whose only byte below 0x20
// or 0x7F is LF takes three compares.
void count_bytes_avx512(const unsigned char* p, std::size_t n, DetectByteCounts* out) {
  std::size_t i = 0;
  std::uint64_t cr_before = 0;
  std::uint64_t lfs = 0, crs = 0, crlfs = 0, controls = 0, nuls = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const std::uint64_t low = _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20)) |
                              _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x7F));
    const std::uint64_t lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0A));
    lfs += popcount64(lf);
    crlfs += cr_before & lf;
    if ((low & ~lf) == 0) {  // text lines: LF only
      cr_before = 0;
      continue;
    }
    const std::uint64_t cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0D));
    // Layout bytes: TAB to CR, 0x1A and ESC.
    const std::uint64_t layout = in_range_avx512(v, 0x09, 0x0D) | in_range_avx512(v, 0x1A, 0x1B);
    crs += popcount64(cr);
    crlfs += popcount64(cr << 1 & lf);
    controls += popcount64(low & ~layout);
    nuls += popcount64(_mm512_test_epi8_mask(v, v) ^ ~std::uint64_t{0});
    cr_before = cr >> 63;
  }
  out->lf += lfs;
  out->cr += crs;
  out->crlf += crlfs;
  out->controls += controls;
  out->nuls += nuls;
  scalar::detect_count_from(p, i, n, cr_before != 0, out);
}

}  // namespace

}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END

namespace nokra::platform::avx512 {

const DetectKernels* detect_table() {
  static const DetectKernels forms = [] {
    DetectKernels k = *avx2::detect_table();
    k.count_bytes = count_bytes_avx512;
    k.utf8_blocks = utf8_blocks_avx512;
    return k;
  }();
  return &forms;
}

}  // namespace nokra::platform::avx512
