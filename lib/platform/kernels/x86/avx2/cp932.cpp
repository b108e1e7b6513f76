// AVX2 CP932 kernels: the pair parse on 64-bit masks over two 32-byte halves,
// the CP932 <-> EUC-JP grid arithmetic on the bytes in place (half-width
// katakana, which gain or lose a byte, one at a time between blocks). The
// decoders keep the converter's own loop here: a form on runs of ASCII and of
// pairs measured slower than it.
#include <immintrin.h>

#include <cstring>

#include "platform/kernels/scalar/cp932_steps.h"
#include "platform/kernels/x86/avx2/forms.h"

NOKRA_TARGET_REGION("avx2,bmi,bmi2,popcnt")

namespace nokra::platform::avx2 {
namespace {

inline __m256i set8(unsigned v) { return _mm256_set1_epi8(static_cast<char>(v)); }

// Bytes in [low, low + count), as 0xFF.
inline __m256i bytes_in(__m256i v, unsigned low, unsigned count) {
  const __m256i x = _mm256_sub_epi8(v, set8(low));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(x, set8(count - 1)), x);
}

inline std::uint64_t bits(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

// The 32 bits of `mask` as bytes: 0xFF where set.
inline __m256i bytes_of(std::uint32_t mask) {
  const __m256i spread = _mm256_shuffle_epi8(
      _mm256_set1_epi32(static_cast<int>(mask)),
      _mm256_setr_epi64x(0, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303));
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// A block of up to 64 bytes: two halves, the bytes past `len` zero.
struct Block {
  __m256i half[2];
  std::uint64_t valid;
};

inline Block load(const unsigned char* p, std::size_t len) {
  Block b;
  if (len >= 64) {
    b.half[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    b.half[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    b.valid = ~0ull;
    return b;
  }
  alignas(32) unsigned char copy[64] = {};
  std::memcpy(copy, p, len);
  b.half[0] = _mm256_load_si256(reinterpret_cast<const __m256i*>(copy));
  b.half[1] = _mm256_load_si256(reinterpret_cast<const __m256i*>(copy + 32));
  b.valid = _bzhi_u64(~0ull, static_cast<unsigned>(len));
  return b;
}

// Bit i: byte i is one of a class (`test` on each half).
template <class Test>
inline std::uint64_t classes(const Block& b, Test test) {
  return bits(test(b.half[0]), test(b.half[1]));
}

inline __m256i lead_bytes(__m256i v) {
  return _mm256_or_si256(bytes_in(v, 0x81, 0x1F), bytes_in(v, 0xE0, 0x1D));
}
inline __m256i grid_lead_bytes(__m256i v) {
  return _mm256_or_si256(bytes_in(v, 0x81, 0x1F), bytes_in(v, 0xE0, 0x10));
}
inline __m256i trail_bytes(__m256i v) {
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(v, set8(0x7F)), bytes_in(v, 0x40, 0xBD));
}
inline __m256i ascii_bytes(__m256i v) { return _mm256_cmpgt_epi8(v, set8(0xFF)); }
inline __m256i kana_bytes(__m256i v) { return bytes_in(v, 0xA1, 0x3F); }
inline __m256i zero_bytes(__m256i v) { return _mm256_cmpeq_epi8(v, _mm256_setzero_si256()); }
inline __m256i euc_bytes(__m256i v) { return bytes_in(v, 0xA1, 0x5E); }

// The first `count` of 64 bytes (two halves) at out.
inline void store(__m256i low, __m256i high, unsigned count, unsigned char* out) {
  if (count == 64) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), high);
    return;
  }
  alignas(32) unsigned char bytes[64];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes + 32), high);
  std::memcpy(out, bytes, count);
}

// Shift_JIS grid pairs to EUC-JP in one half: `v` the bytes, `after` and the
// byte after each, `leads` and `trails` where the pairs' bytes lie.
inline __m256i grid_to_euc(__m256i v, __m256i after, __m256i leads, __m256i trails) {
  __m256i lead = _mm256_sub_epi8(v, set8(0x71));
  lead = _mm256_sub_epi8(lead, _mm256_and_si256(bytes_in(v, 0xE0, 0x20), set8(0x40)));
  lead = _mm256_add_epi8(_mm256_add_epi8(lead, lead), set8(1));
  lead = _mm256_sub_epi8(lead, bytes_in(after, 0x9F, 0x61));  // less 0xFF: one more
  __m256i trail = _mm256_sub_epi8(v, set8(0x1F));
  trail = _mm256_add_epi8(trail, bytes_in(v, 0x80, 0x80));  // less one at 80 and above
  trail = _mm256_sub_epi8(trail, _mm256_and_si256(bytes_in(v, 0x9F, 0x61), set8(0x5E)));
  __m256i out = _mm256_blendv_epi8(v, _mm256_or_si256(lead, set8(0x80)), leads);
  return _mm256_blendv_epi8(out, _mm256_or_si256(trail, set8(0x80)), trails);
}

// EUC-JP pairs to Shift_JIS in one half: `before` the byte before each.
inline __m256i euc_to_grid(__m256i v, __m256i before, __m256i leads, __m256i trails) {
  const __m256i row = _mm256_and_si256(v, set8(0x7F));
  __m256i lead =
      _mm256_and_si256(_mm256_srli_epi16(_mm256_sub_epi8(row, set8(0x21)), 1), set8(0x7F));
  lead = _mm256_add_epi8(lead, set8(0x81));
  lead = _mm256_add_epi8(lead, _mm256_and_si256(bytes_in(lead, 0xA0, 0x60), set8(0x40)));
  const __m256i odd_row = _mm256_cmpeq_epi8(_mm256_and_si256(before, set8(1)), set8(1));
  __m256i trail = _mm256_add_epi8(row, _mm256_blendv_epi8(set8(0x7D), set8(0x1F), odd_row));
  trail = _mm256_sub_epi8(trail, bytes_in(trail, 0x7F, 0x81));  // less 0xFF: one more
  const __m256i out = _mm256_blendv_epi8(v, lead, leads);
  return _mm256_blendv_epi8(out, trail, trails);
}

// Each byte of a half with the one after it (the next half's first after the
// last) and the one before it (the previous half's last before the first).
inline __m256i bytes_after(__m256i v, __m256i next) {
  return _mm256_alignr_epi8(_mm256_permute2x128_si256(v, next, 0x21), v, 1);
}
inline __m256i bytes_before(__m256i v, __m256i previous) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(previous, v, 0x21), 15);
}

}  // namespace

namespace {

steps::ByteClasses classify(const unsigned char* p, std::size_t len) {
  const Block b = load(p, len);
  return {classes(b, ascii_bytes), classes(b, kana_bytes), classes(b, lead_bytes),
          classes(b, trail_bytes), classes(b, zero_bytes)};
}

}  // namespace

Cp932Counts count_cp932(const unsigned char* p, std::size_t n) {
  return steps::count_by_blocks(p, n, classify);
}

namespace {

// A block's pairs, from bytes of `leads` followed by bytes of `trails` (the
// block's last byte waits for the next block when it is a lead byte), and the
// bytes from its start up to the first character that is neither ASCII nor a
// pair: the halves converted by `convert` (bytes, the byte after or before
// each, where leads and trails lie) and stored.
template <class Leads, class Trails>
steps::BlockRun pair_block(const unsigned char* p, std::size_t left, unsigned char* out,
                           Leads leads, Trails trails, bool forward,
                           __m256i (*convert)(__m256i, __m256i, __m256i, __m256i)) {
  const Block b = load(p, left < 64 ? left : 64);
  const std::uint64_t ascii = classes(b, ascii_bytes) & b.valid;
  const std::uint64_t pairs = steps::pair_starts(classes(b, leads) & classes(b, trails) >> 1);
  const std::uint64_t starts = ~(pairs << 1);
  const unsigned limit = static_cast<unsigned>(_tzcnt_u64(starts & ~pairs & ~ascii));
  if (limit == 0) return {};
  // (A pair across the block's end is left to the step after it.)
  const std::uint64_t trail_bits = pairs << 1;
  // The lead's partner comes after it going forward, the trail's before it.
  const __m256i low_next =
      forward ? bytes_after(b.half[0], b.half[1]) : bytes_before(b.half[0], _mm256_setzero_si256());
  const __m256i high_next =
      forward ? bytes_after(b.half[1], _mm256_setzero_si256()) : bytes_before(b.half[1], b.half[0]);
  const __m256i low = convert(b.half[0], low_next, bytes_of(static_cast<std::uint32_t>(pairs)),
                              bytes_of(static_cast<std::uint32_t>(trail_bits)));
  const __m256i high =
      convert(b.half[1], high_next, bytes_of(static_cast<std::uint32_t>(pairs >> 32)),
              bytes_of(static_cast<std::uint32_t>(trail_bits >> 32)));
  store(low, high, limit, out);
  return {limit, limit, false, limit == 64};
}

// Half-width katakana stop a block: they gain a byte.
steps::BlockRun cp932_to_euc_block(const unsigned char* p, std::size_t left, unsigned char* out,
                                   bool) {
  return pair_block(p, left, out, grid_lead_bytes, trail_bytes, true, grid_to_euc);
}

steps::BlockRun euc_to_cp932_block(const unsigned char* p, std::size_t left, unsigned char* out,
                                   bool) {
  return pair_block(p, left, out, euc_bytes, euc_bytes, false, euc_to_grid);
}

}  // namespace

KernelRun cp932_to_euc(const unsigned char* p, std::size_t n, unsigned char* out) {
  return steps::by_blocks(p, n, out, cp932_to_euc_block, steps::take_cp932_to_euc);
}

KernelRun euc_to_cp932(const unsigned char* p, std::size_t n, unsigned char* out) {
  return steps::by_blocks(p, n, out, euc_to_cp932_block, steps::take_euc_to_cp932);
}

}  // namespace nokra::platform::avx2

NOKRA_TARGET_REGION_END
