// AVX-512 UTF-8 <-> UTF-16 and UTF-8, UTF-16 -> CP932: UTF-8 a 64-byte window
// at a time; UTF-16 to UTF-8 sixteen units to 32-bit lanes, packed with a byte
// compress; to CP932 32 units at a time, ASCII as it is and the rest from the
// table.
#include <immintrin.h>

#include "platform/kernels/scalar/steps.h"
#include "platform/kernels/x86/avx512/forms.h"
#include "platform/kernels/x86/avx512/window.h"

NOKRA_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")

namespace nokra::platform::avx512 {
namespace {

// Keeps the first byte of every 32-bit lane, the second where `two`, the third
// where `three`: the 64-bit mask over the lanes' bytes that a compress packs.
inline __mmask64 kept_bytes(__mmask16 two, __mmask16 three) {
  __m512i keep = set32(0xFF);
  keep = _mm512_mask_or_epi32(keep, two, keep, set32(0xFF00));
  keep = _mm512_mask_or_epi32(keep, three, keep, set32(0xFF0000));
  return _mm512_test_epi8_mask(keep, keep);
}

// Sixteen units (none a surrogate), zero-extended in 32-bit lanes, as UTF-8
// at out: the bytes written, and nothing past them.
inline std::size_t encode16(__m512i u, unsigned char* out) {
  const __mmask16 two = _mm512_cmpge_epu32_mask(u, set32(0x80));
  const __mmask16 three = _mm512_cmpge_epu32_mask(u, set32(0x800));
  const __m512i low6 = _mm512_or_si512(_mm512_and_si512(u, set32(0x3F)), set32(0x80));
  const __m512i mid6 =
      _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(u, 6), set32(0x3F)), set32(0x80));
  const __m512i as2 = _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(u, 6), set32(0xC0)),
                                      _mm512_slli_epi32(low6, 8));
  const __m512i as3 =
      _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(u, 12), set32(0xE0)),
                      _mm512_or_si512(_mm512_slli_epi32(mid6, 8), _mm512_slli_epi32(low6, 16)));
  const __m512i bytes = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(u, two, as2), three, as3);
  const __mmask64 keep = kept_bytes(two, three);
  const unsigned length = static_cast<unsigned>(_mm_popcnt_u64(keep));
  _mm512_mask_storeu_epi8(out, _bzhi_u64(~0ull, length), _mm512_maskz_compress_epi8(keep, bytes));
  return length;
}

// The 16-bit entries of the units in the 32-bit lanes of `u` that `wide`
// selects, gathered (32 bits read at each entry, the upper half dropped); the
// other lanes keep their unit.
inline __m256i gather16(__m512i u, __mmask16 wide, const std::uint16_t* entries) {
  if (wide != 0) u = _mm512_mask_i32gather_epi32(u, wide, u, entries, 2);
  return _mm512_cvtepi32_epi16(u);
}

// The CP932 entries of one 256-unit page in registers, 64 to a pair of
// vectors: U+3000-U+30FF (CJK punctuation and the kana) and U+FF00-U+FFFF
// (full-width letters, half-width katakana) are most of Japanese text but the
// kanji.
struct Page {
  __m512i part[8];
  Page(const std::uint16_t* entries, unsigned first) {
    for (unsigned k = 0; k < 8; ++k) part[k] = _mm512_loadu_si512(entries + first + 32 * k);
  }
  // The entries of the units' low bytes.
  __m512i lookup(__m512i u) const {
    const __mmask32 second = _mm512_test_epi16_mask(u, _mm512_set1_epi16(0x40));
    const __mmask32 upper = _mm512_test_epi16_mask(u, _mm512_set1_epi16(0x80));
    const __m512i low =
        _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(part[0], u, part[1]), second,
                              _mm512_permutex2var_epi16(part[2], u, part[3]));
    const __m512i high =
        _mm512_mask_mov_epi16(_mm512_permutex2var_epi16(part[4], u, part[5]), second,
                              _mm512_permutex2var_epi16(part[6], u, part[7]));
    return _mm512_mask_mov_epi16(low, upper, high);
  }
};

struct Pages {
  Page kana;
  Page full_width;
};

// The entries of the first `m` (1 to 16) units of `packed` by a gather no
// wider than it needs.
inline __m256i gather_packed(__m256i packed, unsigned m, const std::uint16_t* entries) {
  if (m <= 8) {
    const __m256i got = _mm256_mmask_i32gather_epi32(
        _mm256_setzero_si256(), static_cast<__mmask8>(_bzhi_u32(0xFF, m)),
        _mm256_cvtepu16_epi32(_mm256_castsi256_si128(packed)), entries, 2);
    return _mm256_castsi128_si256(_mm256_cvtepi32_epi16(got));
  }
  return _mm512_cvtepi32_epi16(_mm512_mask_i32gather_epi32(
      _mm512_setzero_si512(), static_cast<__mmask16>(_bzhi_u32(0xFFFF, m)),
      _mm512_cvtepu16_epi32(packed), entries, 2));
}

// The entries of the units that `wide` selects: from the pages where they
// hold them, the rest packed and gathered.
inline __m512i paged_entries(__m512i u, __mmask32 wide, const Pages& pages,
                             const std::uint16_t* entries) {
  const __m512i page = _mm512_and_si512(u, _mm512_set1_epi16(static_cast<short>(0xFF00)));
  const __mmask32 kana = _mm512_mask_cmpeq_epi16_mask(wide, page, _mm512_set1_epi16(0x3000));
  const __mmask32 full_width =
      _mm512_mask_cmpeq_epi16_mask(wide, page, _mm512_set1_epi16(static_cast<short>(0xFF00)));
  __m512i code = u;
  if (kana != 0) code = _mm512_mask_mov_epi16(code, kana, pages.kana.lookup(u));
  if (full_width != 0) code = _mm512_mask_mov_epi16(code, full_width, pages.full_width.lookup(u));
  const __mmask32 rest = wide & ~kana & ~full_width;
  if (rest == 0) return code;
  const __m512i packed = _mm512_maskz_compress_epi16(rest, u);
  const unsigned m = static_cast<unsigned>(_mm_popcnt_u32(rest));
  const __m256i first = gather_packed(_mm512_castsi512_si256(packed), m < 16 ? m : 16, entries);
  const __m256i second = m > 16
                             ? gather_packed(_mm512_extracti64x4_epi64(packed, 1), m - 16, entries)
                             : _mm256_setzero_si256();
  return _mm512_mask_expand_epi16(code, rest,
                                  _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1));
}

// The CP932 bytes of the first `count` (at most 32) units in `u` at out + o:
// ASCII as itself, the rest from the table, through the pages when given.
// Returns the units taken: all, or those before the first without a CP932
// form (surrogates have none). The pages measured faster in the UTF-8
// kernel, on prose; the UTF-16 kernel, with nothing else to do between its
// gathers, does better gathering every unit.
inline unsigned encode32(__m512i u, unsigned count, const std::uint16_t* entries,
                         const Pages* pages, unsigned char* out, std::size_t& o) {
  const __mmask32 valid = _bzhi_u32(~0u, count);
  const __mmask32 wide = _mm512_mask_cmpge_epu16_mask(valid, u, _mm512_set1_epi16(0x80));
  if (wide == 0) {
    _mm512_mask_storeu_epi8(out + o, _bzhi_u64(~0ull, count),
                            _mm512_castsi256_si512(_mm512_cvtepi16_epi8(u)));
    o += count;
    return count;
  }
  __m512i code;
  if (pages != nullptr) {
    code = paged_entries(u, wide, *pages, entries);
  } else {
    const __m256i first = gather16(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(u)),
                                   static_cast<__mmask16>(wide), entries);
    const __m256i second = gather16(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(u, 1)),
                                    static_cast<__mmask16>(wide >> 16), entries);
    code = _mm512_inserti64x4(_mm512_castsi256_si512(first), second, 1);
  }
  const __mmask32 missing = _mm512_mask_cmpeq_epi16_mask(wide, code, _mm512_setzero_si512());
  const unsigned taken = missing != 0 ? static_cast<unsigned>(_tzcnt_u32(missing)) : count;
  const __mmask32 ok = _bzhi_u32(valid, taken);
  const __mmask32 pair = _mm512_mask_cmpge_epu16_mask(ok, code, _mm512_set1_epi16(0x100));
  const __mmask64 keep =
      _pdep_u64(ok, 0x5555555555555555ull) | _pdep_u64(pair, 0xAAAAAAAAAAAAAAAAull);
  const unsigned length = static_cast<unsigned>(_mm_popcnt_u64(keep));
  _mm512_mask_storeu_epi8(out + o, _bzhi_u64(~0ull, length),
                          _mm512_maskz_compress_epi8(keep, code));
  o += length;
  return taken;
}

}  // namespace

KernelRun utf8_to_utf16(const unsigned char* p, std::size_t n, char16_t* out) {
  struct Sink {
    char16_t* out;
    void ascii(__m512i v, unsigned from, unsigned count, std::size_t& o) const {
      const __m512i bytes = from_byte(v, from);
      const __m512i low = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(bytes));
      const __m512i high = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(bytes, 1));
      if (count <= 32) {
        _mm512_mask_storeu_epi16(out + o, _bzhi_u32(~0u, count), low);
      } else {
        _mm512_storeu_si512(out + o, low);
        _mm512_mask_storeu_epi16(out + o + 32, _bzhi_u32(~0u, count - 32), high);
      }
      o += count;
    }
    unsigned chars(__m512i v, Mask ends, unsigned count, std::size_t& o) const {
      store_units(decode(v, ends), count, out + o);
      o += count;
      return count;
    }
    bool step(const unsigned char* p, std::size_t n, std::size_t& i, std::size_t& o) const {
      return steps::take_utf8_char(p, n, i, out, o);
    }
  };
  return run_windows(p, n, Sink{out});
}

KernelRun utf8_to_cp932(const unsigned char* p, std::size_t n, unsigned char* out) {
  struct Sink {
    unsigned char* out;
    const std::uint16_t* entries;
    Pages pages;
    void ascii(__m512i v, unsigned from, unsigned count, std::size_t& o) const {
      _mm512_mask_storeu_epi8(out + o, _bzhi_u64(~0ull, count), from_byte(v, from));
      o += count;
    }
    unsigned chars(__m512i v, Mask ends, unsigned count, std::size_t& o) const {
      const Packed units = decode(v, ends);
      const unsigned first = count < 32 ? count : 32;
      const unsigned taken = encode32(unit_words(units, 0), first, entries, &pages, out, o);
      if (taken < first || count <= 32) return taken;
      return 32 + encode32(unit_words(units, 1), count - 32, entries, &pages, out, o);
    }
    bool step(const unsigned char* p, std::size_t n, std::size_t& i, std::size_t& o) const {
      char16_t unit;
      const std::size_t taken = steps::utf8_char(p + i, n - i, unit);
      if (taken == 0) return false;
      if (unit < 0x80) {
        out[o++] = static_cast<unsigned char>(unit);
      } else {
        const std::uint16_t entry = entries[unit];
        if (entry == 0) return false;
        out[o++] = static_cast<unsigned char>(entry);
        if (entry >= 0x100) out[o++] = static_cast<unsigned char>(entry >> 8);
      }
      i += taken;
      return true;
    }
  };
  const std::uint16_t* const entries = cp932_encode_entries();
  return run_windows(p, n, Sink{out, entries, {Page(entries, 0x3000), Page(entries, 0xFF00)}});
}

KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out) {
  std::size_t i = 0;
  std::size_t o = 0;
  while (n - i >= 32) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const __mmask32 high = _mm512_test_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(0xFF80)));
    if (high == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), _mm512_cvtepi16_epi8(v));
      i += 32;
      o += 32;
      continue;
    }
    const __mmask32 surrogate =
        _mm512_cmpeq_epi16_mask(_mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF800))),
                                _mm512_set1_epi16(static_cast<short>(0xD800)));
    if (surrogate != 0) break;
    o += encode16(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)), out + o);
    o += encode16(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1)), out + o);
    i += 32;
  }
  while (i < n && steps::take_utf16_unit(p, i, out, o)) {
  }
  return {i, o};
}

KernelRun utf16_to_cp932(const char16_t* p, std::size_t n, unsigned char* out) {
  const std::uint16_t* const entries = cp932_encode_entries();
  std::size_t i = 0;
  std::size_t o = 0;
  if (n >= 16) {
    while (i < n) {
      const unsigned count = n - i < 32 ? static_cast<unsigned>(n - i) : 32;
      const __m512i u = count == 32 ? _mm512_loadu_si512(p + i)
                                    : _mm512_maskz_loadu_epi16(_bzhi_u32(~0u, count), p + i);
      const unsigned taken = encode32(u, count, entries, nullptr, out, o);
      if (taken < count) return {i + taken, o};
      // Not i += taken: where the next block lies does not wait on this one.
      i += count;
    }
    return {i, o};
  }
  // A short text: the setting up of the vector forms would cost more.
  for (; i < n; ++i) {
    const unsigned u = p[i];
    if (u < 0x80) {
      out[o++] = static_cast<unsigned char>(u);
      continue;
    }
    const std::uint16_t entry = entries[u];
    if (entry == 0) break;
    out[o] = static_cast<unsigned char>(entry);
    if (entry >= 0x100) out[o + 1] = static_cast<unsigned char>(entry >> 8);
    o += entry >= 0x100 ? 2 : 1;
  }
  return {i, o};
}

}  // namespace nokra::platform::avx512

NOKRA_TARGET_REGION_END
