// CP932 byte classes, the pair parse on 64-bit masks, and the one-character
// steps that the CP932 kernels of every level take between their vector
// blocks. Defined here, outside any wider target region, and inlined.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cp932_table.h"
#include "platform/kernels/kernels.h"

namespace nokra::platform::steps {

static inline bool cp932_lead(unsigned b) { return b - 0x81 < 0x1F || b - 0xE0 < 0x1D; }
static inline bool cp932_trail(unsigned b) { return b - 0x40 < 0xBD && b != 0x7F; }
// Leads of the JIS X 0208 grid (81-9F, E0-EF).
static inline bool grid_lead(unsigned b) { return b - 0x81 < 0x1F || b - 0xE0 < 0x10; }
static inline bool half_width_kana(unsigned b) { return b - 0xA1 < 0x3F; }
static inline bool euc_byte(unsigned b) { return b - 0xA1 < 0x5E; }  // A1-FE

// The bytes that start a pair, given `could` (bit i: byte i is a lead byte and
// byte i + 1 can trail it) over a block whose bit 0 starts a character. In a
// run of such bytes, each one after the first is the trail of the one before
// when that one starts a pair, so pairs start at the run's first byte and every
// second byte after it. Runs that start on an even bit are found by adding
// their first bit, which clears the run.
static inline std::uint64_t pair_starts(std::uint64_t could) {
  constexpr std::uint64_t kEven = 0x5555555555555555ull;
  const std::uint64_t first = could & ~(could << 1);
  const std::uint64_t even_runs = could & ~(could + (first & kEven));
  return (even_runs & kEven) | (could & ~even_runs & ~kEven);
}

// The parse counted over one block of up to 64 bytes: `ascii` and `kana` the
// bytes below 0x80 and A1-DF, `could` as for pair_starts, `carry` whether the
// block's first byte trails the previous block's last. Updates carry.
static inline void count_block(std::uint64_t ascii, std::uint64_t kana, std::uint64_t could,
                               bool& carry, Cp932Counts& counts) {
  const std::uint64_t in = carry ? 1 : 0;
  const std::uint64_t starts_pair = pair_starts(could & ~in);
  const std::uint64_t alone = ~(starts_pair << 1 | in);
  counts.pairs += static_cast<std::size_t>(__builtin_popcountll(starts_pair));
  counts.ascii += static_cast<std::size_t>(__builtin_popcountll(ascii & alone));
  counts.kana += static_cast<std::size_t>(__builtin_popcountll(kana & alone));
  carry = (starts_pair >> 63) != 0;
}

// The units of all pairs, 188 slots (trail bytes 40-7E, 80-FC) for each lead
// byte (81-9F, E0-FC) in order, with U+30FB for an undefined pair as the
// decoder writes it. Built on first use.
const char16_t* cp932_pair_units();

// The classes of a block of up to 64 bytes that the count needs, bit i for
// byte i: below 0x80, A1-DF, lead bytes, bytes that can trail a lead byte,
// zero bytes.
struct ByteClasses {
  std::uint64_t ascii;
  std::uint64_t kana;
  std::uint64_t leads;
  std::uint64_t trails;
  std::uint64_t nuls;
};
using Classify = ByteClasses (*)(const unsigned char* p, std::size_t len);

// The parse counted a block at a time, its classes from `classify`.
static inline Cp932Counts count_by_blocks(const unsigned char* p, std::size_t n,
                                          Classify classify) {
  Cp932Counts counts;
  bool carry = false;
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t len = n - i < 64 ? n - i : 64;
    const ByteClasses c = classify(p + i, len);
    const std::uint64_t valid = len < 64 ? (1ull << len) - 1 : ~0ull;
    const std::uint64_t next_trail = n - i > 64 && cp932_trail(p[i + 64]) ? 1 : 0;
    count_block(c.ascii & valid, c.kana & valid, c.leads & (c.trails >> 1 | next_trail << 63),
                carry, counts);
    counts.nuls += static_cast<std::size_t>(__builtin_popcountll(c.nuls & valid));
  }
  return counts;
}

// Writes the table's unit over each lane of `lanes` at out, from its index.
static inline void table_units(unsigned lanes, const std::uint16_t* index, const char16_t* units,
                               char16_t* out) {
  for (; lanes != 0; lanes &= lanes - 1) {
    const unsigned k = static_cast<unsigned>(__builtin_ctz(lanes));
    out[k] = units[index[k]];
  }
}

// The defined pair at p (two bytes there) as its unit, or 0.
static inline char16_t cp932_pair(const unsigned char* p) {
  using namespace detail;
  return kCp932Pair[kCp932LeadBase[p[0]] + kCp932TrailSlot[p[1]]];
}

// One CP932 character that the kernels take (ASCII, half-width katakana, a
// pair, U+30FB when undefined) at p[i] as UTF-16 at out[o]: false (nothing
// taken) for any other.
static inline bool take_cp932_char(const unsigned char* p, std::size_t n, std::size_t& i,
                                   char16_t* out, std::size_t& o) {
  const unsigned b = p[i];
  if (b < 0x80) {
    out[o++] = static_cast<char16_t>(b);
    ++i;
    return true;
  }
  if (half_width_kana(b)) {
    out[o++] = static_cast<char16_t>(b + 0xFEC0);
    ++i;
    return true;
  }
  if (n - i < 2 || !cp932_lead(b) || !cp932_trail(p[i + 1])) return false;
  const char16_t unit = cp932_pair(p + i);
  out[o++] = unit != 0 ? unit : u'\x30FB';
  i += 2;
  return true;
}

// The EUC-JP code of a pair of the grid: its JIS row and cell with the high bits set.
static inline void grid_pair_to_euc(unsigned lead, unsigned trail, unsigned char* out) {
  unsigned j1 = 2 * (lead <= 0x9F ? lead - 0x71 : lead - 0xB1) + 1;
  if (trail >= 0x80) --trail;
  unsigned j2 = trail - 0x1F;
  if (trail >= 0x9E) {
    ++j1;
    j2 = trail - 0x7D;
  }
  out[0] = static_cast<unsigned char>(j1 | 0x80);
  out[1] = static_cast<unsigned char>(j2 | 0x80);
}

// The Shift_JIS code of an EUC-JP pair (two bytes A1-FE).
static inline void euc_pair_to_cp932(unsigned e1, unsigned e2, unsigned char* out) {
  const unsigned j1 = e1 & 0x7F;
  const unsigned j2 = e2 & 0x7F;
  unsigned t = (j1 & 1) != 0 ? j2 + 0x1F : j2 + 0x7D;
  if (t >= 0x7F) ++t;
  unsigned s = ((j1 - 0x21) >> 1) + 0x81;
  if (s > 0x9F) s += 0x40;
  out[0] = static_cast<unsigned char>(s);
  out[1] = static_cast<unsigned char>(t);
}

// Copies the byte at p[i] to out[o] when it is ASCII: whether it did.
static inline bool take_ascii_byte(const unsigned char* p, std::size_t& i, unsigned char* out,
                                   std::size_t& o) {
  if (p[i] >= 0x80) return false;
  out[o++] = p[i++];
  return true;
}

// One character that the CP932 to EUC-JP kernels take at p[i], written at
// out[o]: false (nothing taken) for any other.
static inline bool take_cp932_to_euc(const unsigned char* p, std::size_t n, std::size_t& i,
                                     unsigned char* out, std::size_t& o) {
  if (take_ascii_byte(p, i, out, o)) return true;
  const unsigned b = p[i];
  if (half_width_kana(b)) {
    out[o] = 0x8E;
    out[o + 1] = static_cast<unsigned char>(b);
    o += 2;
    ++i;
    return true;
  }
  if (n - i < 2 || !grid_lead(b) || !cp932_trail(p[i + 1])) return false;
  grid_pair_to_euc(b, p[i + 1], out + o);
  o += 2;
  i += 2;
  return true;
}

// One character that the EUC-JP to CP932 kernels take at p[i], written at
// out[o]: false (nothing taken) for any other.
static inline bool take_euc_to_cp932(const unsigned char* p, std::size_t n, std::size_t& i,
                                     unsigned char* out, std::size_t& o) {
  if (take_ascii_byte(p, i, out, o)) return true;
  const unsigned b = p[i];
  if (n - i < 2) return false;
  if (b == 0x8E && half_width_kana(p[i + 1])) {
    out[o++] = p[i + 1];
    i += 2;
    return true;
  }
  if (!euc_byte(b) || !euc_byte(p[i + 1])) return false;
  euc_pair_to_cp932(b, p[i + 1], out + o);
  o += 2;
  i += 2;
  return true;
}

// What a kernel did with one block of up to 64 bytes: bytes taken and
// written, whether the last pair taken ends in the next block (`carry`), and
// whether the block went on to its end or to where the kernel cut it (`whole`)
// rather than stopping before a character it leaves.
struct BlockRun {
  std::size_t in = 0;
  std::size_t out = 0;
  bool carry = false;
  bool whole = false;
};

// Runs `block` over the text a block at a time, `carry` telling it that its
// first byte trails the byte before, and `step` on what stops a block, one
// character at a time; stops where `step` takes nothing.
using ByteBlock = BlockRun (*)(const unsigned char* p, std::size_t left, unsigned char* out,
                               bool carry);
using ByteStep = bool (*)(const unsigned char* p, std::size_t n, std::size_t& i, unsigned char* out,
                          std::size_t& o);

static inline KernelRun by_blocks(const unsigned char* p, std::size_t n, unsigned char* out,
                                  ByteBlock block, ByteStep step) {
  std::size_t i = 0;
  std::size_t o = 0;
  bool carry = false;
  while (i < n) {
    const BlockRun r = block(p + i, n - i, out + o, carry);
    i += r.in;
    o += r.out;
    carry = r.carry;
    if (r.whole) continue;
    if (i == n || !step(p, n, i, out, o)) break;
  }
  return {i, o};
}

}  // namespace nokra::platform::steps
