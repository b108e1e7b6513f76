// AVX-512 CP932 kernels: the pair parse on 64-bit masks over a 64-byte block,
// then, for UTF-16, the characters packed with a byte compress, ASCII,
// half-width katakana, hiragana and katakana by arithmetic and the rest from
// the table, and for UTF-8 the same a stretch at a time, then the units made
// UTF-8 sixteen to 32-bit lanes; for EUC-JP, the grid arithmetic on the bytes
// in place.
#include "platform/kernels/x86/avx512/cp932_decode.h"
#include "platform/kernels/x86/avx512/forms.h"

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {

// The parse counted a block at a time, its classes inline: the sizing pass
// before each conversion runs at this speed.
Cp932Counts count_cp932(const unsigned char* p, std::size_t n) {
  Cp932Counts counts;
  bool carry = false;
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t len = n - i < 64 ? n - i : 64;
    const __m512i v = load(p + i, len);
    const std::uint64_t valid = _bzhi_u64(~0ull, static_cast<unsigned>(len));
    const std::uint64_t next_trail = n - i > 64 && steps::cp932_trail(p[i + 64]) ? 1 : 0;
    steps::count_block(~_mm512_movepi8_mask(v) & valid, bytes_in(v, 0xA1, 0x3F),
                       lead_bytes(v) & (trail_bytes(v) >> 1 | next_trail << 63), carry, counts);
    counts.nuls += static_cast<std::size_t>(_mm_popcnt_u64(_mm512_testn_epi8_mask(v, v) & valid));
  }
  return counts;
}

KernelRun cp932_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  return decode_to_utf16(p, n, out);
}

namespace {

inline __m512i set32(unsigned v) { return _mm512_set1_epi32(static_cast<int>(v)); }

// `count` units (1 to 16, none a surrogate), one to a 32-bit lane, as UTF-8
// at out: a whole 64-byte store where `roomy`, else only the bytes written.
// Returns their length.
inline unsigned put_utf8(__m512i u, unsigned count, bool roomy, unsigned char* out) {
  const __mmask16 ascii = _mm512_cmplt_epu32_mask(u, set32(0x80));
  const __mmask16 two = _mm512_cmplt_epu32_mask(u, set32(0x800)) & ~ascii;
  // Each lane's bytes in order, from the unit's bits 12-15, 6-11 and 0-5
  // (three bytes) or 6-10 and 0-5 (two), picked by a multishift, then masked
  // and marked. The upper lane of each 64 bits shifts by 32 more.
  __m512i shifts = _mm512_set1_epi64(0x2020262C0000060Cll);
  __m512i bits = set32(0x003F3F0F);
  __m512i marks = set32(0x008080E0);
  if (two != 0) {
    shifts = _mm512_mask_mov_epi32(shifts, two, _mm512_set1_epi64(0x2020202600000006ll));
    bits = _mm512_mask_mov_epi32(bits, two, set32(0x00003F1F));
    marks = _mm512_mask_mov_epi32(marks, two, set32(0x000080C0));
  }
  // (bits picked & bits) | marks
  __m512i bytes =
      _mm512_ternarylogic_epi32(_mm512_multishift_epi64_epi8(shifts, u), bits, marks, 0xEA);
  bytes = _mm512_mask_mov_epi32(bytes, ascii, u);
  // Every lane's first byte, and its others that are not zero.
  const __mmask64 kept = _mm512_mask_test_epi8_mask(
      _bzhi_u64(~0ull, 4 * count), _mm512_or_si512(bytes, set32(0xFF)), set32(0xFFFFFFFF));
  const __m512i packed = _mm512_maskz_compress_epi8(kept, bytes);
  const auto length = static_cast<unsigned>(_mm_popcnt_u64(kept));
  if (roomy) {
    _mm512_storeu_si512(out, packed);
  } else {
    store(packed, length, out);
  }
  return length;
}

// Bytes of CP932 decoded into units on the stack at a time: the units are
// read back long after the table's were written over them, and the stretch
// stays in the first-level cache.
constexpr std::size_t kStretch = 2048;

}  // namespace

// Each stretch decoded to UTF-16 as cp932_to_utf16 does, then made UTF-8.
// Units made UTF-8 in the registers as they are decoded measure slower: the
// table's units reach the registers by a gather or one insert each, or by
// storing and reading back at once, which waits for the stores to complete.
// The text left after a stretch has room for whole stores: each of its bytes
// gives at least one byte (every pair a unit from U+00A7 up, every single
// byte one), and whatever a store puts past the output so far, the loop that
// converts those bytes writes over.
KernelRun cp932_to_utf8(const unsigned char* p, std::size_t n, unsigned char* out) {
  alignas(64) char16_t units[kStretch + 32];
  std::size_t i = 0;
  unsigned char* to = out;
  while (i < n) {
    const std::size_t stretch = n - i < kStretch ? n - i : kStretch;
    const KernelRun r = decode_to_utf16(p + i, stretch, units);
    i += r.in;
    const bool roomy = n - i >= 64;
    std::size_t k = 0;
    for (; k < r.out; k += 32) {
      const __m512i v = _mm512_load_si512(units + k);
      const auto count = static_cast<unsigned>(r.out - k < 32 ? r.out - k : 32);
      if (count == 32 &&
          _mm512_test_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(0xFF80))) == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm512_cvtepi16_epi8(v));
        to += 32;
        continue;
      }
      to += put_utf8(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)), count < 16 ? count : 16,
                     roomy, to);
      if (count > 16) {
        to +=
            put_utf8(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1)), count - 16, roomy, to);
      }
    }
    // A stretch ends early before a pair cut by its end, else at a stop.
    if (r.in + 1 < stretch || r.in == 0) break;
  }
  return {i, static_cast<std::size_t>(to - out)};
}
namespace {

// The characters of the block at p that the CP932 to EUC-JP kernel takes, up
// to the first other (at most 32 bytes when there are half-width katakana).
steps::BlockRun cp932_to_euc_block(const unsigned char* p, std::size_t left, unsigned char* out,
                                   bool carry) {
  const Window w = window(p, left, carry);
  const __mmask64 kana = bytes_in(w.v, 0xA1, 0x3F);
  const Parse block = parse(w, grid_lead_bytes(w.v), trail_bytes(w.after), kana, carry);
  steps::BlockRun run{block.limit, block.limit, block.carry, block.limit == 64};
  unsigned long long kana_taken = kana & block.starts & _bzhi_u64(~0ull, block.limit);
  if (kana_taken != 0 && block.limit > 32) {
    // Katakana gain a byte: 32 bytes give at most 64.
    run = {(block.pairs >> 31 & 1) != 0 ? 31u : 32u, 0, false, true};
    kana_taken &= _bzhi_u64(~0ull, run.in);
  }
  // The grid arithmetic on each lead byte (with the trail after it) and each
  // trail byte (with the lead before it).
  const __m512i v = w.v;
  __m512i lead = _mm512_sub_epi8(v, set8(0x71));
  lead = _mm512_mask_sub_epi8(lead, bytes_in(v, 0xE0, 0x20), lead, set8(0x40));
  lead = _mm512_add_epi8(_mm512_add_epi8(lead, lead), set8(1));
  lead = _mm512_mask_add_epi8(lead, _mm512_cmpge_epu8_mask(w.after, set8(0x9F)), lead, set8(1));
  __m512i trail = _mm512_sub_epi8(v, set8(0x1F));
  trail = _mm512_mask_sub_epi8(trail, _mm512_cmpge_epu8_mask(v, set8(0x80)), trail, set8(1));
  trail = _mm512_mask_sub_epi8(trail, _mm512_cmpge_epu8_mask(v, set8(0x9F)), trail, set8(0x5E));
  __m512i bytes = _mm512_mask_mov_epi8(v, block.pairs, _mm512_or_si512(lead, set8(0x80)));
  bytes = _mm512_mask_mov_epi8(bytes, ~block.starts, _mm512_or_si512(trail, set8(0x80)));
  // Single shift 2 before each katakana: the bytes spread over the output
  // with an 8E in each gap.
  run.out = run.in + static_cast<std::size_t>(_mm_popcnt_u64(kana_taken));
  unsigned long long shifts = 0;
  for (unsigned added = 0; kana_taken != 0; ++added, kana_taken &= kana_taken - 1) {
    shifts |= 1ull << (_tzcnt_u64(kana_taken) + added);
  }
  if (shifts != 0) bytes = _mm512_mask_expand_epi8(set8(0x8E), ~shifts, bytes);
  store(bytes, static_cast<unsigned>(run.out), out);
  return run;
}

// The characters of the block at p that the EUC-JP to CP932 kernel takes, up
// to the first other: pairs and single shift 2 with its katakana byte, which
// loses the shift.
steps::BlockRun euc_to_cp932_block(const unsigned char* p, std::size_t left, unsigned char* out,
                                   bool carry) {
  const Window w = window(p, left, carry);
  const __mmask64 high = bytes_in(w.v, 0xA1, 0x5E);
  const __mmask64 shift = _mm512_cmpeq_epi8_mask(w.v, set8(0x8E));
  const __mmask64 trailed =
      (high & bytes_in(w.after, 0xA1, 0x5E)) | (shift & bytes_in(w.after, 0xA1, 0x3F));
  Parse block = parse(w, high | shift, trailed, 0, carry);
  bool whole = block.limit == 64;
  if (block.carry && (shift >> 63) != 0) {
    // Single shift 2 on the last byte: the next block starts with it.
    block.limit = 63;
    block.carry = false;
  }
  const unsigned long long shifts = block.pairs & shift & _bzhi_u64(~0ull, block.limit);
  // Row and cell (the bytes less 0x80) to the Shift_JIS lead and trail.
  const __m512i row = _mm512_and_si512(w.v, set8(0x7F));
  __m512i lead =
      _mm512_and_si512(_mm512_srli_epi16(_mm512_sub_epi8(row, set8(0x21)), 1), set8(0x7F));
  lead = _mm512_add_epi8(lead, set8(0x81));
  lead = _mm512_mask_add_epi8(lead, _mm512_cmpgt_epu8_mask(lead, set8(0x9F)), lead, set8(0x40));
  const __mmask64 odd_row = _mm512_test_epi8_mask(w.before, set8(1));
  __m512i trail = _mm512_add_epi8(row, set8(0x7D));
  trail = _mm512_mask_add_epi8(trail, odd_row, row, set8(0x1F));
  trail = _mm512_mask_add_epi8(trail, _mm512_cmpge_epu8_mask(trail, set8(0x7F)), trail, set8(1));
  __m512i bytes = _mm512_mask_mov_epi8(w.v, block.pairs & ~shift, lead);
  bytes = _mm512_mask_mov_epi8(bytes, ~block.starts & ~(shifts << 1), trail);
  if (shifts == 0) {
    store(bytes, block.limit, out);
    return {block.limit, block.limit, block.carry, whole};
  }
  // The shifts dropped.
  const unsigned long long kept = ~shifts & _bzhi_u64(~0ull, block.limit);
  const auto length = static_cast<unsigned>(_mm_popcnt_u64(kept));
  store(_mm512_maskz_compress_epi8(kept, bytes), length, out);
  return {block.limit, length, block.carry, whole};
}

}  // namespace

KernelRun cp932_to_euc(const unsigned char* p, std::size_t n, unsigned char* out) {
  return steps::by_blocks(p, n, out, cp932_to_euc_block, steps::take_cp932_to_euc);
}

KernelRun euc_to_cp932(const unsigned char* p, std::size_t n, unsigned char* out) {
  return steps::by_blocks(p, n, out, euc_to_cp932_block, steps::take_euc_to_cp932);
}

}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
