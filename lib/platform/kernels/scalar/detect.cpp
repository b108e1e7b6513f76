// The portable forms of the encoding detector's scans.
#include "platform/kernels/detect_forms.h"

namespace nokra::platform::scalar {

namespace {

// Plain bytes are printable ASCII (0x20-0x7E) and the five whitespace controls 0x09-0x0D (tab, LF,
// VT, FF, CR); 0x7F and every byte from 0x80 up are not plain.
constexpr bool is_plain(unsigned c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); }

// Control bytes are those below 0x20 outside 0x09-0x0D, except 0x1A and 0x1B, plus 0x7F; a NUL
// counts here and also in nuls.
constexpr bool is_control_byte(unsigned c) {
  return (c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1A && c != 0x1B) || c == 0x7F;
}

}  // namespace

// Length of the leading run of plain bytes: n when every byte is plain, 0 for empty input or a
// first byte that is not plain.
std::size_t detect_plain_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && is_plain(p[i])) ++i;
  return i;
}

// Adds to the counts in out without clearing them, so calls over consecutive ranges accumulate.
void detect_count_bytes(const unsigned char* p, std::size_t n, DetectByteCounts* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned c = p[i];
    out->lf += c == 0x0A;
    out->cr += c == 0x0D;
    // A CR on the range's last byte adds no CRLF here, since its LF lies outside the range;
    // detect_count_from covers that pair with cr_before.
    out->crlf += c == 0x0D && i + 1 < n && p[i + 1] == 0x0A;
    out->controls += is_control_byte(c);
    out->nuls += c == 0;
  }
}

// Needs i <= n. With cr_before set, a CRLF whose CR sits just before i is counted once; when i ==
// n the i < n test keeps p[i] from being read.
void detect_count_from(const unsigned char* p, std::size_t i, std::size_t n, bool cr_before,
                       DetectByteCounts* out) {
  detect_count_bytes(p + i, n - i, out);
  out->crlf += cr_before && i < n && p[i] == 0x0A;
}

namespace {

constexpr bool sjis_lead(unsigned c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool sjis_trail(unsigned c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}
constexpr bool half_kana(unsigned c) { return c >= 0xA1 && c <= 0xDF; }
constexpr bool euc_byte(unsigned c) { return c >= 0xA1 && c <= 0xFE; }

}  // namespace

namespace {

// What a step over one character found.
constexpr std::size_t kMalformed = ~std::size_t{0};
// Offsets returned by a step never exceed n, so the two largest size_t values cannot clash with a
// real offset.
constexpr std::size_t kEndsLater = kMalformed - 1;  // it ends in the next block

// The character walk of the block forms: `step(p, j, block_end, &counts)`
// checks the character at j (its bytes before block_end) and returns the next
// offset, kMalformed or kEndsLater.
template <typename Step>
std::size_t whole_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out, Step step) {
  // Only whole 64-byte blocks are walked: for n = 130 the bytes at 128 and 129 are never looked
  // at, and the result is at most 128.
  std::size_t done = 0;
  std::size_t j = 0;
  for (std::size_t b = 0; b + 64 <= n; b += 64) {
    // Each block counts into fresh totals, so a block that turns out malformed adds nothing to
    // out.
    DetectTextCounts block;
    while (j < b + 64) {
      const std::size_t next = step(p, j, b + 64, &block);
      if (next == kMalformed) return done;
      if (next == kEndsLater) break;
      j = next;
    }
    out->wide += block.wide;
    // After kEndsLater, j stays at the start of the character that crosses into the next block, so
    // done stops before it and the next block's walk starts there.
    done = j;
  }
  return done;
}

}  // namespace

std::size_t sjis_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  return whole_blocks(p, n, out,
                      [](const unsigned char* q, std::size_t j, std::size_t end,
                         DetectTextCounts* c) -> std::size_t {
                        const unsigned lead = q[j];
                        // ASCII is one byte and is not counted as wide; half-width kana is one
                        // byte and is counted.
                        if (lead < 0x80) return j + 1;
                        if (half_kana(lead)) {
                          ++c->wide;
                          return j + 1;
                        }
                        if (!sjis_lead(lead)) return kMalformed;
                        // A lead on the block's last byte: for n = 64 and a lead at 63, the walk
                        // breaks, returns 63, and leaves that lead to the caller.
                        if (j + 1 == end) return kEndsLater;
                        const unsigned t = q[j + 1];
                        if (!sjis_trail(t)) return kMalformed;
                        ++c->wide;
                        return j + 2;
                      });
}

std::size_t euc_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  return whole_blocks(p, n, out,
                      [](const unsigned char* q, std::size_t j, std::size_t end,
                         DetectTextCounts* c) -> std::size_t {
                        const unsigned lead = q[j];
                        if (lead < 0x80) return j + 1;
                        // 0x8F (three bytes, JIS X 0212) is left to the caller.
                        if (lead != 0x8E && !euc_byte(lead)) return kMalformed;
                        if (j + 1 == end) return kEndsLater;
                        const unsigned t = q[j + 1];
                        // After 0x8E only A1-DF may follow; after any other lead, A1-FE. Either
                        // pair counts as one wide character.
                        if (lead == 0x8E ? !half_kana(t) : !euc_byte(t)) return kMalformed;
                        ++c->wide;
                        return j + 2;
                      });
}

std::size_t utf8_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out) {
  return whole_blocks(p, n, out,
                      [](const unsigned char* q, std::size_t j, std::size_t end,
                         DetectTextCounts* c) -> std::size_t {
                        const unsigned lead = q[j];
                        if (lead < 0x80) return j + 1;
                        // Only ASCII and the three-byte leads E1-EC, EE and EF pass; with E0 and
                        // ED excluded, any continuation bytes 80-BF make a well-formed character,
                        // so the checks below suffice.
                        if (lead < 0xE1 || lead == 0xED || lead > 0xEF) return kMalformed;
                        // The continuation bytes inside this block are checked now.
                        for (std::size_t k = j + 1; k < j + 3 && k < end; ++k) {
                          if ((q[k] & 0xC0) != 0x80) return kMalformed;
                        }
                        if (j + 3 > end) return kEndsLater;
                        ++c->wide;
                        return j + 3;
                      });
}

// n counts units, so p holds 2n bytes, and le picks the byte order. Little-endian bytes 41 00 0D
// 00 give 0x0041, then CR, so 1 is returned.
std::size_t utf16_plain(const unsigned char* p, std::size_t n, bool le, DetectTextCounts* out) {
  std::size_t i = 0;
  for (; i < n; ++i) {
    const unsigned unit =
        le ? (p[2 * i] | unsigned{p[2 * i + 1]} << 8) : (unsigned{p[2 * i]} << 8 | p[2 * i + 1]);
    // The walk stops at CR, at any surrogate, and at U+FFFE or U+FFFF; the units before it are the
    // result.
    if (unit == 0x0D || (unit >= 0xD800 && unit <= 0xDFFF) || unit >= 0xFFFE) break;
    if (unit < 0x80) {
      out->lf += unit == 0x0A;
      out->controls += is_control_byte(unit);
      out->nuls += unit == 0;
    } else {
      ++out->wide;
    }
  }
  return i;
}

// A function-local static, built once on first call and returned by address on every call.
const DetectKernels* detect_table() {
  static const DetectKernels forms = {
      .plain_prefix = detect_plain_prefix,
      .count_bytes = detect_count_bytes,
      .sjis_blocks = sjis_blocks,
      .euc_blocks = euc_blocks,
      .utf8_blocks = utf8_blocks,
      .utf8_lines = utf8_lines_of<utf8_blocks, detect_count_bytes>,
      .utf16_plain = utf16_plain,
  };
  return &forms;
}

}  // namespace nokra::platform::scalar
