// Shift_JIS, EUC-JP and ISO-2022-JP byte classes and the byte walkers behind
// System's legacy conversions, for the encoding routines that step through text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nokra::detail {

constexpr bool is_sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool is_sjis_trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
constexpr bool is_sjis_kana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
constexpr bool is_euc_kana(unsigned char c) { return c == 0x8E; }
constexpr bool is_euc_kanji(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }
constexpr bool is_jis_kanji(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

// JIS row/cell bytes to the Shift_JIS code (lead << 8 | trail). The arguments are
// not limited to 0x21-0x7E; the arithmetic runs in 64 bits and the result keeps
// the low 32 bits, so no input overflows.
constexpr int jis_to_sjis_code(int j1, int j2) {
  std::int64_t t = (j1 & 1) != 0 ? std::int64_t{j2} + 0x1F : std::int64_t{j2} + 0x7D;
  std::int64_t s = ((std::int64_t{j1} - 0x21) >> 1) + 0x81;
  if (t >= 0x7F) ++t;
  if (s > 0x9F) s += 0x40;
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(s) << 8 |
                                                     static_cast<std::uint64_t>(t)));
}

// Shift_JIS lead and trail bytes (low 8 bits of each) to the JIS code. A trail
// byte below 0x1F makes the second byte negative, which fills the high bits.
constexpr int sjis_to_jis_code(int lead, int trail) {
  const int s1 = lead & 0xFF;
  int s2 = trail & 0xFF;
  int j1 = 2 * (s1 <= 0x9F ? s1 - 0x71 : s1 - 0xB1) + 1;
  if (s2 >= 0x80) --s2;
  int j2;
  if (s2 >= 0x9E) {
    ++j1;
    j2 = s2 - 0x7D;
  } else {
    j2 = s2 - 0x1F;
  }
  return static_cast<int>(static_cast<unsigned>(j1) << 8 | static_cast<unsigned>(j2));
}

// The walkers write into `out` and return the number of bytes written; `out` must
// hold the bound given with each. They write no terminator.
// They read exactly `n` input bytes and never past them; NUL bytes inside the
// input are ordinary bytes to them (callers bound `n` by the first NUL where the
// conversion stops there).

// Shift_JIS to ISO-2022-JP. Bound: 4 * n (a lone double-byte character costs
// ESC $ B, two bytes and ESC ( J: 8 bytes for 2).
constexpr std::size_t sjis_to_jis_bound(std::size_t n) { return 4 * n; }
std::size_t sjis_to_jis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              bool keep_cr);

// ISO-2022-JP to Shift_JIS. Bound: 2 * n (a LF becomes CR LF).
constexpr std::size_t jis_to_sjis_bound(std::size_t n) { return 2 * n; }
std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out);

// EUC-JP to Shift_JIS. Bound: n.
constexpr std::size_t euc_to_sjis_bound(std::size_t n) { return n; }
std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out);

// Shift_JIS to EUC-JP. Bound: 2 * n (half-width katakana gain the 0x8E prefix).
constexpr std::size_t sjis_to_euc_bound(std::size_t n) { return 2 * n; }
std::size_t sjis_to_euc_bytes(const unsigned char* in, std::size_t n, unsigned char* out);

}  // namespace nokra::detail
