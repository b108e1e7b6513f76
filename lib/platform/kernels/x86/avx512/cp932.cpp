// AVX-512 CP932 kernels: the pair parse on 64-bit masks over a 64-byte block,
// then, for UTF-16 and UTF-8, the characters packed with a byte compress,
// ASCII, half-width katakana, hiragana and katakana by arithmetic and the rest
// from the table, the UTF-8 bytes made in the registers that hold the units;
// for EUC-JP, the grid arithmetic on the bytes in place.
#include "platform/kernels/x86/avx512/cp932_decode.h"
#include "platform/kernels/x86/avx512/forms.h"

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

steps::ByteClasses classify(const unsigned char* p, std::size_t len) {
  const __m512i v = load(p, len);
  return {~static_cast<std::uint64_t>(_mm512_movepi8_mask(v)), bytes_in(v, 0xA1, 0x3F),
          lead_bytes(v), trail_bytes(v)};
}

}  // namespace

Cp932Counts count_cp932(const unsigned char* p, std::size_t n) {
  return steps::count_by_blocks(p, n, classify);
}

namespace {

inline __m512i set32(unsigned v) { return _mm512_set1_epi32(static_cast<int>(v)); }

// The decoded characters as UTF-16 at out.
struct Utf16Sink {
  explicit Utf16Sink(char16_t* to) : out(to) {}
  const char16_t* const units = steps::cp932_pair_units();
  const SymbolRow symbols{units};
  char16_t* const out;
  std::size_t o = 0;

  void ascii(__m512i v) {
    _mm512_storeu_si512(out + o, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)));
    _mm512_storeu_si512(out + o + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1)));
    o += 64;
  }
  void chars(__m512i lead, __m512i trail, __mmask32 pairs, unsigned lanes, std::size_t) {
    const Units32 c = units32(lead, trail, pairs, symbols);
    if (lanes == 32) {
      _mm512_storeu_si512(out + o, c.units);
    } else {
      __asm__ volatile("" ::: "memory");  // a masked store only for part of them
      _mm512_mask_storeu_epi16(out + o, _bzhi_u32(~0u, lanes), c.units);
    }
    if (c.table != 0) {
      // The rest from the table, one load each, written over its lane:
      // gathers measure slower here.
      alignas(64) std::uint16_t index[32];
      _mm512_store_si512(index, c.index);
      steps::table_units(c.table, index, units, out + o);
    }
    o += lanes;
  }
  bool step(const unsigned char* p, std::size_t n, std::size_t& i) {
    return steps::take_cp932_char(p, n, i, out, o);
  }
};

// The decoded characters as UTF-8 at out. A block of 16 characters is made
// in the 32-bit lanes that hold their units, its bytes packed with a byte
// compress and stored whole where the text left has room for it (see
// cp932_to_utf8).
struct Utf8Sink {
  explicit Utf8Sink(unsigned char* to) : out(to) {}
  const char16_t* const units = steps::cp932_pair_units();
  const SymbolRow symbols{units};
  unsigned char* const out;
  std::size_t o = 0;

  void ascii(__m512i v) {
    _mm512_storeu_si512(out + o, v);
    o += 64;
  }
  void chars(__m512i lead, __m512i trail, __mmask32 pairs, unsigned lanes, std::size_t left) {
    const Units32 c = units32(lead, trail, pairs, symbols);
    // The characters start in the first 64 bytes of `left`, each of the rest
    // of the text's bytes gives at least one byte: 128 bytes leave room for
    // a whole store.
    const bool roomy = left >= 128;
    for (unsigned half = 0; half < lanes; half += 16) {
      __m512i u = _mm512_cvtepu16_epi32(half == 0 ? _mm512_castsi512_si256(c.units)
                                                  : _mm512_extracti64x4_epi64(c.units, 1));
      const auto table = static_cast<__mmask16>(c.table >> half);
      if (table != 0) {
        const __m512i index = _mm512_cvtepu16_epi32(
            half == 0 ? _mm512_castsi512_si256(c.index) : _mm512_extracti64x4_epi64(c.index, 1));
        // Two units from each index (the table has a slot to spare at its end).
        u = _mm512_mask_i32gather_epi32(u, table, index, units, 2);
        u = _mm512_and_si512(u, set32(0xFFFF));
      }
      put16(u, lanes - half < 16 ? lanes - half : 16, roomy);
    }
  }
  bool step(const unsigned char* p, std::size_t n, std::size_t& i) {
    char16_t unit[1];
    std::size_t one = 0;
    if (!steps::take_cp932_char(p, n, i, unit, one)) return false;
    const unsigned u = unit[0];
    if (u < 0x80) {
      out[o++] = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      out[o++] = static_cast<unsigned char>(0xC0 | u >> 6);
      out[o++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      out[o++] = static_cast<unsigned char>(0xE0 | u >> 12);
      out[o++] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
      out[o++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
    return true;
  }

  // `count` units (1 to 16, none a surrogate), one to a 32-bit lane, as UTF-8
  // at out + o.
  void put16(__m512i u, unsigned count, bool roomy) {
    const __mmask16 ascii = _mm512_cmplt_epu32_mask(u, set32(0x80));
    const __mmask16 two = _mm512_cmplt_epu32_mask(u, set32(0x800)) & ~ascii;
    // Each lane's bytes in order, from the unit's bits 12-15, 6-11 and 0-5
    // (three bytes) or 6-10 and 0-5 (two), picked by a multishift, then
    // masked and marked. The upper lane of each 64 bits shifts by 32 more.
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
    // Every lane's first byte, and the others that are not zero.
    const unsigned long long kept =
        (_mm512_test_epi8_mask(bytes, bytes) | 0x1111111111111111ull) & _bzhi_u64(~0ull, 4 * count);
    const __m512i packed = _mm512_maskz_compress_epi8(kept, bytes);
    const auto length = static_cast<unsigned>(_mm_popcnt_u64(kept));
    if (roomy) {
      _mm512_storeu_si512(out + o, packed);
    } else {
      store(packed, length, out + o);
    }
    o += length;
  }
};

}  // namespace

KernelRun cp932_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  Utf16Sink sink(out);
  return decode_blocks(p, n, sink);
}

KernelRun cp932_to_utf8(const unsigned char* p, std::size_t n, unsigned char* out) {
  Utf8Sink sink(out);
  return decode_blocks(p, n, sink);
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
