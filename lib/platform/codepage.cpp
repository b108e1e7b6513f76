// Code-page converters for CP932 (table-driven) and UTF-8.
#include "platform/codepage.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/ascii_scan.h"
#include "platform/cp932_table.h"
#include "platform/kernels/kernels.h"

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

// Conversions that go through UTF-16 between two kernels do it a slice of this
// many input elements (so at most as many units) at a time, on the stack: long
// enough that the kernels' tails, which go a character at a time, are a small
// part of it.
constexpr std::size_t kSliceUnits = 2048;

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
  static KernelRun cp932_run(const Kernels& k, const unsigned char* p, std::size_t left, Out* out) {
    return k.cp932_to_utf16 != nullptr ? k.cp932_to_utf16(p, left, out) : KernelRun{};
  }
  // What the level's kernel takes whole at p (nothing where it has none).
  static KernelRun utf8_run(const Kernels& k, const unsigned char* p, std::size_t left, Out* out) {
    return k.utf8_to_utf16 != nullptr ? k.utf8_to_utf16(p, left, out) : KernelRun{};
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

// The flat encode table (one 16-bit entry per unit, so that each lookup is one
// load rather than two dependent ones).
const std::uint16_t* cp932_entries() { return cp932_encode_entries(); }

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
  // All `count` units at `units`, written at out + n: through the level's
  // kernel while it takes them, else eight pairs or one unit at a time.
  void encode_units(const Kernels& k, const char16_t* src, std::size_t count, Out* out,
                    std::size_t& n) {
    std::size_t i = 0;
    while (i < count) {
      if (k.utf16_to_cp932 != nullptr) {
        const KernelRun r = k.utf16_to_cp932(src + i, count - i, out + n);
        i += r.in;
        n += r.out;
        if (i == count) break;
      } else if (src[i] < 0x80) {
        while (i < count && src[i] < 0x80) out[n++] = static_cast<Out>(src[i++]);
        continue;
      } else if (count - i >= 8 && pairs8(src + i, out + n)) {
        n += 16;
        i += 8;
        continue;
      }
      const unsigned u = src[i++];
      if (u < 0x80) {
        out[n++] = static_cast<Out>(u);  // ASCII, NUL included, is its own byte
      } else {
        unit<true>(u, out, n);
      }
    }
  }
  // UTF-8 through the level's kernel straight to CP932, or where it has none,
  // into UTF-16 a slice at a time, then to CP932.
  KernelRun utf8_run(const Kernels& k, const unsigned char* p, std::size_t left, Out* out) {
    if (k.utf8_to_cp932 != nullptr) return k.utf8_to_cp932(p, left, out);
    KernelRun total;
    if (k.utf8_to_utf16 == nullptr) return total;
    char16_t buffer[kSliceUnits];
    while (total.in < left) {
      const KernelRun r =
          k.utf8_to_utf16(p + total.in, std::min(left - total.in, kSliceUnits), buffer);
      if (r.in == 0) break;
      encode_units(k, buffer, r.out, out, total.out);
      total.in += r.in;
    }
    return total;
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
  // CP932 through the level's kernel straight to UTF-8, or where it has none,
  // into UTF-16 a slice at a time, then to UTF-8.
  KernelRun cp932_run(const Kernels& k, const unsigned char* p, std::size_t left, Out* out) {
    if (k.cp932_to_utf8 != nullptr) return k.cp932_to_utf8(p, left, out);
    KernelRun total;
    if (k.cp932_to_utf16 == nullptr) return total;
    char16_t buffer[kSliceUnits];
    while (total.in < left) {
      const KernelRun r =
          k.cp932_to_utf16(p + total.in, std::min(left - total.in, kSliceUnits), buffer);
      if (r.in == 0) break;
      std::size_t i = 0;
      if (k.utf16_to_utf8 != nullptr) {
        const KernelRun e = k.utf16_to_utf8(buffer, r.out, out + total.out);
        i = e.in;
        total.out += e.out;
      }
      for (; i < r.out; ++i) unit<true>(buffer[i], out, total.out);
      total.in += r.in;
    }
    return total;
  }
};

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
  [[maybe_unused]] const Kernels& k = kernels();
  std::size_t n = 0;
  while (p < end) {
    if constexpr (kWrite) {
      // The level's kernel takes what it can; the rest of the loop takes one
      // stretch of what it left.
      const KernelRun r = emit.cp932_run(k, p, static_cast<std::size_t>(end - p), out + n);
      p += r.in;
      n += r.out;
      if (p == end) break;
    }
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
  [[maybe_unused]] const Kernels& k = kernels();
  std::size_t n = 0;
  while (p < end) {
    if constexpr (kWrite) {
      // The level's kernel takes what it can; the rest of the loop takes one
      // stretch of what it left.
      const KernelRun r = emit.utf8_run(k, p, static_cast<std::size_t>(end - p), out + n);
      p += r.in;
      n += r.out;
      if (p == end) break;
    }
    unsigned b = *p;
    if (b < 0x80) {
      take_ascii<kWrite, Emit>(p, end, out, n);
      continue;
    }
    // Three-byte characters (kana, kanji) come in runs: take them while they
    // last.
    while (end - p >= 3) {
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
  [[maybe_unused]] const Kernels& k = kernels();
  EmitCp932 emit;
  std::size_t n = 0;
  while (p < end) {
    if constexpr (kWrite) {
      if (k.utf16_to_cp932 != nullptr) {
        const KernelRun r = k.utf16_to_cp932(p, static_cast<std::size_t>(end - p), out + n);
        p += r.in;
        n += r.out;
        if (p == end) break;
      }
    }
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
  [[maybe_unused]] const Kernels& k = kernels();
  std::size_t n = 0;
  while (p < end) {
    if constexpr (kWrite) {
      if (k.utf16_to_utf8 != nullptr) {
        const KernelRun r = k.utf16_to_utf8(p, static_cast<std::size_t>(end - p), out + n);
        p += r.in;
        n += r.out;
        if (p == end) break;
      }
    }
    if (*p < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Three-byte characters (kana, kanji) come in runs: take them while they
    // last.
    while (p < end && *p >= 0x800 && *p - 0xD800u >= 0x800) {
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

Utf8Classes classify_utf8(const unsigned char* p, std::size_t n) {
  return kernels().classify_utf8(p, n);
}

// The classes of the n bytes at in, or when `to_nul` and there is a NUL among
// them, of those before the first (n is cut there).

Utf8Classes classify_utf8_to_nul(const char* in, std::size_t& n, bool to_nul) {
  Utf8Classes c = classify_utf8(reinterpret_cast<const unsigned char*>(in), n);
  if (to_nul && c.nuls > 0) {
    n = find_nul(in, n);
    c = classify_utf8(reinterpret_cast<const unsigned char*>(in), n);
  }
  return c;
}

// Output of CP932 text when each double-byte character gives `per_pair` units
// and each other non-ASCII byte `per_single`: the parse of the decoder above,
// counted by the level's scan.
// Of the n bytes at p, or when `to_nul` and there is a NUL among them, of
// those before the first (n is cut there).
std::size_t measure_cp932(const unsigned char* p, std::size_t& n, bool to_nul,
                          std::size_t per_pair, std::size_t per_single) {
  Cp932Counts c = kernels().count_cp932(p, n);
  if (to_nul && c.nuls > 0) {
    n = find_nul(reinterpret_cast<const char*>(p), n);
    c = kernels().count_cp932(p, n);
  }
  return c.ascii + per_pair * c.pairs + per_single * (n - 2 * c.pairs - c.ascii);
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

std::size_t convert_utf8_to_utf16(const char* in, std::size_t n, Destination<char16_t>& out,
                                  bool to_nul) {
  if (n == 0) return 0;
  // Well-formed, every byte but a continuation byte gives one unit, and a
  // four-byte sequence one more.
  const Utf8Classes c = classify_utf8_to_nul(in, n, to_nul);
  if (n == 0) return 0;
  EmitUtf16 emit;
  return fill_from_utf8(bytes(in), bytes(in) + n, n - c.continuation + c.lead4, out, emit);
}

std::size_t convert_utf8_to_cp932(const char* in, std::size_t n, Destination<char>& out,
                                  bool* used_default, bool to_nul) {
  if (used_default != nullptr) *used_default = false;
  if (n == 0) return 0;
  // Well-formed, a character gives at most two bytes, and one when it is ASCII;
  // exact but for half-width katakana and characters without a CP932 form.
  const Utf8Classes c = classify_utf8_to_nul(in, n, to_nul);
  if (n == 0) return 0;
  EmitCp932 emit;
  const std::size_t written =
      fill_from_utf8(bytes(in), bytes(in) + n, n - c.continuation + c.lead, out, emit);
  if (used_default != nullptr) *used_default = emit.defaulted;
  return written;
}

std::size_t convert_cp932_to_utf16(const char* in, std::size_t n, Destination<char16_t>& out,
                                   bool to_nul) {
  if (n <= kSmallBound && to_nul) n = find_nul(in, n);
  if (n == 0) return 0;
  // Exact: a double-byte character or any other byte gives one unit.
  const std::size_t units = n <= kSmallBound ? n : measure_cp932(bytes(in), n, to_nul, 1, 1);
  if (n == 0) return 0;
  char16_t* dest = out.Room(units, 0);
  if (dest == nullptr) return 0;
  EmitUtf16 emit;
  return decode_cp932<Mode::kWrite>(bytes(in), bytes(in) + n, dest, emit).n;
}

std::size_t convert_cp932_to_utf8(const char* in, std::size_t n, Destination<char>& out,
                                  bool to_nul) {
  if (n == 0) return 0;
  // Three bytes for every character that is not ASCII: exact but for the few
  // characters (Greek, Cyrillic, some symbols, byte 80) that take two.
  const std::size_t most = measure_cp932(bytes(in), n, to_nul, 3, 3);
  if (n == 0) return 0;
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
  const Utf16Classes c = kernels().classify_utf16(in, n);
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
    const Utf16Classes c = kernels().classify_utf16(in, n);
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

std::size_t find_nul(const char* text, std::size_t n) {
  const void* nul = n > 0 ? std::memchr(text, 0, n) : nullptr;
  return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : n;
}

std::size_t find_nul(const char16_t* text, std::size_t n) { return kernels().find_nul16(text, n); }

}  // namespace nokra::platform
