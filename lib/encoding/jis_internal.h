// Shift_JIS, EUC-JP and ISO-2022-JP byte classes and the byte walkers behind
// System's legacy conversions, for the encoding routines that step through text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nokra::detail {

constexpr bool is_sjis_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool is_sjis_trail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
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

// Problems a walk met, by index into its input: invalid input (a broken,
// cut or undefined sequence) and characters without a form in the output, each
// replaced by one '?'.
struct WalkReport {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::int64_t invalid = 0;
  std::int64_t missing = 0;
  std::size_t first_invalid = kNone;
  std::size_t first_missing = kNone;
  bool strict = false;   // stop before the first problem, writing nothing of it
  bool stopped = false;  // set when a strict walk stopped
};

// How a walk runs, and the state it carries from one piece of text to the next
// (the one-shot conversions take the defaults).
struct Walk {
  bool final = true;  // the text ends here: a cut sequence is replaced; else it waits
  WalkReport* report = nullptr;
  // ISO-2022-JP input: also read ESC ( I (half-width katakana) and ESC $ ( D
  // (JIS X 0212), which the one-shot conversion copies as they are.
  bool all_escapes = false;
  // ISO-2022-JP input: a LF without a CR before it becomes CR LF.
  bool insert_cr = true;
  // ISO-2022-JP output: double-byte runs end with ESC ( J, else ESC ( B.
  bool roman = true;
  // ISO-2022-JP: the shift state (0 single-byte, 1 JIS X 0208, 2 half-width
  // katakana, 3 JIS X 0212 on input; 0 or 1 on output).
  int mode = 0;
  unsigned char before = 0;  // the input byte before this piece; 0 at the start
  std::size_t used = 0;      // out: input bytes taken (all of them unless cut or stopped)
};

// The walkers write into `out` and return the number of bytes written; `out` must
// hold the bound given with each. They write no terminator.
// They read exactly `n` input bytes and never past them; NUL bytes inside the
// input are ordinary bytes to them (callers bound `n` by the first NUL where the
// conversion stops there).
//
// Inside the JIS X 0208 grid they are arithmetic. Outside it no output is ever
// ill-formed: a CP932 IBM extension code becomes its equivalent inside the grid,
// a user-defined code or another character without a form '?'; a lead byte whose
// partner cannot follow it becomes '?' and the partner is read again as itself; a
// sequence cut by the end of the text becomes '?'.

// Shift_JIS to ISO-2022-JP. Bound: 4 * n + 3 (a lone double-byte character
// costs ESC $ B, two bytes and ESC ( J: 8 bytes for 2).
constexpr std::size_t sjis_to_jis_bound(std::size_t n) { return 4 * n + 3; }
std::size_t sjis_to_jis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              bool keep_cr, Walk& walk);

// ISO-2022-JP to Shift_JIS. Bound: 2 * n (a LF becomes CR LF).
constexpr std::size_t jis_to_sjis_bound(std::size_t n) { return 2 * n; }
std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              Walk& walk);
std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out);

// EUC-JP to Shift_JIS. Bound: n.
constexpr std::size_t euc_to_sjis_bound(std::size_t n) { return n; }
std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              Walk& walk);
std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out);

// Shift_JIS to EUC-JP. Bound: 2 * n (half-width katakana gain the 0x8E prefix).
constexpr std::size_t sjis_to_euc_bound(std::size_t n) { return 2 * n; }
std::size_t sjis_to_euc_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              Walk& walk);

// ---- Single characters, for the stream converter's Unicode side ----

// The CP932 character of a lead and a trail byte, or 0 when the pair is undefined.
char16_t cp932_pair_unit(unsigned char lead, unsigned char trail);
// The CP932 character of a byte that stands alone (0x80, 0xA0, half-width
// katakana, 0xFD-0xFF), or 0 for a lead byte; ASCII is itself.
char16_t cp932_single_unit(unsigned char c);
// The CP932 code of a UTF-16 unit: lead << 8 | trail, a single byte, or 0 when
// it has none (and for 0). With `variants`, the characters that JIS X 0208 and
// CP932 map differently take their JIS X 0208 code.
unsigned cp932_code_of(char16_t unit, bool variants);
// A Shift_JIS code outside the grid as the code inside it that EUC-JP and
// ISO-2022-JP can write: a CP932 IBM extension code's equivalent; 0 for any
// other code outside the grid (user-defined or undefined). Codes inside the grid
// (leads 0x81-0x9F, 0xE0-0xEF) are themselves.
unsigned grid_code_of(unsigned sjis);
// JIS X 0212 row and cell bytes (0x21-0x7E) to UTF-16, or 0 when unassigned.
char16_t jis_x0212_unit(unsigned char row, unsigned char cell);

}  // namespace nokra::detail
