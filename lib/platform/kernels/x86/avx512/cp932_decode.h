// The AVX-512 CP932 decode that the kernels to UTF-16 and to UTF-8 share: the
// pair parse of a 64-byte block on 64-bit masks, its characters packed with a
// byte compress, ASCII, half-width katakana, hiragana and katakana by
// arithmetic, lead byte 81 from registers and the rest from the table. The
// EUC-JP kernels share the parse.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/kernels/kernels.h"
#include "platform/kernels/scalar/cp932_steps.h"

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

// CP932 to UTF-16 as the kernel cp932_to_utf16 takes it (the longest prefix of
// ASCII, half-width katakana and pairs), a block of 64 bytes at a time.
inline KernelRun decode_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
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

}  // namespace
}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
