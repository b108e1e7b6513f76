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

// The check of utf8_blocks, a 64-byte block at a time: whether the block is
// made of ASCII and whole three-byte characters led by 0xE1-0xEC or 0xEE-0xEF
// (one ending in the next block allowed), and the characters ending in it. A
// block of ASCII after whole characters takes one compare.
struct Utf8Check {
  // Signed bytes: 0x80-0xBF are -128..-65, 0xE1-0xEF -31..-17.
  Utf8Check()
      : below_c0(_mm512_set1_epi8(-64)),
        above_df(_mm512_set1_epi8(-32)),
        below_f0(_mm512_set1_epi8(-16)),
        ed(_mm512_set1_epi8(static_cast<char>(0xED))) {}
  const __m512i below_c0, above_df, below_f0, ed;
  std::uint64_t prev_lead = 0;  // the lead bytes of the block before
  std::uint64_t wide = 0;

  bool Take(__m512i v) {
    const std::uint64_t high = _mm512_movepi8_mask(v);
    if ((high | prev_lead >> 62) == 0) return true;
    const std::uint64_t cont = _mm512_cmplt_epi8_mask(v, below_c0);
    const __mmask64 e1_ef =
        _mm512_mask_cmplt_epi8_mask(_mm512_cmpgt_epi8_mask(v, above_df), v, below_f0);
    const std::uint64_t lead = _mm512_mask_cmpneq_epi8_mask(e1_ef, v, ed);
    const std::uint64_t second = lead << 1 | prev_lead >> 63;
    const std::uint64_t third = lead << 2 | prev_lead >> 62;
    if (((cont ^ (second | third)) | (high & ~cont & ~lead)) != 0) return false;
    wide += popcount64(third);
    prev_lead = lead;
    return true;
  }

  // Where the blocks taken, ending at b, end less the bytes of a character the
  // last one cut.
  std::size_t Taken(std::size_t b) const {
    return b - (prev_lead >> 63 != 0 ? 1 : (prev_lead >> 62 & 1) != 0 ? 2 : 0);
  }
};

// As utf8_blocks_avx2, one 64-byte vector a block.
std::size_t utf8_blocks_avx512(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  Utf8Check check;
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    if (!check.Take(_mm512_loadu_si512(p + b))) break;
  }
  out->wide += check.wide;
  return check.Taken(b);
}

// Adds the counts of count_bytes to *out, a 64-byte block at a time. A block
// whose only byte below 0x20 or 0x7F is LF, after one that did not end in CR,
// takes three compares and no more than LF's count in a register; the others
// add to *out directly, which keeps the registers the loops need few.
struct ByteTally {
  explicit ByteTally(DetectByteCounts* counts)
      : out(counts),
        space(_mm512_set1_epi8(0x20)),
        del(_mm512_set1_epi8(0x7F)),
        lf_byte(_mm512_set1_epi8(0x0A)) {}
  DetectByteCounts* const out;
  const __m512i space, del, lf_byte;
  std::uint64_t lf = 0;
  std::uint64_t cr_before = 0;  // the last block ended in CR

  void Add(__m512i v) {
    const std::uint64_t low = _mm512_cmplt_epu8_mask(v, space) | _mm512_cmpeq_epi8_mask(v, del);
    const std::uint64_t lfs = _mm512_cmpeq_epi8_mask(v, lf_byte);
    lf += popcount64(lfs);
    if (((low & ~lfs) | cr_before) == 0) return;  // text lines: LF only
    const std::uint64_t crs = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0D));
    // Layout bytes: TAB to CR, 0x1A and ESC.
    const std::uint64_t layout = in_range_avx512(v, 0x09, 0x0D) | in_range_avx512(v, 0x1A, 0x1B);
    out->cr += popcount64(crs);
    out->crlf += popcount64((crs << 1 | cr_before) & lfs);
    out->controls += popcount64(low & ~layout);
    out->nuls += popcount64(_mm512_test_epi8_mask(v, v) ^ ~std::uint64_t{0});
    cr_before = crs >> 63;
  }

  // The LF count, once the blocks are done.
  void Finish() const { out->lf += lf; }
};

void count_bytes_avx512(const unsigned char* p, std::size_t n, DetectByteCounts* out) {
  ByteTally tally(out);
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) tally.Add(_mm512_loadu_si512(p + i));
  tally.Finish();
  scalar::detect_count_from(p, i, n, tally.cr_before != 0, out);
}

// utf8_blocks_avx512 and count_bytes_avx512 on one load of each block.
std::size_t utf8_lines_avx512(const unsigned char* p, std::size_t n, DetectTextCounts* text,
                              DetectByteCounts* bytes) {
  Utf8Check check;
  ByteTally tally(bytes);
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m512i v = _mm512_loadu_si512(p + b);
    if (!check.Take(v)) break;
    tally.Add(v);
  }
  text->wide += check.wide;
  tally.Finish();
  return check.Taken(b);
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
    k.utf8_lines = utf8_lines_avx512;
    return k;
  }();
  return &forms;
}

}  // namespace nokra::platform::avx512
