// The SSE2 and AVX2 forms of the detector's byte counting. Full vectors only;
// the tails go to the portable forms, so nothing is read past the bytes.
#include "encoding/detector_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Every function below is compiled for AVX2 and every function above it not.
// Only builtins are called inside, never inline library code, so no AVX2 copy
// of shared inline code can reach callers on older processors.
#if defined(__clang__)
#define NOKRA_DETECT_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt\"))), apply_to = function)")
// Pops the attribute that NOKRA_DETECT_AVX2_BEGIN pushed, so functions after it are compiled for
// the baseline target again.
#define NOKRA_DETECT_AVX2_END _Pragma("clang attribute pop")
#else
// The GCC form saves the current options and adds AVX2 and POPCNT as targets for every function
// until the matching pop.
#define NOKRA_DETECT_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt\")")
#define NOKRA_DETECT_AVX2_END _Pragma("GCC pop_options")
#endif

namespace nokra::detail {
namespace {

// Scalar finish for the vector loops: it continues the plain-byte scan from index i, the first
// byte no full vector covered, up to n.
std::size_t plain_prefix_tail(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n && ((p[i] >= 0x20 && p[i] <= 0x7E) || (p[i] >= 0x09 && p[i] <= 0x0D))) ++i;
  return i;
}

std::size_t ascii_prefix_tail(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Counts of the bytes [i, n), with the CR of byte i - 1 (when `cr_before`)
// joining an LF at byte i.
void count_tail(const unsigned char* p, std::size_t i, std::size_t n, bool cr_before,
                tag_ByteCounts* out) {
  for (; i < n; ++i) {
    const unsigned c = p[i];
    out->lf += c == 0x0A;
    out->cr += c == 0x0D;
    // Counts the pair at its LF, while count_bytes_scalar counts it at the CR; the flag passed in
    // lets a pair split between the last vector and the tail still count once.
    out->crlf += c == 0x0A && cr_before;
    cr_before = c == 0x0D;
    out->controls += (c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1A && c != 0x1B) || c == 0x7F;
    out->nuls += c == 0;
  }
}

// ---- SSE2

std::size_t plain_prefix_sse2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  // Sixteen bytes a round while a full vector fits; any shorter remainder goes to
  // plain_prefix_tail.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed compares: bytes from 0x80 up are negative and fail both ranges.
    const __m128i text = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    // The second range, 0x09-0x0D, uses the same strict signed bounds: above 0x08 and below 0x0E.
    const __m128i space = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(text, space)));
    // ~mask also sets bits 16 and up, but one of the low 16 bits is set here, so ctz lands on the
    // first non-plain byte: mask 0xFFF7 gives i + 3.
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
  return plain_prefix_tail(p, i, n);
}

std::size_t ascii_prefix_sse2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // movemask takes each byte's top bit, so the set bits mark bytes from 0x80 up, and the lowest
    // one is where the ASCII prefix ends.
    const int mask = _mm_movemask_epi8(v);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  return ascii_prefix_tail(p, i, n);
}

unsigned control_mask_sse2(__m128i v) {
  // v > -1 keeps only bytes below 0x80, so this range is 0x00-0x08; with 0x0E-0x19, 0x1C-0x1F and
  // DEL below, the set equals is_control_byte.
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

void count_bytes_sse2(const unsigned char* p, std::size_t n, tag_ByteCounts* out) {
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
    // A CR at bit k pairs with an LF at bit k+1, so shifting cr left lines the two up and
    // cr_before fills bit 0; bit 16 from the shift meets no LF bit and drops out.
    out->crlf += static_cast<unsigned>(__builtin_popcount(((cr << 1) | cr_before) & lf));
    out->controls += static_cast<unsigned>(__builtin_popcount(control_mask_sse2(v)));
    out->nuls += static_cast<unsigned>(__builtin_popcount(nul));
    cr_before = cr >> 15;
  }
  count_tail(p, i, n, cr_before != 0, out);
}

constexpr tag_DetectKernels kSse2 = {plain_prefix_sse2,  ascii_prefix_sse2, count_bytes_sse2,
                                     sjis_blocks_scalar, euc_blocks_scalar, utf8_blocks_scalar,
                                     utf16_plain_scalar};

}  // namespace

const tag_DetectKernels* detect_kernels_sse2() {
  __builtin_cpu_init();  // this may run before the runtime has done it
  return __builtin_cpu_supports("sse2") ? &kSse2 : nullptr;
}

namespace {

// From here to NOKRA_DETECT_AVX2_END every function is compiled for AVX2 and POPCNT; they are
// reached only through kAvx2 or kAvx512, whose getters check those features first.
NOKRA_DETECT_AVX2_BEGIN

std::size_t plain_prefix_avx2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    // Signed compares: above 0x1F and not above 0x7E gives 0x20-0x7E, and bytes from 0x80 are
    // negative and fail; andnot negates its first operand.
    const __m256i text = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x7E)),
                                             _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)));
    const __m256i space = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x0D)),
                                              _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x08)));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(text, space)));
    if (mask != 0xFFFFFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
  return plain_prefix_tail(p, i, n);
}

std::size_t ascii_prefix_avx2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(v));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return ascii_prefix_tail(p, i, n);
}

unsigned control_mask_avx2(__m256i v) {
  // The same three ranges as control_mask_sse2 (0x00-0x08, 0x0E-0x19, 0x1C-0x1F) are built from
  // greater-than compares with andnot, and DEL is added.
  const __m256i low = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x08)),
                                          _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-1)));
  const __m256i mid = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x19)),
                                          _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x0D)));
  const __m256i high = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)),
                                           _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1B)));
  const __m256i del = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(low, mid), _mm256_or_si256(high, del))));
}

void count_bytes_avx2(const unsigned char* p, std::size_t n, tag_ByteCounts* out) {
  std::size_t i = 0;
  unsigned cr_before = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const auto lf =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A))));
    const auto cr =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D))));
    const auto nul =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    out->lf += static_cast<unsigned>(__builtin_popcount(lf));
    out->cr += static_cast<unsigned>(__builtin_popcount(cr));
    // As in the SSE2 form; with 32-bit masks the shift itself drops bit 31, which cr >> 31 then
    // carries into the next round.
    out->crlf += static_cast<unsigned>(__builtin_popcount(((cr << 1) | cr_before) & lf));
    out->controls += static_cast<unsigned>(__builtin_popcount(control_mask_avx2(v)));
    out->nuls += static_cast<unsigned>(__builtin_popcount(nul));
    cr_before = cr >> 31;
  }
  count_tail(p, i, n, cr_before != 0, out);
}

// One bit per byte of the 64 at p: the 32-byte masks of `test` joined.
#define NOKRA_MASK64(lo, hi)                                                     \
  (static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lo))) | \
   static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hi))) << 32)

// Bytes from lo to hi, unsigned.
__m256i in_range_avx2(__m256i v, unsigned char lo, unsigned char hi) {
  // Clamping to [lo, hi] with unsigned max and min leaves a byte unchanged only when it already
  // lies in range, so the equality is the range test: with lo 0x81 and hi 0x9F, byte 0x80 clamps
  // to 0x81 and fails.
  const __m256i clamped =
      _mm256_min_epu8(_mm256_max_epu8(v, _mm256_set1_epi8(static_cast<char>(lo))),
                      _mm256_set1_epi8(static_cast<char>(hi)));
  return _mm256_cmpeq_epi8(clamped, v);
}

__m256i equal_avx2(__m256i v, unsigned char c) {
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// The second bytes of two-byte characters in a block where every byte of
// `lead` that starts a character takes the next byte with it. *carry: the
// block's first byte is such a second byte; set for the next block. Runs of
// lead bytes alternate from their first byte: the odd-length-run trick of the
// vector JSON parsers, with an addition carrying across each run.
std::uint64_t second_bytes(std::uint64_t lead, std::uint64_t* carry) {
  // kEven has every even bit set; an escaped bit 0 cannot start a character, and follows marks
  // each byte right after a lead, the candidates for second bytes.
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t escaped = *carry;
  lead &= ~escaped;
  const std::uint64_t follows = lead << 1 | escaped;
  // Lead runs that begin on an odd bit are added to lead, so the carry walks through each such run
  // and flips its parity; the overflow of that addition becomes the carry for the next block.
  const std::uint64_t odd_starts = lead & ~kEven & ~follows;
  std::uint64_t sum;
  *carry = __builtin_add_overflow(odd_starts, lead, &sum) ? 1 : 0;
  // Example: a lead only at bit 0 and no carry gives odd_starts 0 and sum 1, and kEven ^ 2 keeps
  // bit 1, so byte 1 is a second byte; leads at bits 0 and 1 give sum 3 and only bit 1, so byte 2
  // starts anew.
  return (kEven ^ (sum << 1)) & follows;
}

std::uint64_t popcount64(std::uint64_t m) {
  return static_cast<std::uint64_t>(__builtin_popcountll(m));
}

std::size_t sjis_blocks_avx2(const unsigned char* p, std::size_t n, tag_TextCounts* out) {
  // carry, after82 and after83 describe only the last accepted block, because a rejected block
  // leaves them unchanged.
  std::uint64_t carry = 0;
  std::uint64_t after82 = 0;  // the last byte of the block before was a lead 0x82
  std::uint64_t after83 = 0;
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b + 32));
    // Shift_JIS leads are 0x81-0x9F and 0xE0-0xFC; second_bytes decides which of them start a
    // character and so claim the next byte.
    const std::uint64_t lead =
        NOKRA_MASK64(_mm256_or_si256(in_range_avx2(v0, 0x81, 0x9F), in_range_avx2(v0, 0xE0, 0xFC)),
                     _mm256_or_si256(in_range_avx2(v1, 0x81, 0x9F), in_range_avx2(v1, 0xE0, 0xFC)));
    // Never a second byte: below 0x40, 0x7F, 0xFD-0xFF.
    const std::uint64_t not_trail = NOKRA_MASK64(
        _mm256_or_si256(_mm256_or_si256(in_range_avx2(v0, 0, 0x3F), equal_avx2(v0, 0x7F)),
                        in_range_avx2(v0, 0xFD, 0xFF)),
        _mm256_or_si256(_mm256_or_si256(in_range_avx2(v1, 0, 0x3F), equal_avx2(v1, 0x7F)),
                        in_range_avx2(v1, 0xFD, 0xFF)));
    // Never a first byte: 0x80, 0xA0, 0xFD-0xFF.
    const std::uint64_t bad =
        NOKRA_MASK64(_mm256_or_si256(_mm256_or_si256(equal_avx2(v0, 0x80), equal_avx2(v0, 0xA0)),
                                     in_range_avx2(v0, 0xFD, 0xFF)),
                     _mm256_or_si256(_mm256_or_si256(equal_avx2(v1, 0x80), equal_avx2(v1, 0xA0)),
                                     in_range_avx2(v1, 0xFD, 0xFF)));
    // These are single-byte half-width kana (0xA1-0xDF); they are counted only at character
    // starts, as both wide and kana.
    const std::uint64_t kana =
        NOKRA_MASK64(in_range_avx2(v0, 0xA1, 0xDF), in_range_avx2(v1, 0xA1, 0xDF));
    const std::uint64_t is82 = NOKRA_MASK64(equal_avx2(v0, 0x82), equal_avx2(v1, 0x82));
    const std::uint64_t is83 = NOKRA_MASK64(equal_avx2(v0, 0x83), equal_avx2(v1, 0x83));
    // A second byte from 0x9F after lead 0x82, or up to 0x96 after lead 0x83, counts as kana;
    // after82 and after83 carry the lead across the block edge.
    const std::uint64_t from9f =
        NOKRA_MASK64(in_range_avx2(v0, 0x9F, 0xFF), in_range_avx2(v1, 0x9F, 0xFF));
    const std::uint64_t to96 = NOKRA_MASK64(in_range_avx2(v0, 0, 0x96), in_range_avx2(v1, 0, 0x96));
    // The work is done on a copy, so a rejected block leaves carry as the last accepted block set
    // it, and the returned offset stays right.
    std::uint64_t next_carry = carry;
    const std::uint64_t second = second_bytes(lead, &next_carry);
    const std::uint64_t first = ~second;
    // The whole block is rejected when a character start is a byte that cannot begin a character
    // or a second byte is outside trail range; its counts are then never added.
    if (((first & bad) | (second & not_trail)) != 0) break;
    // Each two-byte character adds one through its second byte, so a character across a block edge
    // counts in the block of that byte.
    out->wide += popcount64(first & kana) + popcount64(second);
    out->kana += popcount64(first & kana) + popcount64(second & (is82 << 1 | after82) & from9f) +
                 popcount64(second & (is83 << 1 | after83) & to96);
    carry = next_carry;
    after82 = is82 >> 63;
    after83 = is83 >> 63;
  }
  // carry 1 means the last accepted block ends with a lead whose second byte lies beyond it, and b
  // - 1 points at that lead: with two blocks taken and byte 127 a lead, this returns 127.
  return b - carry;
}

std::size_t euc_blocks_avx2(const unsigned char* p, std::size_t n, tag_TextCounts* out) {
  std::uint64_t carry = 0;
  std::uint64_t after8e = 0;  // the last byte of the block before was a lead 0x8E
  std::uint64_t after_kana = 0;
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b + 32));
    // The sign bits: in EUC-JP each byte from 0x80 up at a character start is a lead, and it pairs
    // with the next byte.
    const std::uint64_t high = NOKRA_MASK64(v0, v1);
    const std::uint64_t is8e = NOKRA_MASK64(equal_avx2(v0, 0x8E), equal_avx2(v1, 0x8E));
    const std::uint64_t row =
        NOKRA_MASK64(in_range_avx2(v0, 0xA1, 0xFE), in_range_avx2(v1, 0xA1, 0xFE));
    const std::uint64_t kana =
        NOKRA_MASK64(in_range_avx2(v0, 0xA1, 0xDF), in_range_avx2(v1, 0xA1, 0xDF));
    // The rows that make the following byte kana: 0x8E for half-width kana, and 0xA4 and 0xA5 for
    // the full-width rows.
    const std::uint64_t kana_lead =
        is8e | NOKRA_MASK64(in_range_avx2(v0, 0xA4, 0xA5), in_range_avx2(v1, 0xA4, 0xA5));
    std::uint64_t next_carry = carry;
    const std::uint64_t second = second_bytes(high, &next_carry);
    const std::uint64_t first = ~second;
    // There are three faults: a high first byte that is neither 0xA1-0xFE nor 0x8E (so 0x8F among
    // them), a second byte outside 0xA1-0xFE, and a byte after 0x8E outside 0xA1-0xDF.
    const std::uint64_t errors =
        (first & high & ~(row | is8e)) | (second & ~row) | (second & (is8e << 1 | after8e) & ~kana);
    if (errors != 0) break;
    out->wide += popcount64(second);
    // A second byte counts as kana when the byte before it, possibly the last byte of the previous
    // block, is a kana lead; wide counts each character once through its second byte.
    out->kana += popcount64(second & (kana_lead << 1 | after_kana));
    carry = next_carry;
    after8e = is8e >> 63;
    after_kana = kana_lead >> 63;
  }
  return b - carry;
}

std::size_t utf8_blocks_avx2(const unsigned char* p, std::size_t n, tag_TextCounts* out) {
  std::uint64_t prev_lead = 0;  // the lead bytes of the block before
  std::uint64_t prev_e3 = 0;
  std::uint64_t prev_kana = 0;  // the second bytes of kana there
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b + 32));
    const std::uint64_t high = NOKRA_MASK64(v0, v1);
    // Continuation bytes are 0x80-0xBF, and the only leads are E1-EC and EE-EF, so C2-DF, E0, ED
    // and F0 up fail the check below and end the blocks.
    const std::uint64_t cont =
        NOKRA_MASK64(in_range_avx2(v0, 0x80, 0xBF), in_range_avx2(v1, 0x80, 0xBF));
    const std::uint64_t lead =
        NOKRA_MASK64(_mm256_or_si256(in_range_avx2(v0, 0xE1, 0xEC), in_range_avx2(v0, 0xEE, 0xEF)),
                     _mm256_or_si256(in_range_avx2(v1, 0xE1, 0xEC), in_range_avx2(v1, 0xEE, 0xEF)));
    const std::uint64_t e3 = NOKRA_MASK64(equal_avx2(v0, 0xE3), equal_avx2(v1, 0xE3));
    const std::uint64_t kana_row =
        NOKRA_MASK64(in_range_avx2(v0, 0x81, 0x83), in_range_avx2(v1, 0x81, 0x83));
    // Continuation bytes exactly where the lead bytes want them.
    const std::uint64_t second = lead << 1 | prev_lead >> 63;
    // Third bytes lie two places after a lead, so bits 62 and 63 of the previous block's leads
    // land on bits 0 and 1 here.
    const std::uint64_t third = lead << 2 | prev_lead >> 62;
    // Continuations must sit exactly at the expected positions, and every other high byte must be
    // a lead; any miss rejects the block before it adds a count.
    if (((cont ^ (second | third)) | (high & ~cont & ~lead)) != 0) break;
    // These are second bytes 0x81-0x83 after lead E3; the character is counted as kana at its
    // third byte, one bit later, and prev_kana carries that bit over the block edge.
    const std::uint64_t kana_second = (e3 << 1 | prev_e3 >> 63) & kana_row;
    out->wide += popcount64(third);
    out->kana += popcount64(kana_second << 1 | prev_kana >> 63);
    prev_lead = lead;
    prev_e3 = e3;
    prev_kana = kana_second;
  }
  // A character begun in the last block taken belongs to the next.
  return b - (prev_lead >> 63 != 0 ? 1 : (prev_lead >> 62 & 1) != 0 ? 2 : 0);
}

// 16-bit units from lo to hi, unsigned: (u - lo) <= (hi - lo).
__m256i within16(__m256i u, int lo, int hi) {
  // Subtracting lo wraps every unit below lo to a large unsigned value, so a single unsigned min
  // against hi - lo tests both bounds: with lo 0xD800, unit 0x0041 becomes 0x2841, which is above
  // 0x7FF.
  const __m256i d = _mm256_sub_epi16(u, _mm256_set1_epi16(static_cast<short>(lo)));
  return _mm256_cmpeq_epi16(_mm256_min_epu16(d, _mm256_set1_epi16(static_cast<short>(hi - lo))), d);
}

// The units of the 16-bit mask m among the byte positions `keep`.
std::uint64_t units_in(__m256i m, unsigned keep) {
  // Each 16-bit compare sets both bytes of a unit, so the byte mask holds two bits per unit and
  // half its count is the number of units.
  return static_cast<std::uint64_t>(
             __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(m)) & keep)) /
         2;
}

std::size_t utf16_plain_avx2(const unsigned char* p, std::size_t n, bool le, tag_TextCounts* out) {
  // Swaps the two bytes of each unit; the shuffle works within each 128-bit half, so the indices
  // start again at 0 for the upper half.
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Sixteen units (32 bytes) a round: i counts units, and p + 2 * i is the first byte of the
    // round.
    __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * i));
    if (!le) u = _mm256_shuffle_epi8(u, swap);
    const __m256i special =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x0D)),
                                        within16(u, 0xD800, 0xDFFF)),
                        within16(u, 0xFFFE, 0xFFFF));
    const __m256i ascii = within16(u, 0, 0x7F);
    const __m256i control = _mm256_or_si256(
        _mm256_or_si256(within16(u, 0, 0x08), within16(u, 0x0E, 0x19)),
        _mm256_or_si256(within16(u, 0x1C, 0x1F), _mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x7F))));
    const __m256i kana = _mm256_or_si256(within16(u, 0x3041, 0x30FE), within16(u, 0xFF66, 0xFF9F));
    // Two mask bits per unit; only the units before the first special one count.
    const auto stop = static_cast<unsigned>(_mm256_movemask_epi8(special));
    // The low byte of the first special unit is the lowest set bit, and keep covers the bytes
    // before it; the no-stop case is handled apart because a shift by 32 is undefined.
    const unsigned keep = stop == 0 ? 0xFFFFFFFFu : (1u << __builtin_ctz(stop)) - 1;
    out->wide += units_in(_mm256_xor_si256(ascii, _mm256_set1_epi8(-1)), keep);
    out->kana += units_in(kana, keep);
    out->lf += units_in(_mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x0A)), keep);
    out->controls += units_in(control, keep);
    out->nuls += units_in(_mm256_cmpeq_epi16(u, _mm256_setzero_si256()), keep);
    // Halving the byte index gives the index of the stopping unit, and that unit itself is not
    // counted.
    if (stop != 0) return i + static_cast<std::size_t>(__builtin_ctz(stop)) / 2;
  }
  // The scalar form finishes the fewer than 16 units left and measures its length from p + 2 * i,
  // so i is added back.
  return i + utf16_plain_scalar(p + 2 * i, n - i, le, out);
}

#undef NOKRA_MASK64

NOKRA_DETECT_AVX2_END

constexpr tag_DetectKernels kAvx2 = {plain_prefix_avx2, ascii_prefix_avx2, count_bytes_avx2,
                                     sjis_blocks_avx2,  euc_blocks_avx2,   utf8_blocks_avx2,
                                     utf16_plain_avx2};

// ---- AVX-512 (BW): the UTF-8 blocks only, the last reading of most text.

#if defined(__clang__)
#define NOKRA_DETECT_AVX512_BEGIN \
  _Pragma(                        \
      "clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx2,popcnt\"))), \
apply_to = function)")
#define NOKRA_DETECT_AVX512_END _Pragma("clang attribute pop")
#else
#define NOKRA_DETECT_AVX512_BEGIN \
  _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx2,popcnt\")")
#define NOKRA_DETECT_AVX512_END _Pragma("GCC pop_options")
#endif

// From here to NOKRA_DETECT_AVX512_END functions target AVX-512 F and BW as well as AVX2, and they
// are reached only through kAvx512.
NOKRA_DETECT_AVX512_BEGIN

// Bytes from lo to hi, unsigned, as a mask.
__mmask64 in_range_avx512(__m512i v, int lo, int hi) {
  // As within16 does for units, the wrapped difference is compared unsigned against hi - lo, which
  // gives a 64-bit mask directly.
  const __m512i d = _mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(lo)));
  return _mm512_cmple_epu8_mask(d, _mm512_set1_epi8(static_cast<char>(hi - lo)));
}

// As utf8_blocks_avx2, one 64-byte vector a block; a block of ASCII after
// whole characters takes one compare.
std::size_t utf8_blocks_avx512(const unsigned char* p, std::size_t n, tag_TextCounts* out) {
  std::uint64_t prev_lead = 0;
  std::uint64_t prev_e3 = 0;
  std::uint64_t prev_kana = 0;
  std::uint64_t wide = 0;
  std::uint64_t kana = 0;
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m512i v = _mm512_loadu_si512(p + b);
    const std::uint64_t high = _mm512_movepi8_mask(v);
    // An all-ASCII block with no character pending from the block before leaves nothing to do: the
    // bits of prev_lead, prev_e3 and prev_kana that the next block reads are all zero, so skipping
    // the block is the same as processing it.
    if ((high | prev_lead >> 62 | prev_kana >> 63) == 0) continue;
    const std::uint64_t cont = in_range_avx512(v, 0x80, 0xBF);
    const std::uint64_t lead = in_range_avx512(v, 0xE1, 0xEC) | in_range_avx512(v, 0xEE, 0xEF);
    const std::uint64_t e3 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE3)));
    const std::uint64_t kana_row = in_range_avx512(v, 0x81, 0x83);
    const std::uint64_t second = lead << 1 | prev_lead >> 63;
    const std::uint64_t third = lead << 2 | prev_lead >> 62;
    // The same exact-position check as the AVX2 form, with one 64-bit mask for each property.
    if (((cont ^ (second | third)) | (high & ~cont & ~lead)) != 0) break;
    const std::uint64_t kana_second = (e3 << 1 | prev_e3 >> 63) & kana_row;
    wide += popcount64(third);
    kana += popcount64(kana_second << 1 | prev_kana >> 63);
    prev_lead = lead;
    prev_e3 = e3;
    prev_kana = kana_second;
  }
  out->wide += wide;
  out->kana += kana;
  return b - (prev_lead >> 63 != 0 ? 1 : (prev_lead >> 62 & 1) != 0 ? 2 : 0);
}

// As count_bytes_avx2, 64 bytes at a time; a block without bytes below 0x20
// or 0x7F adds nothing and takes one compare.
void count_bytes_avx512(const unsigned char* p, std::size_t n, tag_ByteCounts* out) {
  std::size_t i = 0;
  std::uint64_t cr_before = 0;
  std::uint64_t lfs = 0, crs = 0, crlfs = 0, controls = 0, nuls = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i v = _mm512_loadu_si512(p + i);
    // An unsigned compare finds the bytes below 0x20 plus DEL, the only bytes that can add to any
    // of the counts.
    const std::uint64_t low = _mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20)) |
                              _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x7F));
    if (low == 0) {
      // A skipped block holds no CR, so its byte 63 cannot pair with an LF in the next block.
      cr_before = 0;
      continue;
    }
    const std::uint64_t lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0A));
    const std::uint64_t cr = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(0x0D));
    // Layout bytes: TAB to CR, 0x1A and ESC.
    const std::uint64_t layout = in_range_avx512(v, 0x09, 0x0D) | in_range_avx512(v, 0x1A, 0x1B);
    lfs += popcount64(lf);
    crs += popcount64(cr);
    crlfs += popcount64((cr << 1 | cr_before) & lf);
    // Controls are the low bytes minus the layout ones, the same set as is_control_byte.
    controls += popcount64(low & ~layout);
    // test_epi8_mask sets a bit for each nonzero byte, so flipping all 64 bits leaves only the NUL
    // bytes.
    nuls += popcount64(_mm512_test_epi8_mask(v, v) ^ ~std::uint64_t{0});
    cr_before = cr >> 63;
  }
  out->lf += lfs;
  out->cr += crs;
  out->crlf += crlfs;
  out->controls += controls;
  out->nuls += nuls;
  // Fewer than 64 bytes remain, and count_tail finishes them using the CR flag of the last block.
  count_tail(p, i, n, cr_before != 0, out);
}

NOKRA_DETECT_AVX512_END

constexpr tag_DetectKernels kAvx512 = {plain_prefix_avx2, ascii_prefix_avx2, count_bytes_avx512,
                                       sjis_blocks_avx2,  euc_blocks_avx2,   utf8_blocks_avx512,
                                       utf16_plain_avx2};

}  // namespace

const tag_DetectKernels* detect_kernels_avx512() {
  __builtin_cpu_init();
  // kAvx512 reuses the AVX2 routines, so it needs AVX2 and POPCNT support as well as the AVX-512 F
  // and BW features.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                 detect_kernels_avx2() != nullptr
             ? &kAvx512
             : nullptr;
}

const tag_DetectKernels* detect_kernels_avx2() {
  __builtin_cpu_init();
  // POPCNT is checked because these functions are compiled with it enabled, so __builtin_popcount
  // may turn into that instruction.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? &kAvx2 : nullptr;
}

}  // namespace nokra::detail

#endif
