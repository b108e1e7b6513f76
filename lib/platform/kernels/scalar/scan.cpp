// Portable scans over bytes and UTF-16 units, eight bytes at a time where a
// word trick serves.
#include <bit>
#include <cstring>

#include "platform/kernels/scalar/forms.h"

namespace nokra::platform::scalar {
namespace {

std::uint64_t load_word(const void* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

constexpr bool kLittle = std::endian::native == std::endian::little;

// Nonzero when some byte of the word is `b` (borrows may mark bytes above a
// matching one, never one below the first).
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
// XOR zeroes the bytes equal to b; subtracting one from a zero byte gives 0xFF, and & ~x keeps
// only bytes whose high bit was clear before. For a 0x0A byte and b = 0x0A this gives 0x80.
inline std::uint64_t has_byte(std::uint64_t word, unsigned char b) {
  const std::uint64_t x = word ^ (kOnes * b);
  return (x - kOnes) & ~x & kHigh;
}

}  // namespace

std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2) {
  std::size_t i = 0;
  // The word loop runs only on little-endian targets; elsewhere the byte loop below does the whole
  // scan.
  if (kLittle) {
    // Writing the test as n - i >= 8 rather than i + 8 <= n keeps it from overflowing.
    for (; n - i >= 8; i += 8) {
      const std::uint64_t w = load_word(p + i);
      std::uint64_t hit = w & kHigh;
      // A stop byte of 0x80 or above needs no test of its own, because w & kHigh already stops at
      // every such byte.
      if (stop1 < 0x80) hit |= has_byte(w, stop1);
      if (stop2 < 0x80) hit |= has_byte(w, stop2);
      // The loop stops at the word that holds a hit, and the byte loop then finds its exact
      // offset.
      if (hit != 0) break;
    }
  }
  while (i < n && p[i] < 0x80 && p[i] != stop1 && p[i] != stop2) ++i;
  return i;
}

std::size_t ascii_prefix16(const char16_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

void widen(const unsigned char* p, std::size_t n, char16_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = p[i];
}

// Only the low eight bits of each unit are kept, so 0x0141 becomes 0x41.
void narrow(const char16_t* p, std::size_t n, unsigned char* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(p[i]);
}

ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines) {
  ByteCounts c;
  for (std::size_t i = 0; i < n; ++i) {
    c.bytes += p[i] == b;
    if (lines && p[i] == 0x0A) {
      ++c.lf;
      // An LF at offset 0 never counts as following a CR, since the byte before it lies outside
      // the range.
      c.lf_after_cr += i > 0 && p[i - 1] == 0x0D;
    }
  }
  return c;
}

std::size_t find_nul16(const char16_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] != 0) ++i;
  return i;
}

std::size_t find_line_end(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const std::uint64_t w = load_word(p + i);
    if ((has_byte(w, 0x0A) | has_byte(w, 0x0D)) != 0) break;
  }
  while (i < n && p[i] != 0x0A && p[i] != 0x0D) ++i;
  return i;
}

// n counts units read in native byte order from 2n bytes; the result is a unit index, or n when
// there is no LF or CR.
std::size_t find_line_end16(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char16_t u;
    std::memcpy(&u, p + 2 * i, sizeof u);
    if (u == 0x0A || u == 0x0D) return i;
  }
  return n;
}

Utf8Classes classify_utf8(const unsigned char* p, std::size_t n) {
  Utf8Classes c;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned b = p[i];
    c.continuation += (b & 0xC0) == 0x80;
    // Every byte from 0xC0 up counts as a lead, C0, C1 and F5-FF included; lead4 is the subset
    // F0-FF.
    c.lead += b >= 0xC0;
    c.lead4 += b >= 0xF0;
    c.nuls += b == 0;
  }
  return c;
}

Utf16Classes classify_utf16(const char16_t* p, std::size_t n) {
  Utf16Classes c;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned u = p[i];
    c.below_80 += u < 0x80;
    c.below_800 += u < 0x800;
    // Unsigned wraparound makes each of these one compare: 0x41 - 0xD800 wraps to a huge value, so
    // it falls outside D800-DFFF, and the kana range is FF61-FF9F.
    c.surrogates += u - 0xD800u < 0x800;
    c.half_width_kana += u - 0xFF61u < 0x3F;
  }
  return c;
}

}  // namespace nokra::platform::scalar
