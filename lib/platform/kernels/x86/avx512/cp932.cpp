// AVX-512 CP932 kernels: the pair parse on 64-bit masks over a 64-byte block,
// then, for UTF-16, the characters packed with a byte compress, ASCII,
// half-width katakana, hiragana and katakana by arithmetic and the rest by
// gathers from the table; for EUC-JP, the grid arithmetic on the bytes in place.
#include <immintrin.h>

#include "platform/kernels/scalar/cp932_steps.h"
#include "platform/kernels/x86/avx512/forms.h"

// GCC 12 takes the undefined vectors inside its AVX-512 intrinsics for
// uninitialized values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

inline __m512i set8(unsigned v) { return _mm512_set1_epi8(static_cast<char>(v)); }
inline __m512i set16(unsigned v) { return _mm512_set1_epi16(static_cast<short>(v)); }

// Bytes in [low, low + count).
inline __mmask64 bytes_in(__m512i v, unsigned low, unsigned count) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, set8(low)), set8(count));
}

// The first `len` bytes at p (64 or fewer), the rest zero.
inline __m512i load(const unsigned char* p, std::size_t len) {
  return len >= 64 ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(_bzhi_u64(~0ull, len), p);
}

// The first `count` bytes of v at out: a masked store only for part of them.
inline void store(__m512i v, unsigned count, unsigned char* out) {
  if (count == 64) {
    _mm512_storeu_si512(out, v);
    return;
  }
  // Kept apart from the whole store, which the compiler would otherwise turn
  // into a masked one: masked stores measure several times slower here.
  __asm__ volatile("" ::: "memory");
  _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ull, count), v);
}

inline __mmask64 lead_bytes(__m512i v) { return bytes_in(v, 0x81, 0x1F) | bytes_in(v, 0xE0, 0x1D); }
inline __mmask64 grid_lead_bytes(__m512i v) {
  return bytes_in(v, 0x81, 0x1F) | bytes_in(v, 0xE0, 0x10);
}
inline __mmask64 trail_bytes(__m512i v) {
  return bytes_in(v, 0x40, 0xBD) & ~_mm512_cmpeq_epi8_mask(v, set8(0x7F));
}

// Each lane's byte moved one lane up (the byte before it) or down (after it).
inline __m512i byte_before(__m512i v) {
  return _mm512_permutexvar_epi8(
      _mm512_set_epi8(62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
                      43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25,
                      24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                      3, 2, 1, 0, 0),
      v);
}
inline __m512i byte_after(__m512i v) {
  return _mm512_permutexvar_epi8(
      _mm512_set_epi8(63, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                      45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27,
                      26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7,
                      6, 5, 4, 3, 2, 1),
      v);
}

// A block of up to 64 bytes at p (`left` there) beside the byte after each
// (past the block, the next byte or 0) and the byte before each (before the
// block, the byte there when `carry` says the first byte trails it).
struct Window {
  std::size_t len;
  __m512i v;
  __m512i after;
  __m512i before;
};

inline Window window(const unsigned char* p, std::size_t left, bool carry) {
  Window w;
  w.len = left < 64 ? left : 64;
  w.v = load(p, w.len);
  w.after =
      _mm512_mask_set1_epi8(byte_after(w.v), 1ull << 63, static_cast<char>(left > 64 ? p[64] : 0));
  w.before =
      _mm512_mask_set1_epi8(byte_before(w.v), carry ? 1 : 0, static_cast<char>(p[carry ? -1 : 0]));
  return w;
}

// A block's parse: where pairs start (a byte of `leads` with one that can
// trail it after it, `trailed`), where characters start, and the bytes from
// its start up to the first character that is neither ASCII, one of `singles`
// nor a pair: 64 when there is none, the last pair perhaps ending past the
// block.
struct Parse {
  unsigned long long pairs;
  unsigned long long starts;
  unsigned limit;
  bool carry;  // the last pair taken ends in the next block
};

inline Parse parse(const Window& w, unsigned long long leads, unsigned long long trailed,
                   unsigned long long singles, bool carry) {
  const unsigned long long ascii = ~_mm512_movepi8_mask(w.v) & _bzhi_u64(~0ull, w.len);
  const unsigned long long first_trails = carry ? 1 : 0;
  Parse block;
  block.pairs = steps::pair_starts(leads & trailed & ~first_trails);
  block.starts = ~(block.pairs << 1 | first_trails);
  block.limit = static_cast<unsigned>(_tzcnt_u64(block.starts & ~block.pairs & ~ascii & ~singles));
  block.carry = block.limit == 64 && (block.pairs >> 63) != 0;
  return block;
}

// The pair units of lead byte 81 (symbols and punctuation, frequent in prose),
// 64 to a pair of registers.
struct SymbolRow {
  explicit SymbolRow(const char16_t* units) {
    for (int k = 0; k < 6; ++k) part[k] = _mm512_loadu_si512(units + 32 * k);
  }
  __m512i part[6];
};

// Up to 32 characters (`lanes`) as units at out: `lead` and `trail` their
// first and second bytes zero-extended, `pairs` the lanes that hold a pair.
// Lanes that are not pairs are ASCII or half-width katakana.
inline void store_units32(__m512i lead, __m512i trail, __mmask32 pairs, unsigned lanes,
                          const char16_t* units, const SymbolRow& symbols, char16_t* out) {
  __m512i u = _mm512_mask_add_epi16(lead, _mm512_cmpge_epu16_mask(lead, set16(0xA1)) & ~pairs, lead,
                                    set16(0xFEC0));
  // Hiragana (82 9F-F1) and katakana (83 40-96) follow Unicode's order.
  const __mmask32 hiragana = pairs & _mm512_cmpeq_epi16_mask(lead, set16(0x82)) &
                             _mm512_cmpge_epu16_mask(trail, set16(0x9F)) &
                             _mm512_cmple_epu16_mask(trail, set16(0xF1));
  const __mmask32 katakana = pairs & _mm512_cmpeq_epi16_mask(lead, set16(0x83)) &
                             _mm512_cmple_epu16_mask(trail, set16(0x96));
  const __mmask32 high_trail = _mm512_cmpge_epu16_mask(trail, set16(0x80));
  u = _mm512_mask_add_epi16(u, hiragana, trail, set16(0x3041 - 0x9F));
  u = _mm512_mask_add_epi16(u, katakana, trail, set16(0x30A1 - 0x40));
  u = _mm512_mask_sub_epi16(u, katakana & high_trail, u, set16(1));
  // Row 81 from the registers, by the trail byte's slot.
  __m512i slot = _mm512_sub_epi16(trail, set16(0x40));
  slot = _mm512_mask_sub_epi16(slot, high_trail, slot, set16(1));
  const __mmask32 symbol = pairs & _mm512_cmpeq_epi16_mask(lead, set16(0x81));
  if (symbol != 0) {
    const __m512i low = _mm512_permutex2var_epi16(symbols.part[0], slot, symbols.part[1]);
    const __m512i middle = _mm512_permutex2var_epi16(symbols.part[2], slot, symbols.part[3]);
    const __m512i high = _mm512_permutex2var_epi16(symbols.part[4], slot, symbols.part[5]);
    u = _mm512_mask_mov_epi16(u, symbol, low);
    u = _mm512_mask_mov_epi16(u, symbol & _mm512_cmpge_epu16_mask(slot, set16(64)), middle);
    u = _mm512_mask_mov_epi16(u, symbol & _mm512_cmpge_epu16_mask(slot, set16(128)), high);
  }
  const __mmask32 kept = _bzhi_u32(~0u, lanes);
  if (lanes == 32) {
    _mm512_storeu_si512(out, u);
  } else {
    __asm__ volatile("" ::: "memory");  // a masked store only for part of them
    _mm512_mask_storeu_epi16(out, kept, u);
  }
  unsigned table = pairs & ~hiragana & ~katakana & ~symbol & kept;
  if (table == 0) return;
  // The rest from the table, one load each on an index computed side by side
  // and written over its lane: gathers measure slower.
  __m512i row = _mm512_sub_epi16(lead, set16(0x81));
  row = _mm512_mask_sub_epi16(row, _mm512_cmpge_epu16_mask(lead, set16(0xE0)), row, set16(0x40));
  alignas(64) std::uint16_t index[32];
  _mm512_store_si512(
      index, _mm512_add_epi16(_mm512_mullo_epi16(row, set16(detail::kCp932TrailCount)), slot));
  steps::table_units(table, index, units, out);
}

}  // namespace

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

KernelRun cp932_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  const char16_t* const units = steps::cp932_pair_units();
  const SymbolRow symbols(units);
  std::size_t i = 0;
  std::size_t o = 0;
  bool carry = false;
  while (i < n) {
    if (!carry && n - i >= 64) {
      const __m512i v = _mm512_loadu_si512(p + i);
      if (_mm512_movepi8_mask(v) == 0) {
        _mm512_storeu_si512(out + o, _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v)));
        _mm512_storeu_si512(out + o + 32, _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1)));
        i += 64;
        o += 64;
        continue;
      }
    }
    const Window w = window(p + i, n - i, carry);
    const Parse block =
        parse(w, lead_bytes(w.v), trail_bytes(w.after), bytes_in(w.v, 0xA1, 0x3F), carry);
    const unsigned long long taken = block.starts & _bzhi_u64(~0ull, block.limit);
    // Each character's first and second byte, packed.
    const __m512i first = _mm512_maskz_compress_epi8(taken, w.v);
    const __m512i second = _mm512_maskz_compress_epi8(taken, w.after);
    const unsigned long long packed_pairs = _pext_u64(block.pairs, taken);
    const unsigned count = static_cast<unsigned>(_mm_popcnt_u64(taken));
    for (unsigned half = 0; half < count; half += 32) {
      const __m512i lead = _mm512_cvtepu8_epi16(half == 0 ? _mm512_castsi512_si256(first)
                                                          : _mm512_extracti64x4_epi64(first, 1));
      const __m512i trail = _mm512_cvtepu8_epi16(half == 0 ? _mm512_castsi512_si256(second)
                                                           : _mm512_extracti64x4_epi64(second, 1));
      const unsigned lanes = count - half < 32 ? count - half : 32;
      store_units32(lead, trail, static_cast<__mmask32>(packed_pairs >> half), lanes, units,
                    symbols, out + o);
      o += lanes;
    }
    carry = block.carry;
    if (block.limit == 64) {
      i += 64;
      continue;
    }
    i += block.limit;
    // What stopped the block, one character at a time; else a stop.
    if (i == n || !steps::take_cp932_char(p, n, i, out, o)) break;
  }
  return {i, o};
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
