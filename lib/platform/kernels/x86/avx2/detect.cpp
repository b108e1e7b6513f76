// AVX2 forms of the encoding detector's scans: 64 bytes a block as two
// 32-byte vectors, the block's bytes as 64-bit masks.
#include <immintrin.h>

#include "platform/kernels/detect_forms.h"

// The scans up to the region's end are compiled for AVX2, BMI, BMI2 and POPCNT; detect_table is
// defined after that end.
NOKRA_TARGET_REGION("avx2,bmi,bmi2,popcnt")

namespace nokra::platform::avx2 {
namespace {

// Counts the leading bytes that are printable ASCII (0x20-0x7E) or 0x09-0x0D, 32 at a step, and
// gives the last fewer than 32 bytes to the scalar scan, adding i back to its result.
std::size_t plain_prefix_avx2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    // The compares are signed, so bytes 0x80-0xFF read as negative and fail the test against 0x1F:
    // 0xC3 reads as -61.
    const __m256i text = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x7E)),
                                             _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)));
    const __m256i space = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x0D)),
                                              _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x08)));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(text, space)));
    // The first byte in neither set is the lowest clear bit: mask 0xFFFFFFF7 gives ~mask 8, ctz 3,
    // so i + 3.
    if (mask != 0xFFFFFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
  return i + scalar::detect_plain_prefix(p + i, n - i);
}

// One bit for each byte in 0x00-0x08, 0x0E-0x19 or 0x1C-0x1F, or equal to 0x7F; 0x09-0x0D, 0x1A
// and 0x1B are left out. The signed test against -1 keeps each range below 0x80.
unsigned control_mask_avx2(__m256i v) {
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

// Adds to the counts already in out, 32 bytes a step, then has the scalar form count from i, told
// whether byte i - 1 was a CR.
void count_bytes_avx2(const unsigned char* p, std::size_t n, DetectByteCounts* out) {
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
    // A CR at byte k pairs with an LF at k + 1. cr_before puts the previous step's byte-31 CR at
    // bit 0, so a CR at byte 31 and an LF at the next step's byte 0 count once.
    out->crlf += static_cast<unsigned>(__builtin_popcount(((cr << 1) | cr_before) & lf));
    out->controls += static_cast<unsigned>(__builtin_popcount(control_mask_avx2(v)));
    out->nuls += static_cast<unsigned>(__builtin_popcount(nul));
    cr_before = cr >> 31;
  }
  scalar::detect_count_from(p, i, n, cr_before != 0, out);
}

// One bit per byte of the 64 at p: the 32-byte masks of `test` joined.
#define NOKRA_MASK64(lo, hi)                                                     \
  (static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(lo))) | \
   static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hi))) << 32)

// Bytes from lo to hi, unsigned.
__m256i in_range_avx2(__m256i v, unsigned char lo, unsigned char hi) {
  // A byte equals its clamp into [lo, hi] only when it already lies there, unsigned: for
  // 0x81-0x9F, 0x85 stays 0x85, but 0xA0 becomes 0x9F.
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
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t escaped = *carry;
  // A byte taken as the partner of the previous block's last lead cannot start a character.
  lead &= ~escaped;
  const std::uint64_t follows = lead << 1 | escaped;
  // These are the lead runs that start at an odd position and not just after a lead. Adding them
  // to lead carries each such run through to the bit after it, so those bits drop out of sum; runs
  // that start at even positions stay as they are.
  const std::uint64_t odd_starts = lead & ~kEven & ~follows;
  std::uint64_t sum;
  *carry = __builtin_add_overflow(odd_starts, lead, &sum) ? 1 : 0;
  // A run at bytes 0-2: sum is 0b111, kEven ^ 0b1110 keeps bits 0, 1 and 3, and follows (1-3)
  // leaves 1 and 3, the partners of leads 0 and 2. A run at bytes 1-2: sum is 0b1000, and follows
  // (2-3) leaves 2. An odd-start run reaching bit 63 overflows the add, which sets *carry.
  return (kEven ^ (sum << 1)) & follows;
}

std::uint64_t popcount64(std::uint64_t m) {
  return static_cast<std::uint64_t>(__builtin_popcountll(m));
}

// Takes whole 64-byte blocks while each is well-formed Shift_JIS. For each block it adds to
// out->wide one per 0xA1-0xDF first byte and one per two-byte character. The first failing block
// adds nothing, and n below 64 returns 0.
std::size_t sjis_blocks_avx2(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  std::uint64_t carry = 0;
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b + 32));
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
    const std::uint64_t half =
        NOKRA_MASK64(in_range_avx2(v0, 0xA1, 0xDF), in_range_avx2(v1, 0xA1, 0xDF));
    // This is a copy, so a failing block leaves carry as the last block taken set it.
    std::uint64_t next_carry = carry;
    const std::uint64_t second = second_bytes(lead, &next_carry);
    const std::uint64_t first = ~second;
    if (((first & bad) | (second & not_trail)) != 0) break;
    out->wide += popcount64(first & half) + popcount64(second);
    carry = next_carry;
  }
  // A lead at byte 63 of the last block taken has its partner beyond, so that byte is given back:
  // two blocks taken with byte 127 a lead return 127.
  return b - carry;
}

// In EUC-JP blocks each byte of 0x80 or more opens a pair. The pair must start with 0xA1-0xFE or
// 0x8E and end with 0xA1-0xFE, or with 0xA1-0xDF after 0x8E. out->wide gains one per pair.
std::size_t euc_blocks_avx2(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  std::uint64_t carry = 0;
  std::uint64_t after8e = 0;  // the last byte of the block before was a lead 0x8E
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b + 32));
    const std::uint64_t high = NOKRA_MASK64(v0, v1);
    const std::uint64_t is8e = NOKRA_MASK64(equal_avx2(v0, 0x8E), equal_avx2(v1, 0x8E));
    const std::uint64_t row =
        NOKRA_MASK64(in_range_avx2(v0, 0xA1, 0xFE), in_range_avx2(v1, 0xA1, 0xFE));
    const std::uint64_t half =
        NOKRA_MASK64(in_range_avx2(v0, 0xA1, 0xDF), in_range_avx2(v1, 0xA1, 0xDF));
    std::uint64_t next_carry = carry;
    const std::uint64_t second = second_bytes(high, &next_carry);
    const std::uint64_t first = ~second;
    // The three checks are: a high first byte outside the row range and not 0x8E, a partner
    // outside the row range (ASCII included), or a partner after 0x8E outside 0xA1-0xDF. after8e
    // carries an 0x8E at the previous block's byte 63.
    const std::uint64_t errors =
        (first & high & ~(row | is8e)) | (second & ~row) | (second & (is8e << 1 | after8e) & ~half);
    if (errors != 0) break;
    out->wide += popcount64(second);
    carry = next_carry;
    after8e = is8e >> 63;
  }
  return b - carry;
}

// Takes blocks that hold only ASCII and three-byte characters led by 0xE1-0xEC or 0xEE-0xEF; any
// other high byte, 0xE0 and 0xED included, stops the scan. Each character counts once, in the
// block that holds its last byte.
std::size_t utf8_blocks_avx2(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  std::uint64_t prev_lead = 0;  // the lead bytes of the block before
  std::size_t b = 0;
  for (; b + 64 <= n; b += 64) {
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + b + 32));
    const std::uint64_t high = NOKRA_MASK64(v0, v1);
    const std::uint64_t cont =
        NOKRA_MASK64(in_range_avx2(v0, 0x80, 0xBF), in_range_avx2(v1, 0x80, 0xBF));
    const std::uint64_t lead =
        NOKRA_MASK64(_mm256_or_si256(in_range_avx2(v0, 0xE1, 0xEC), in_range_avx2(v0, 0xEE, 0xEF)),
                     _mm256_or_si256(in_range_avx2(v1, 0xE1, 0xEC), in_range_avx2(v1, 0xEE, 0xEF)));
    // Continuation bytes exactly where the lead bytes want them.
    const std::uint64_t second = lead << 1 | prev_lead >> 63;
    // prev_lead>>62 puts a lead at the previous byte 62 at third bit 0, and one at 63 at third bit
    // 1, with its second byte at bit 0.
    const std::uint64_t third = lead << 2 | prev_lead >> 62;
    // The block fails on a continuation byte where none is wanted, a wanted place holding another
    // byte, or a high byte that is neither; a lead in a wanted place fails the first test.
    if (((cont ^ (second | third)) | (high & ~cont & ~lead)) != 0) break;
    out->wide += popcount64(third);
    prev_lead = lead;
  }
  // A character begun in the last block taken belongs to the next.
  return b - (prev_lead >> 63 != 0 ? 1 : (prev_lead >> 62 & 1) != 0 ? 2 : 0);
}

// 16-bit units from lo to hi, unsigned: (u - lo) <= (hi - lo).
__m256i within16(__m256i u, int lo, int hi) {
  // The subtraction wraps, so units below lo land high. For 0xD800-0xDFFF, 0xDC00 gives 0x400,
  // within 0x7FF, while 0x0041 gives 0x2841.
  const __m256i d = _mm256_sub_epi16(u, _mm256_set1_epi16(static_cast<short>(lo)));
  return _mm256_cmpeq_epi16(_mm256_min_epu16(d, _mm256_set1_epi16(static_cast<short>(hi - lo))), d);
}

// The units of the 16-bit mask m among the byte positions `keep`.
std::uint64_t units_in(__m256i m, unsigned keep) {
  // The byte mask holds two bits per unit, so the count is halved; keep must cover whole units.
  return static_cast<std::uint64_t>(
             __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(m)) & keep)) /
         2;
}

// Reads 16 units a step from p + 2i (n counts units), swapping bytes for big-endian. It stops at
// the first CR, surrogate, U+FFFE or U+FFFF. The units before the stop still add to wide
// (non-ASCII), lf, controls and nuls.
std::size_t utf16_plain_avx2(const unsigned char* p, std::size_t n, bool le,
                             DetectTextCounts* out) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0,
                                        3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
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
    // Two mask bits per unit; only the units before the first special one count.
    const auto stop = static_cast<unsigned>(_mm256_movemask_epi8(special));
    // Stop bits come in pairs, so keep covers whole units. A CR at unit 5 sets bits 10 and 11,
    // keep is 0x3FF over units 0-4, and the return is i + 5.
    const unsigned keep = stop == 0 ? 0xFFFFFFFFu : (1u << __builtin_ctz(stop)) - 1;
    out->wide += units_in(_mm256_xor_si256(ascii, _mm256_set1_epi8(-1)), keep);
    out->lf += units_in(_mm256_cmpeq_epi16(u, _mm256_set1_epi16(0x0A)), keep);
    out->controls += units_in(control, keep);
    out->nuls += units_in(_mm256_cmpeq_epi16(u, _mm256_setzero_si256()), keep);
    if (stop != 0) return i + static_cast<std::size_t>(__builtin_ctz(stop)) / 2;
  }
  return i + scalar::utf16_plain(p + 2 * i, n - i, le, out);
}

#undef NOKRA_MASK64

}  // namespace

}  // namespace nokra::platform::avx2

NOKRA_TARGET_REGION_END

namespace nokra::platform::avx2 {

// A function-local static: built on the first call and the same table after. utf8_lines joins the
// UTF-8 scan and the byte counter through a template.
const DetectKernels* detect_table() {
  static const DetectKernels forms = {
      .plain_prefix = plain_prefix_avx2,
      .count_bytes = count_bytes_avx2,
      .sjis_blocks = sjis_blocks_avx2,
      .euc_blocks = euc_blocks_avx2,
      .utf8_blocks = utf8_blocks_avx2,
      .utf8_lines = utf8_lines_of<utf8_blocks_avx2, count_bytes_avx2>,
      .utf16_plain = utf16_plain_avx2,
  };
  return &forms;
}

}  // namespace nokra::platform::avx2
