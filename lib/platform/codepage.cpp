// Code-page converters for CP932 (table-driven) and UTF-8.
#include "platform/codepage.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/cp932_table.h"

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

constexpr std::uint64_t kAsciiBytes = 0x8080808080808080u;
constexpr std::uint64_t kAsciiUnits = 0xFF80FF80FF80FF80u;

// Eight bytes at p, in whatever order: the ASCII tests mask every byte or unit alike.
inline std::uint64_t load8(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Takes the ASCII byte at p and every whole block of eight ASCII bytes after it.
template <bool kWrite>
inline void take_ascii(const unsigned char*& p, const unsigned char* const end, char16_t* const out,
                       std::size_t& n) {
  if constexpr (kWrite) out[n] = static_cast<char16_t>(*p);
  ++n;
  ++p;
  while (end - p >= 8 && (load8(p) & kAsciiBytes) == 0) {
    if constexpr (kWrite) {
      for (int i = 0; i < 8; ++i) out[n + i] = p[i];
    }
    n += 8;
    p += 8;
  }
}

// Takes the ASCII unit at p and every whole block of four ASCII units after it.
template <bool kWrite>
inline void take_ascii(const char16_t*& p, const char16_t* const end, unsigned char* const out,
                       std::size_t& n) {
  if constexpr (kWrite) out[n] = static_cast<unsigned char>(*p);
  ++n;
  ++p;
  while (end - p >= 4 && (load8(p) & kAsciiUnits) == 0) {
    if constexpr (kWrite) {
      for (int i = 0; i < 4; ++i) out[n + i] = static_cast<unsigned char>(p[i]);
    }
    n += 4;
    p += 4;
  }
}

// Each converter below runs twice over the same code: with kWrite false it only
// counts what it would write (out is not touched), with kWrite true it writes to
// out, which the caller has checked to be large enough.

template <bool kWrite>
std::size_t cp932_to_utf16(const unsigned char* p, const unsigned char* const end,
                           char16_t* const out) {
  std::size_t n = 0;
  while (p < end) {
    unsigned b = *p;
    if (b < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Double-byte characters come in runs: take defined pairs while they last.
    // A byte that is not a lead byte, or one that is not a trail byte, leads to
    // a zero entry as an undefined pair does.
    while (end - p >= 2) {
      const char16_t unit = kCp932Pair[kCp932LeadBase[p[0]] + kCp932TrailSlot[p[1]]];
      if (unit == 0) break;
      if constexpr (kWrite) out[n] = unit;
      ++n;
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
    if constexpr (kWrite) out[n] = unit;
    ++n;
  }
  return n;
}

// The encode entry of a UTF-16 unit: its CP932 bytes in memory order, as one
// 16-bit value (lead and trail byte, or the single byte and 0, or 0 and 0).
inline std::uint16_t cp932_entry(unsigned u) {
  std::uint16_t entry;
  std::memcpy(&entry, kCp932EncodeBlockOf[u >> 8] + 2 * (u & 0xFF), 2);
  return entry;
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The entry's second byte is 0 unless the code is a pair.
inline bool is_pair(std::uint16_t entry) {
  return (kLittleEndian ? entry >> 8 : entry & 0xFF) != 0;
}

inline unsigned char first_byte(std::uint16_t entry) {
  return static_cast<unsigned char>(kLittleEndian ? entry & 0xFF : entry >> 8);
}

template <bool kWrite>
std::size_t utf16_to_cp932(const char16_t* p, const char16_t* const end, unsigned char* const out,
                           bool& used_default) {
  std::size_t n = 0;
  while (p < end) {
    unsigned u = *p;
    if (u < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Double-byte characters come in runs: take them while they last.
    while (p < end) {
      const std::uint16_t entry = cp932_entry(*p);
      if (!is_pair(entry)) break;
      if constexpr (kWrite) std::memcpy(out + n, &entry, 2);
      n += 2;
      ++p;
    }
    if (p == end) break;
    u = *p;
    if (u < 0x80) continue;
    const std::uint16_t entry = cp932_entry(u);
    ++p;
    if (entry != 0) {
      if constexpr (kWrite) out[n] = first_byte(entry);
      ++n;
      continue;
    }
    // No CP932 form. Surrogates have none either, so a character beyond
    // U+FFFF gives one default byte per unit, as the Windows code page does.
    used_default = true;
    if constexpr (kWrite) out[n] = kDefaultByte;
    ++n;
  }
  return n;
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

template <bool kWrite>
std::size_t utf8_to_utf16(const unsigned char* p, const unsigned char* const end,
                          char16_t* const out) {
  std::size_t n = 0;
  while (p < end) {
    unsigned b = *p;
    if (b < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Three-byte characters (kana, kanji) come in runs: take them while they last.
    while (end - p >= 3) {
      const unsigned c0 = p[0];
      const unsigned c1 = p[1];
      const unsigned c2 = p[2];
      const unsigned cp = (c0 & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
      if ((((c0 & 0xF0) ^ 0xE0) | ((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80)) != 0 ||
          cp < 0x800 || cp - 0xD800 < 0x800) {
        break;
      }
      if constexpr (kWrite) out[n] = static_cast<char16_t>(cp);
      ++n;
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
        if constexpr (kWrite) out[n] = static_cast<char16_t>(cp);
        ++n;
        p += 3;
        continue;
      }
    } else if (b >= 0xC2 && b < 0xE0 && left >= 2) {
      const unsigned c1 = p[1];
      if ((c1 & 0xC0) == 0x80) {
        if constexpr (kWrite) out[n] = static_cast<char16_t>((b & 0x1F) << 6 | (c1 & 0x3F));
        ++n;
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
        if constexpr (kWrite) {
          out[n] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
          out[n + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
        n += 2;
        p += 4;
        continue;
      }
    }
    p += utf8_subpart(p, left);
    if constexpr (kWrite) out[n] = kReplacement;
    ++n;
  }
  return n;
}

// A code point below U+10000 as three UTF-8 bytes.
inline void put3(unsigned cp, unsigned char* out) {
  out[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
  out[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
}

template <bool kWrite>
std::size_t utf16_to_utf8(const char16_t* p, const char16_t* const end, unsigned char* const out) {
  std::size_t n = 0;
  while (p < end) {
    const unsigned u = *p;
    if (u < 0x80) {
      take_ascii<kWrite>(p, end, out, n);
      continue;
    }
    // Three-byte characters (kana, kanji) come in runs: take them while they last.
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
      if constexpr (kWrite) {
        out[n] = static_cast<unsigned char>(0xC0 | v >> 6);
        out[n + 1] = static_cast<unsigned char>(0x80 | (v & 0x3F));
      }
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

bool is_cp932(unsigned code_page) {
  return code_page == kCodePageAnsi || code_page == kCodePage932;
}

// The common frame of both directions: checks the arguments, measures, checks
// the room and converts. `worst` is the most output one input element can give,
// so that a destination of worst * count elements is written in one pass.
template <typename In, typename Out, typename Convert>
int run(const In* source, int length, Out* dest, int capacity, std::size_t worst,
        Convert convert) {
  if (source == nullptr || length == 0 || length < -1 || capacity < 0) return 0;
  if (capacity > 0 && dest == nullptr) return 0;
  const std::size_t count = length == -1 ? std::char_traits<In>::length(source) + 1
                                         : static_cast<std::size_t>(length);
  const In* const end = source + count;
  if (capacity == 0 || static_cast<std::size_t>(capacity) / worst < count) {
    const std::size_t needed = convert(source, end, static_cast<Out*>(nullptr), std::false_type{});
    if (needed > INT_MAX) return 0;
    if (capacity == 0) return static_cast<int>(needed);
    if (needed > static_cast<std::size_t>(capacity)) return 0;
  }
  return static_cast<int>(convert(source, end, dest, std::true_type{}));
}

}  // namespace

int multi_byte_to_wide_char(unsigned code_page, const char* source, int length, char16_t* dest,
                            int capacity) {
  // Both decoders give at most one unit per byte.
  if (is_cp932(code_page)) {
    return run(source, length, dest, capacity, 1,
               [](const char* p, const char* end, char16_t* out, auto write) {
                 return cp932_to_utf16<decltype(write)::value>(
                     reinterpret_cast<const unsigned char*>(p),
                     reinterpret_cast<const unsigned char*>(end), out);
               });
  }
  if (code_page == kCodePageUtf8) {
    return run(source, length, dest, capacity, 1,
               [](const char* p, const char* end, char16_t* out, auto write) {
                 return utf8_to_utf16<decltype(write)::value>(
                     reinterpret_cast<const unsigned char*>(p),
                     reinterpret_cast<const unsigned char*>(end), out);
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
    const int result = run(source, count, dest, capacity, 2,
                           [&defaulted](const char16_t* p, const char16_t* end, char* out,
                                        auto write) {
                             return utf16_to_cp932<decltype(write)::value>(
                                 p, end, reinterpret_cast<unsigned char*>(out), defaulted);
                           });
    if (used_default != nullptr && defaulted) *used_default = 1;
    return result;
  }
  if (code_page == kCodePageUtf8) {
    // At most three bytes per unit: a pair gives four bytes for two units.
    return run(source, count, dest, capacity, 3,
               [](const char16_t* p, const char16_t* end, char* out, auto write) {
                 return utf16_to_utf8<decltype(write)::value>(
                     p, end, reinterpret_cast<unsigned char*>(out));
               });
  }
  return 0;
}

}  // namespace nokra::platform
