// Code-page converters for CP932 (table-driven) and UTF-8.
#include "platform/codepage.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/ascii_scan.h"
#include "platform/cp932_table.h"

#if NOKRA_ASCII_SSE2
#include <tmmintrin.h>
#endif

namespace nokra::platform {
namespace {

using detail::kCp932EncodeBlockOf;
using detail::kCp932LeadBase;
using detail::kCp932Pair;
using detail::kCp932Single;
using detail::kCp932TrailSlot;

constexpr char16_t kCp932Substitute = 0x30FB;  // KATAKANA MIDDLE DOT
constexpr char16_t kReplacement = 0xFFFD;
constexpr unsigned char kDefaultByte = 0x3F;  // '?'

// How a converter runs: counting what it would write (out is not touched),
// writing to out (which the caller has made large enough), or writing until the
// first ill-formed UTF-8 sequence, where the estimate of the output may fall
// short (only the UTF-8 decoder stops there).
enum class Mode { kCount, kWrite, kWriteUntilIllFormed };

// What a converter did: the units counted or written, and where it stopped
// (the end of the input unless it stopped at an ill-formed sequence).
template <class In>
struct Progress {
  std::size_t n;
  const In* stop;
};

// ---------------------------------------------------------------- emitters

// The decoders below hand each character to an emitter, which writes it in the
// target encoding: UTF-16, CP932 or UTF-8.

struct EmitUtf16 {
  using Out = char16_t;
  static void ascii(const unsigned char* p, std::size_t k, Out* out) { widen(p, k, out); }
  void units8(const char16_t* units, Out* out, std::size_t& n) {
    std::memcpy(out + n, units, 8 * sizeof(char16_t));
    n += 8;
  }
  template <bool kWrite>
  void unit(unsigned u, Out* out, std::size_t& n) {
    if constexpr (kWrite) out[n] = static_cast<char16_t>(u);
    ++n;
  }
  template <bool kWrite>
  void supplementary(unsigned cp, Out* out, std::size_t& n) {
    unit<kWrite>(0xD7C0 + (cp >> 10), out, n);
    unit<kWrite>(0xDC00 | (cp & 0x3FF), out, n);
  }
};

// The encode entry of a UTF-16 unit: its CP932 bytes in memory order, as one
// 16-bit value (lead and trail byte, or the single byte and 0, or 0 and 0).
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The entry's second byte is 0 unless the code is a pair.
inline bool is_pair(std::uint16_t entry) {
  return (kLittleEndian ? entry >> 8 : entry & 0xFF) != 0;
}

// The committed table shares blocks of 256 entries; the converters read it
// flattened, one entry per unit (128 KiB, built on first use), so that each
// lookup is one load rather than two dependent ones.
const std::uint16_t* cp932_entries() {
  static const struct Flat {
    Flat() {
      for (unsigned u = 0; u < 0x10000; ++u) {
        std::memcpy(&entries[u], kCp932EncodeBlockOf[u >> 8] + 2 * (u & 0xFF), 2);
      }
    }
    std::uint16_t entries[0x10000];
  } flat;
  return flat.entries;
}

// The entries of four units as their bytes in memory order, and whether all
// four are pairs.
inline std::uint64_t cp932_entries4(const std::uint16_t* table, const char16_t* units,
                                    bool& pairs) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t entry = table[units[i]];
    pairs &= is_pair(entry);
    std::uint16_t ordered = entry;  // the two bytes as they lie in memory, first in the low half
    if constexpr (!kLittleEndian) ordered = static_cast<std::uint16_t>(entry >> 8 | entry << 8);
    bytes |= std::uint64_t{ordered} << (16 * i);
  }
  if constexpr (!kLittleEndian) bytes = __builtin_bswap64(bytes);
  return bytes;
}

inline unsigned char first_byte(std::uint16_t entry) {
  return static_cast<unsigned char>(kLittleEndian ? entry & 0xFF : entry >> 8);
}

struct EmitCp932 {
  using Out = unsigned char;
  bool defaulted = false;
  const std::uint16_t* table = cp932_entries();
  std::uint16_t entry(unsigned u) const { return table[u]; }
  static void ascii(const unsigned char* p, std::size_t k, Out* out) { std::memcpy(out, p, k); }
  // A unit at or above 0x80: its pair, its single byte, or '?' when it has no
  // CP932 form (surrogates have none).
  template <bool kWrite>
  void unit(unsigned u, Out* out, std::size_t& n) {
    const std::uint16_t code = entry(u);
    if (is_pair(code)) {
      if constexpr (kWrite) std::memcpy(out + n, &code, 2);
      n += 2;
      return;
    }
    if (code == 0) defaulted = true;
    if constexpr (kWrite) out[n] = code != 0 ? first_byte(code) : kDefaultByte;
    ++n;
  }
  // A character beyond U+FFFF has no CP932 form: one '?' for it.
  template <bool kWrite>
  void supplementary(unsigned, Out* out, std::size_t& n) {
    unit<kWrite>(0xD800, out, n);
  }
  // Eight units as eight pairs (16 bytes at out), as kanji and kana are; false
  // (nothing written) when some unit is not a pair.
  // (The bytes are gathered in registers: stored unit by unit and read back
  // whole they would stall on store forwarding.)
  bool pairs8(const char16_t* units, Out* out) const {
    bool pairs = true;
    const std::uint64_t low = cp932_entries4(table, units, pairs);
    const std::uint64_t high = cp932_entries4(table, units + 4, pairs);
    if (pairs) {
      std::memcpy(out, &low, 8);
      std::memcpy(out + 8, &high, 8);
    }
    return pairs;
  }
  void units8(const char16_t* units, Out* out, std::size_t& n) {
    if (pairs8(units, out + n)) {
      n += 16;
      return;
    }
    for (int i = 0; i < 8; ++i) unit<true>(units[i], out, n);
  }
};

// A code point below U+10000 as three UTF-8 bytes.
inline void put3(unsigned cp, unsigned char* out) {
  out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
  out[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
}

inline void put2(unsigned cp, unsigned char* out) {
  out[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
  out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
}

// For the CP932 decoder, whose units are never surrogates.
struct EmitUtf8 {
  using Out = unsigned char;
  static void ascii(const unsigned char* p, std::size_t k, Out* out) { std::memcpy(out, p, k); }
  template <bool kWrite>
  void unit(unsigned u, Out* out, std::size_t& n) {
    if (u >= 0x800) {
      if constexpr (kWrite) put3(u, out + n);
      n += 3;
    } else if (u >= 0x80) {
      if constexpr (kWrite) put2(u, out + n);
      n += 2;
    } else {
      if constexpr (kWrite) out[n] = static_cast<unsigned char>(u);
      ++n;
    }
  }
};

// ---------------------------------------------------------------- three-byte blocks

// Kana and kanji are three bytes in UTF-8 and come in runs; these take eight at
// a time. They read and write a little beyond the eight characters, as noted.
#if NOKRA_ASCII_SSE2
inline std::uint32_t load32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight characters U+0800-U+FFFF (no surrogates) in the 24 bytes at p as eight
// units; false, with nothing written, when the bytes are anything else. Reads
// 25 bytes.
inline bool decode8_three_byte(const unsigned char* p, char16_t* units) {
  const auto four = [p](int first) {
    const unsigned char* q = p + 3 * first;
    return _mm_set_epi32(static_cast<int>(load32(q + 9)), static_cast<int>(load32(q + 6)),
                         static_cast<int>(load32(q + 3)), static_cast<int>(load32(q)));
  };
  const __m128i a = four(0);
  const __m128i b = four(4);
  // Lead byte 1110xxxx, two continuation bytes 10xxxxxx (the fourth byte is the
  // next character's and is ignored).
  const __m128i pattern_mask = _mm_set1_epi32(0x00C0C0F0);
  const __m128i pattern = _mm_set1_epi32(0x008080E0);
  const __m128i shaped = _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(a, pattern_mask), pattern),
                                       _mm_cmpeq_epi32(_mm_and_si128(b, pattern_mask), pattern));
  if (_mm_movemask_epi8(shaped) != 0xFFFF) return false;
  const auto value = [](__m128i x) {
    const __m128i high = _mm_slli_epi32(_mm_and_si128(x, _mm_set1_epi32(0x0F)), 12);
    const __m128i middle = _mm_srli_epi32(_mm_and_si128(x, _mm_set1_epi32(0x3F00)), 2);
    const __m128i low = _mm_and_si128(_mm_srli_epi32(x, 16), _mm_set1_epi32(0x3F));
    return _mm_or_si128(high, _mm_or_si128(middle, low));
  };
  const __m128i va = value(a);
  const __m128i vb = value(b);
  // Overlong forms (below U+0800) and surrogates are ill-formed.
  const __m128i min = _mm_set1_epi32(0x800);
  const __m128i top = _mm_set1_epi32(0xF800);
  const __m128i surrogate = _mm_set1_epi32(0xD800);
  const __m128i bad =
      _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(va, min), _mm_cmplt_epi32(vb, min)),
                   _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(va, top), surrogate),
                                _mm_cmpeq_epi32(_mm_and_si128(vb, top), surrogate)));
  if (_mm_movemask_epi8(bad) != 0) return false;
  // 32 to 16 bits: the signed pack saturates, so the values are moved into its
  // range and back.
  const __m128i bias = _mm_set1_epi32(0x8000);
  const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(va, bias), _mm_sub_epi32(vb, bias));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(units),
                   _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000))));
  return true;
}

// The UTF-8 bytes of units U+0800-U+FFFF, one unit in each 32-bit lane: lead,
// middle and last byte, then 0.
inline __m128i three_bytes(__m128i x) {
  const __m128i lead = _mm_srli_epi32(x, 12);
  const __m128i middle = _mm_and_si128(_mm_slli_epi32(x, 2), _mm_set1_epi32(0x3F00));
  const __m128i last = _mm_and_si128(_mm_slli_epi32(x, 16), _mm_set1_epi32(0x3F0000));
  return _mm_or_si128(_mm_or_si128(lead, middle), _mm_or_si128(last, _mm_set1_epi32(0x8080E0)));
}

// Eight units U+0800-U+FFFF (no surrogates) at p as 24 UTF-8 bytes at out;
// false, with nothing written, for any other units. Writes 26 bytes.
inline bool encode8_three_byte(const char16_t* p, unsigned char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i top = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
  const __m128i bad =
      _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                   _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
  if (_mm_movemask_epi8(bad) != 0) return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = three_bytes(_mm_unpacklo_epi16(v, zero));
  const __m128i hi = three_bytes(_mm_unpackhi_epi16(v, zero));
  // Two lanes of a 64-bit half as six bytes.
  const auto squeeze = [](__m128i x) {
    const auto q = static_cast<std::uint64_t>(_mm_cvtsi128_si64(x));
    return (q & 0xFFFFFF) | (q >> 8 & 0xFFFFFF000000);
  };
  const std::uint64_t parts[4] = {squeeze(lo), squeeze(_mm_unpackhi_epi64(lo, lo)), squeeze(hi),
                                  squeeze(_mm_unpackhi_epi64(hi, hi))};
  for (int i = 0; i < 4; ++i) std::memcpy(out + 6 * i, &parts[i], 8);
  return true;
}

// A run of such units at p, eight at a time while eight are there: the units
// taken (3 bytes each at out). Each form writes a little past its last block,
// and takes a block only while enough units follow for that to fall in their
// output. SSSE3, where the processor has it, squeezes the lanes in one shuffle.
std::size_t encode_three_byte_run_sse2(const char16_t* p, const char16_t* end, unsigned char* out) {
  const char16_t* const start = p;
  while (end - p >= 10 && encode8_three_byte(p, out)) {  // two bytes past: two units after
    p += 8;
    out += 24;
  }
  return static_cast<std::size_t>(p - start);
}

__attribute__((target("ssse3"))) std::size_t encode_three_byte_run_ssse3(const char16_t* p,
                                                                         const char16_t* end,
                                                                         unsigned char* out) {
  const char16_t* const start = p;
  const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 12) {  // four bytes past: four units after
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i top = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i bad =
        _mm_or_si128(_mm_cmpeq_epi16(top, zero),
                     _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
    if (_mm_movemask_epi8(bad) != 0) break;
    const __m128i lo = three_bytes(_mm_unpacklo_epi16(v, zero));
    const __m128i hi = three_bytes(_mm_unpackhi_epi16(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lo, squeeze));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_shuffle_epi8(hi, squeeze));
    p += 8;
    out += 24;
  }
  return static_cast<std::size_t>(p - start);
}

std::size_t encode_three_byte_run(const char16_t* p, const char16_t* end, unsigned char* out) {
  using Run = std::size_t (*)(const char16_t*, const char16_t*, unsigned char*);
  static const Run run =
      __builtin_cpu_supports("ssse3") ? encode_three_byte_run_ssse3 : encode_three_byte_run_sse2;
  return run(p, end, out);
}
#endif

// ---------------------------------------------------------------- ASCII runs

// Takes the run of ASCII at p, and copies it to out + n when writing: bytes
// through the emitter, UTF-16 units narrowed to bytes.
template <bool kWrite, class Emit>
inline void take_ascii(const unsigned char*& p, const unsigned char* end, typename Emit::Out* out,
                       std::size_t& n) {
  const std::size_t k = ascii_prefix(p, end);
  if constexpr (kWrite) Emit::ascii(p, k, out + n);
  n += k;
  p += k;
}

template <bool kWrite>
inline void take_ascii(const char16_t*& p, const char16_t* end, unsigned char* out,
                       std::size_t& n) {
  const std::size_t k = ascii_prefix(p, end);
  if constexpr (kWrite) narrow(p, k, out + n);
  n += k;
  p += k;
}

// ---------------------------------------------------------------- decoders

template <Mode kMode, class Emit>
Progress<unsigned char> decode_cp932(const unsigned char* p, const unsigned char* const end,
                                     typename Emit::Out* const out, Emit& emit) {
  constexpr bool kWrite = kMode != Mode::kCount;
  std::size_t n = 0;
  while (p < end) {
    unsigned b = *p;
    if (b < 0x80) {
      take_ascii<kWrite, Emit>(p, end, out, n);
      continue;
    }
    // Double-byte characters come in runs: take defined pairs while they last.
    // A byte that is not a lead byte, or one that is not a trail byte, leads to
    // a zero entry as an undefined pair does.
    while (end - p >= 2) {
      const char16_t unit = kCp932Pair[kCp932LeadBase[p[0]] + kCp932TrailSlot[p[1]]];
      if (unit == 0) break;
      emit.template unit<kWrite>(unit, out, n);
      p += 2;
    }
    if (p == end) break;
    b = *p;
    if (b < 0x80) continue;
    char16_t unit = kCp932Single[b];
    if (unit != 0) {
      ++p;
    } else if (end - p >= 2 && kCp932TrailSlot[p[1]] < detail::kCp932TrailCount) {
      unit = kCp932Substitute;  // an undefined pair: one substitute for both bytes
      p += 2;
    } else {
      // A lead byte cut by the end of the input, or followed by a byte that
      // cannot be a trail byte: the lead byte alone is replaced and the other
      // byte is converted on its own, so a stray lead byte never swallows a
      // control character or a quote.
      unit = kCp932Substitute;
      ++p;
    }
    emit.template unit<kWrite>(unit, out, n);
  }
  return {n, end};
}

// Bytes that follow the first byte of a multi-byte sequence, when what is there
// is not a whole well-formed sequence: the length of the maximal subpart (the
// longest prefix of a well-formed sequence, at least the first byte), which
// becomes one U+FFFD.
inline std::ptrdiff_t utf8_subpart(const unsigned char* p, std::ptrdiff_t left) {
  const unsigned b = p[0];
  int need;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) lo = 0xA0;  // shorter forms are overlong
    if (b == 0xED) hi = 0x9F;  // ED A0-BF would be surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 1;  // a continuation byte, C0, C1 or F5-FF starts nothing
  }
  if (left < 2 || p[1] < lo || p[1] > hi) return 1;
  std::ptrdiff_t i = 2;
  while (i < need && i < left && (p[i] & 0xC0) == 0x80) ++i;
  return i;
}

template <Mode kMode, class Emit>
Progress<unsigned char> decode_utf8(const unsigned char* p, const unsigned char* const end,
                                    typename Emit::Out* const out, Emit& emit) {
  constexpr bool kWrite = kMode != Mode::kCount;
  std::size_t n = 0;
  while (p < end) {
    unsigned b = *p;
    if (b < 0x80) {
      take_ascii<kWrite, Emit>(p, end, out, n);
      continue;
    }
    // Three-byte characters (kana, kanji) come in runs: take them while they
    // last, eight at a time where the vector form sees eight.
    for (int scalar = 0; end - p >= 3; --scalar) {
#if NOKRA_ASCII_SSE2
      if constexpr (kWrite) {
        char16_t units[8];
        if (scalar <= 0 && end - p >= 25) {
          if (decode8_three_byte(p, units)) {
            emit.units8(units, out, n);
            p += 24;
            continue;
          }
          scalar = 8;  // something else among the next eight: take them one by one
        }
      }
#endif
      const unsigned c0 = p[0];
      const unsigned c1 = p[1];
      const unsigned c2 = p[2];
      const unsigned cp = (c0 & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
      if ((((c0 & 0xF0) ^ 0xE0) | ((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80)) != 0 || cp < 0x800 ||
          cp - 0xD800 < 0x800) {
        break;
      }
      emit.template unit<kWrite>(cp, out, n);
      p += 3;
    }
    if (p == end) break;
    b = *p;
    if (b < 0x80) continue;
    const std::ptrdiff_t left = end - p;
    // Well-formed sequences decode, then the value is checked for overlong
    // forms, surrogates and the upper limit; anything else takes utf8_subpart.
    if (b >= 0xE0 && b < 0xF0 && left >= 3) {
      const unsigned c1 = p[1];
      const unsigned c2 = p[2];
      const unsigned cp = (b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
      if ((((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80)) == 0 && cp >= 0x800 &&
          cp - 0xD800 >= 0x800) {
        emit.template unit<kWrite>(cp, out, n);
        p += 3;
        continue;
      }
    } else if (b >= 0xC2 && b < 0xE0 && left >= 2) {
      const unsigned c1 = p[1];
      if ((c1 & 0xC0) == 0x80) {
        emit.template unit<kWrite>((b & 0x1F) << 6 | (c1 & 0x3F), out, n);
        p += 2;
        continue;
      }
    } else if (b >= 0xF0 && b < 0xF5 && left >= 4) {
      const unsigned c1 = p[1];
      const unsigned c2 = p[2];
      const unsigned c3 = p[3];
      const unsigned cp = (b & 0x07) << 18 | (c1 & 0x3F) << 12 | (c2 & 0x3F) << 6 | (c3 & 0x3F);
      if ((((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80) | ((c3 & 0xC0) ^ 0x80)) == 0 &&
          cp >= 0x10000 && cp <= 0x10FFFF) {
        emit.template supplementary<kWrite>(cp, out, n);
        p += 4;
        continue;
      }
    }
    if constexpr (kMode == Mode::kWriteUntilIllFormed) return {n, p};
    p += utf8_subpart(p, left);
    emit.template unit<kWrite>(kReplacement, out, n);
  }
  return {n, end};
}

// ---------------------------------------------------------------- encoders

template <Mode kMode>
std::size_t utf16_to_cp932(const char16_t* p, const char16_t* const end, unsigned char* const out,
                           bool& used_default) {
  constexpr bool kWrite = kMode != Mode::kCount;
  EmitCp932 emit;
  std::size_t n = 0;
  while (p < end) {
    if (*p < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Double-byte characters come in runs: take them while they last, eight
    // at a time while all eight are pairs.
    if constexpr (kWrite) {
      while (end - p >= 8 && emit.pairs8(p, out + n)) {
        n += 16;
        p += 8;
      }
    }
    while (p < end) {
      const std::uint16_t entry = emit.entry(*p);
      if (!is_pair(entry)) break;
      if constexpr (kWrite) std::memcpy(out + n, &entry, 2);
      n += 2;
      ++p;
    }
    if (p == end) break;
    const unsigned u = *p;
    if (u < 0x80) continue;
    emit.unit<kWrite>(u, out, n);
    ++p;
    // A surrogate pair is one character: one '?' for both units.
    if (u - 0xD800u < 0x400 && p < end && *p - 0xDC00u < 0x400) ++p;
  }
  if (emit.defaulted) used_default = true;
  return n;
}

template <Mode kMode>
std::size_t utf16_to_utf8(const char16_t* p, const char16_t* const end, unsigned char* const out) {
  constexpr bool kWrite = kMode != Mode::kCount;
  std::size_t n = 0;
  while (p < end) {
    if (*p < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Three-byte characters (kana, kanji) come in runs: take them while they
    // last, eight at a time where the vector form sees eight, else one by one
    // for the next eight.
    for (int scalar = 0; p < end && *p >= 0x800 && *p - 0xD800u >= 0x800; --scalar) {
#if NOKRA_ASCII_SSE2
      if constexpr (kWrite) {
        if (scalar <= 0 && end - p >= 10) {
          const std::size_t taken = encode_three_byte_run(p, end, out + n);
          n += 3 * taken;
          p += taken;
          scalar = 8;
          continue;
        }
      }
#endif
      if constexpr (kWrite) put3(*p, out + n);
      n += 3;
      ++p;
    }
    if (p == end) break;
    const unsigned v = *p;
    if (v < 0x80) continue;
    ++p;
    if (v < 0x800) {
      if constexpr (kWrite) put2(v, out + n);
      n += 2;
    } else if (v < 0xDC00 && p < end && *p - 0xDC00u < 0x400) {
      const unsigned cp = 0x10000 + ((v - 0xD800) << 10) + (*p - 0xDC00u);
      if constexpr (kWrite) {
        out[n] = static_cast<unsigned char>(0xF0 | cp >> 18);
        out[n + 1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
        out[n + 2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        out[n + 3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      }
      n += 4;
      ++p;
    } else {
      if constexpr (kWrite) put3(kReplacement, out + n);  // a lone surrogate
      n += 3;
    }
  }
  return n;
}

// ---------------------------------------------------------------- estimates

// Counts of byte classes in UTF-8 text: continuation bytes (80-BF), bytes that
// start a multi-byte sequence or nothing (C0-FF), and of those F0-FF.
struct Utf8Classes {
  std::size_t continuation = 0;
  std::size_t lead = 0;
  std::size_t lead4 = 0;
};

Utf8Classes classify_utf8(const unsigned char* p, std::size_t n) {
  Utf8Classes c;
  std::size_t i = 0;
#if NOKRA_ASCII_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i below_c0 = _mm_set1_epi8(-64);
  const __m128i above_ef = _mm_set1_epi8(-17);
  while (n - i >= 16) {
    // Byte counters take at most 255 blocks before they are summed.
    __m128i cont = zero, lead = zero, lead4 = zero;
    for (int blocks = 0; blocks < 255 && n - i >= 16; ++blocks, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i high = _mm_cmplt_epi8(v, zero);
      const __m128i is_cont = _mm_cmplt_epi8(v, below_c0);
      cont = _mm_sub_epi8(cont, is_cont);
      lead = _mm_sub_epi8(lead, _mm_andnot_si128(is_cont, high));
      lead4 = _mm_sub_epi8(lead4, _mm_and_si128(_mm_cmpgt_epi8(v, above_ef), high));
    }
    const auto sum = [zero](__m128i counts) {
      const __m128i s = _mm_sad_epu8(counts, zero);
      return static_cast<std::size_t>(_mm_cvtsi128_si32(s)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    };
    c.continuation += sum(cont);
    c.lead += sum(lead);
    c.lead4 += sum(lead4);
  }
#endif
  for (; i < n; ++i) {
    const unsigned b = p[i];
    c.continuation += (b & 0xC0) == 0x80;
    c.lead += b >= 0xC0;
    c.lead4 += b >= 0xF0;
  }
  return c;
}

// UTF-16 units by class: below 0x80, below 0x800, surrogates (D800-DFFF) and
// half-width katakana (FF61-FF9F, single bytes in CP932).
struct Utf16Classes {
  std::size_t below_80 = 0;
  std::size_t below_800 = 0;
  std::size_t surrogates = 0;
  std::size_t half_width_kana = 0;
};

template <bool kForUtf8>
Utf16Classes classify_utf16(const char16_t* p, std::size_t n) {
  Utf16Classes c;
  std::size_t i = 0;
#if NOKRA_ASCII_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i mask_80 = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i mask_800 = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  const __m128i kana_first = _mm_set1_epi16(static_cast<short>(0xFF61));
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i kana_limit = _mm_set1_epi16(static_cast<short>(0x803F));  // 0x3F, sign flipped
  while (n - i >= 8) {
    // 16-bit counters take at most 32767 blocks before they are summed.
    __m128i a = zero, b = zero, s = zero;
    for (int blocks = 0; blocks < 32767 && n - i >= 8; ++blocks, i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      a = _mm_sub_epi16(a, _mm_cmpeq_epi16(_mm_and_si128(v, mask_80), zero));
      if constexpr (kForUtf8) {
        const __m128i top = _mm_and_si128(v, mask_800);
        b = _mm_sub_epi16(b, _mm_cmpeq_epi16(top, zero));
        s = _mm_sub_epi16(s, _mm_cmpeq_epi16(top, surrogate));
      } else {
        const __m128i offset = _mm_xor_si128(_mm_sub_epi16(v, kana_first), sign);
        b = _mm_sub_epi16(b, _mm_cmplt_epi16(offset, kana_limit));
      }
    }
    const auto sum = [ones](__m128i counts) {
      const __m128i s4 = _mm_madd_epi16(counts, ones);
      alignas(16) std::int32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), s4);
      return static_cast<std::size_t>(lanes[0]) + static_cast<std::size_t>(lanes[1]) +
             static_cast<std::size_t>(lanes[2]) + static_cast<std::size_t>(lanes[3]);
    };
    c.below_80 += sum(a);
    if constexpr (kForUtf8) {
      c.below_800 += sum(b);
      c.surrogates += sum(s);
    } else {
      c.half_width_kana += sum(b);
    }
  }
#endif
  for (; i < n; ++i) {
    const unsigned u = p[i];
    c.below_80 += u < 0x80;
    c.below_800 += u < 0x800;
    c.surrogates += u - 0xD800u < 0x800;
    c.half_width_kana += u - 0xFF61u < 0x3F;
  }
  return c;
}

// Output of CP932 text when each double-byte character gives `per_pair` units
// and each other non-ASCII byte `per_single`: the parse of the decoder above,
// without its tables.
std::size_t measure_cp932(const unsigned char* p, const unsigned char* const end,
                          std::size_t per_pair, std::size_t per_single) {
  std::size_t n = 0;
  while (p < end) {
    if (*p < 0x80) {
      take_ascii<false, EmitUtf16>(p, end, nullptr, n);
      continue;
    }
    // A lead byte (no single-byte form) and a trail byte make one character.
    while (p < end && *p >= 0x80) {
      if (kCp932Single[*p] == 0 && end - p >= 2 &&
          kCp932TrailSlot[p[1]] < detail::kCp932TrailCount) {
        n += per_pair;
        p += 2;
      } else {
        n += per_single;
        ++p;
      }
    }
  }
  return n;
}

// ---------------------------------------------------------------- frames

bool is_cp932(unsigned code_page) {
  return code_page == kCodePageAnsi || code_page == kCodePage932;
}

// The common frame of both directions: checks the arguments, measures, checks
// the room and converts. `worst` is the most output one input element can give,
// so that a destination of worst * count elements is written in one pass.
template <typename In, typename Out, typename Convert>
int run(const In* source, int length, Out* dest, int capacity, std::size_t worst, Convert convert) {
  if (source == nullptr || length == 0 || length < -1 || capacity < 0) return 0;
  if (capacity > 0 && dest == nullptr) return 0;
  const std::size_t count =
      length == -1 ? std::char_traits<In>::length(source) + 1 : static_cast<std::size_t>(length);
  const In* const end = source + count;
  if (capacity == 0 || static_cast<std::size_t>(capacity) / worst < count) {
    const std::size_t needed = convert(source, end, static_cast<Out*>(nullptr), std::false_type{});
    if (needed > INT_MAX) return 0;
    if (capacity == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(capacity)) return 0;
  }
  return static_cast<int>(convert(source, end, dest, std::true_type{}));
}

template <bool kWrite>
constexpr Mode mode_of = kWrite ? Mode::kWrite : Mode::kCount;

// UTF-8 into a destination: `estimate` units are enough unless the text is
// ill-formed; then the rest is counted exactly and the room grown if need be.
template <class Emit, class Out>
std::size_t fill_from_utf8(const unsigned char* p, const unsigned char* end, std::size_t estimate,
                           Destination<Out>& dest, Emit& emit) {
  auto* out = reinterpret_cast<typename Emit::Out*>(dest.Room(estimate, 0));
  if (out == nullptr) return 0;
  const auto done = decode_utf8<Mode::kWriteUntilIllFormed>(p, end, out, emit);
  if (done.stop == end) return done.n;
  const std::size_t total = done.n + decode_utf8<Mode::kCount>(done.stop, end, out, emit).n;
  if (total > estimate) {
    out = reinterpret_cast<typename Emit::Out*>(dest.Room(total, done.n));
    if (out == nullptr) return 0;
  }
  return done.n + decode_utf8<Mode::kWrite>(done.stop, end, out + done.n, emit).n;
}

const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// Short texts whose output cannot pass this many units ask for room by that
// bound, without measuring the text first: measuring them costs more than the
// room, which a string holds inline at this size anyway.
constexpr std::size_t kSmallBound = 31;

}  // namespace

int multi_byte_to_wide_char(unsigned code_page, const char* source, int length, char16_t* dest,
                            int capacity) {
  // Both decoders give at most one unit per byte.
  if (is_cp932(code_page)) {
    return run(
        source, length, dest, capacity, 1,
        [](const char* p, const char* end, char16_t* out, auto write) {
          EmitUtf16 emit;
          return decode_cp932<mode_of<decltype(write)::value>>(bytes(p), bytes(end), out, emit).n;
        });
  }
  if (code_page == kCodePageUtf8) {
    return run(
        source, length, dest, capacity, 1,
        [](const char* p, const char* end, char16_t* out, auto write) {
          EmitUtf16 emit;
          return decode_utf8<mode_of<decltype(write)::value>>(bytes(p), bytes(end), out, emit).n;
        });
  }
  return 0;
}

int wide_char_to_multi_byte(unsigned code_page, const char16_t* source, int count, char* dest,
                            int capacity, int* used_default) {
  if (used_default != nullptr) *used_default = 0;
  if (is_cp932(code_page)) {
    bool defaulted = false;
    // At most two bytes per unit.
    const int result =
        run(source, count, dest, capacity, 2,
            [&defaulted](const char16_t* p, const char16_t* end, char* out, auto write) {
              return utf16_to_cp932<mode_of<decltype(write)::value>>(
                  p, end, reinterpret_cast<unsigned char*>(out), defaulted);
            });
    if (used_default != nullptr && defaulted) *used_default = 1;
    return result;
  }
  if (code_page == kCodePageUtf8) {
    // At most three bytes per unit: a pair gives four bytes for two units.
    return run(source, count, dest, capacity, 3,
               [](const char16_t* p, const char16_t* end, char* out, auto write) {
                 return utf16_to_utf8<mode_of<decltype(write)::value>>(
                     p, end, reinterpret_cast<unsigned char*>(out));
               });
  }
  return 0;
}

std::size_t convert_utf8_to_utf16(const char* in, std::size_t n, Destination<char16_t>& out) {
  if (n == 0) return 0;
  // Well-formed, every byte but a continuation byte gives one unit, and a
  // four-byte sequence one more.
  const Utf8Classes c = classify_utf8(bytes(in), n);
  EmitUtf16 emit;
  return fill_from_utf8(bytes(in), bytes(in) + n, n - c.continuation + c.lead4, out, emit);
}

std::size_t convert_utf8_to_cp932(const char* in, std::size_t n, Destination<char>& out,
                                  bool* used_default) {
  if (used_default != nullptr) *used_default = false;
  if (n == 0) return 0;
  // Well-formed, a character gives at most two bytes, and one when it is ASCII;
  // exact but for half-width katakana and characters without a CP932 form.
  const Utf8Classes c = classify_utf8(bytes(in), n);
  EmitCp932 emit;
  const std::size_t written =
      fill_from_utf8(bytes(in), bytes(in) + n, n - c.continuation + c.lead, out, emit);
  if (used_default != nullptr) *used_default = emit.defaulted;
  return written;
}

std::size_t convert_cp932_to_utf16(const char* in, std::size_t n, Destination<char16_t>& out) {
  if (n == 0) return 0;
  // Exact: a double-byte character or any other byte gives one unit.
  const std::size_t units = n <= kSmallBound ? n : measure_cp932(bytes(in), bytes(in) + n, 1, 1);
  char16_t* dest = out.Room(units, 0);
  if (dest == nullptr) return 0;
  EmitUtf16 emit;
  return decode_cp932<Mode::kWrite>(bytes(in), bytes(in) + n, dest, emit).n;
}

std::size_t convert_cp932_to_utf8(const char* in, std::size_t n, Destination<char>& out) {
  if (n == 0) return 0;
  // Three bytes for every character that is not ASCII: exact but for the few
  // characters (Greek, Cyrillic, some symbols, byte 80) that take two.
  const std::size_t most = measure_cp932(bytes(in), bytes(in) + n, 3, 3);
  char* dest = out.Room(most, 0);
  if (dest == nullptr) return 0;
  EmitUtf8 emit;
  return decode_cp932<Mode::kWrite>(bytes(in), bytes(in) + n,
                                    reinterpret_cast<unsigned char*>(dest), emit)
      .n;
}

std::size_t convert_utf16_to_utf8(const char16_t* in, std::size_t n, Destination<char>& out) {
  if (n == 0) return 0;
  // One, two or three bytes by the unit's value; a surrogate pair gives four
  // bytes, which only a count of the text can tell from lone surrogates.
  const Utf16Classes c = classify_utf16<true>(in, n);
  const std::size_t size = c.surrogates == 0 ? 3 * n - c.below_80 - c.below_800
                                             : utf16_to_utf8<Mode::kCount>(in, in + n, nullptr);
  char* dest = out.Room(size, 0);
  if (dest == nullptr) return 0;
  return utf16_to_utf8<Mode::kWrite>(in, in + n, reinterpret_cast<unsigned char*>(dest));
}

std::size_t convert_utf16_to_cp932(const char16_t* in, std::size_t n, Destination<char>& out,
                                   bool* used_default) {
  if (used_default != nullptr) *used_default = false;
  if (n == 0) return 0;
  // Two bytes a unit but for ASCII and half-width katakana: exact but for
  // units without a CP932 form, which become one '?'.
  std::size_t size = 2 * n;
  if (size > kSmallBound) {
    const Utf16Classes c = classify_utf16<false>(in, n);
    size -= c.below_80 + c.half_width_kana;
  }
  char* dest = out.Room(size, 0);
  if (dest == nullptr) return 0;
  bool defaulted = false;
  const std::size_t written =
      utf16_to_cp932<Mode::kWrite>(in, in + n, reinterpret_cast<unsigned char*>(dest), defaulted);
  if (used_default != nullptr) *used_default = defaulted;
  return written;
}

detail::ThreeByteRun detail::three_byte_run_form(bool wider) {
#if NOKRA_ASCII_SSE2
  if (!wider) return encode_three_byte_run_sse2;
  return __builtin_cpu_supports("ssse3") ? encode_three_byte_run_ssse3 : nullptr;
#else
  (void)wider;
  return nullptr;
#endif
}

std::size_t find_nul(const char16_t* text, std::size_t n) {
  std::size_t i = 0;
#if NOKRA_ASCII_SSE2
  const __m128i zero = _mm_setzero_si128();
  for (; n - i >= 8; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)));
    if (mask != 0) return i + std::countr_zero(mask) / 2;
  }
#endif
  while (i < n && text[i] != 0) ++i;
  return i;
}

}  // namespace nokra::platform
