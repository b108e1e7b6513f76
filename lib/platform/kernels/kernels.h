// The vector kernels behind the code-page converters and the byte scans: one
// table of forms per instruction-set level, and the one place that picks the
// level for this processor.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens and closes a region of a kernel file compiled for more than the
// baseline (`features` as for the target attribute: "avx2,bmi2"). Everything
// defined inside lives in an anonymous namespace and calls no templates of
// other headers, so no copy built for the wider set can stand in for a
// baseline one at link time.
#define NOKRA_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define NOKRA_TARGET_REGION(features) \
  NOKRA_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define NOKRA_TARGET_REGION_END NOKRA_PRAGMA(clang attribute pop)
#else
#define NOKRA_TARGET_REGION(features) \
  NOKRA_PRAGMA(GCC push_options) NOKRA_PRAGMA(GCC target(features))
#define NOKRA_TARGET_REGION_END NOKRA_PRAGMA(GCC pop_options)
#endif

namespace nokra::platform {

enum class KernelLevel { kScalar, kSse2, kSsse3, kAvx2, kAvx512 };
inline constexpr int kKernelLevelCount = 5;

// Lower-case name of a level ("scalar", "sse2", "ssse3", "avx2", "avx512").
const char* kernel_level_name(KernelLevel level);

// Counts of one byte value and of line ends in a text.
struct ByteCounts {
  std::size_t bytes = 0;        // bytes equal to the one asked for
  std::size_t lf = 0;           // LF bytes
  std::size_t lf_after_cr = 0;  // LF bytes right after a CR
  ByteCounts& operator+=(const ByteCounts& o) {
    bytes += o.bytes;
    lf += o.lf;
    lf_after_cr += o.lf_after_cr;
    return *this;
  }
};

// Counts of byte classes in UTF-8 text: continuation bytes (80-BF), bytes that
// start a multi-byte sequence or nothing (C0-FF), of those F0-FF, and zero
// bytes.
struct Utf8Classes {
  std::size_t continuation = 0;
  std::size_t lead = 0;
  std::size_t lead4 = 0;
  std::size_t nuls = 0;
  Utf8Classes& operator+=(const Utf8Classes& o) {
    continuation += o.continuation;
    lead += o.lead;
    lead4 += o.lead4;
    nuls += o.nuls;
    return *this;
  }
};

// UTF-16 units by class: below 0x80, below 0x800, surrogates (D800-DFFF) and
// half-width katakana (FF61-FF9F, single bytes in CP932).
struct Utf16Classes {
  std::size_t below_80 = 0;
  std::size_t below_800 = 0;
  std::size_t surrogates = 0;
  std::size_t half_width_kana = 0;
  Utf16Classes& operator+=(const Utf16Classes& o) {
    below_80 += o.below_80;
    below_800 += o.below_800;
    surrogates += o.surrogates;
    half_width_kana += o.half_width_kana;
    return *this;
  }
};

// CP932 text parsed as the decoder reads it: a lead byte (81-9F, E0-FC) and
// the byte after it make a pair when that byte can trail one (40-7E, 80-FC);
// every other byte stands alone.
struct Cp932Counts {
  std::size_t pairs = 0;  // pairs
  std::size_t ascii = 0;  // bytes below 0x80 that stand alone
  std::size_t kana = 0;   // bytes A1-DF (half-width katakana) that stand alone
  std::size_t nuls = 0;   // zero bytes (among the ascii: none trails a lead byte)
  Cp932Counts& operator+=(const Cp932Counts& o) {
    pairs += o.pairs;
    ascii += o.ascii;
    kana += o.kana;
    nuls += o.nuls;
    return *this;
  }
};

// What a conversion kernel did: input elements taken, output elements written.
struct KernelRun {
  std::size_t in = 0;
  std::size_t out = 0;
};

// One level's forms. Every slot is set; a level without a form of its own
// takes the one of the level below. The conversion slots may be null: the
// converter's own loop then does all the work. Scans read exactly the `n`
// elements given.
//
// A conversion kernel converts a prefix of its `n` input elements that it can
// take whole (well-formed characters of the kinds it handles, cut only on a
// character boundary) and stops before anything else, which the converter's
// loop then takes one character at a time. Its output for that prefix is
// exactly the converter's, and it writes nothing past out + run.out. Kernels
// read only the `n` elements given.
struct Kernels {
  KernelLevel level;

  // Bytes below 0x80 at the start, other than `stop1` and `stop2` (0x80: none).
  std::size_t (*ascii_prefix)(const unsigned char* p, std::size_t n, unsigned char stop1,
                              unsigned char stop2);
  // Units below 0x80 at the start.
  std::size_t (*ascii_prefix16)(const char16_t* p, std::size_t n);
  // The bytes as units; the units (each below 0x80) as bytes.
  void (*widen)(const unsigned char* p, std::size_t n, char16_t* out);
  void (*narrow)(const char16_t* p, std::size_t n, unsigned char* out);
  // Bytes equal to `b` and, when `lines`, the LF bytes, in one pass.
  ByteCounts (*count_bytes)(const unsigned char* p, std::size_t n, unsigned char b, bool lines);
  // Index of the first NUL unit, or n.
  std::size_t (*find_nul16)(const char16_t* p, std::size_t n);
  // Index of the first CR or LF among n bytes, or among n UTF-16 units in
  // memory order at any alignment; n when there is none.
  std::size_t (*find_line_end)(const unsigned char* p, std::size_t n);
  std::size_t (*find_line_end16)(const unsigned char* p, std::size_t n);
  Utf8Classes (*classify_utf8)(const unsigned char* p, std::size_t n);
  Utf16Classes (*classify_utf16)(const char16_t* p, std::size_t n);

  // UTF-8 to UTF-16 (well-formed characters; forms may leave four-byte ones).
  KernelRun (*utf8_to_utf16)(const unsigned char* p, std::size_t n, char16_t* out);
  // UTF-16 to UTF-8 (forms may leave surrogates and any unit at or above 0x80).
  KernelRun (*utf16_to_utf8)(const char16_t* p, std::size_t n, unsigned char* out);
  // UTF-16 to CP932 (units with a CP932 form; never those that become '?').
  KernelRun (*utf16_to_cp932)(const char16_t* p, std::size_t n, unsigned char* out);
  // UTF-8 to CP932 straight (well-formed characters whose unit has a CP932
  // form; forms may leave four-byte ones, which have none). Null: the
  // converter goes through UTF-16 with the two kernels above.
  KernelRun (*utf8_to_cp932)(const unsigned char* p, std::size_t n, unsigned char* out);

  // CP932 decoding and CP932 <-> EUC-JP.
  Cp932Counts (*count_cp932)(const unsigned char* p, std::size_t n);
  // CP932 to UTF-16: ASCII, half-width katakana and pairs (an undefined one
  // becomes U+30FB, as in the converter).
  KernelRun (*cp932_to_utf16)(const unsigned char* p, std::size_t n, char16_t* out);
  // CP932 to UTF-8 in one call: the characters cp932_to_utf16 takes. Unlike
  // the other kernels it may write, past out + run.out, up to one byte for
  // each input byte it leaves (n - run.in): the conversion of those bytes
  // writes at least that much there, so exactly the room the whole text needs
  // is enough, and the converter's loop writes over them. Null: the converter
  // goes through UTF-16 with cp932_to_utf16 and utf16_to_utf8.
  KernelRun (*cp932_to_utf8)(const unsigned char* p, std::size_t n, unsigned char* out);
  // CP932 to EUC-JP: ASCII, half-width katakana (after single shift 2, 8E) and
  // the pairs of the JIS X 0208 grid (leads 81-9F and E0-EF), defined or not.
  // Writes at most two bytes per byte taken.
  KernelRun (*cp932_to_euc)(const unsigned char* p, std::size_t n, unsigned char* out);
  // EUC-JP to CP932: ASCII, pairs of two bytes A1-FE and single shift 2 with a
  // half-width katakana byte (A1-DF).
  KernelRun (*euc_to_cp932)(const unsigned char* p, std::size_t n, unsigned char* out);
};

// The forms in use: the widest level this processor runs, unless a test has
// chosen another. Picked on first use.
const Kernels& kernels();

// The forms of one level; null when that level is not built here or the
// processor cannot run it.
const Kernels* kernels_at(KernelLevel level);

// The CP932 encode table flattened to one 16-bit entry per UTF-16 unit (its
// code's bytes in memory order: lead and trail byte, or the single byte and 0,
// or 0 and 0 when the unit has no form), followed by one zero entry so that a
// 32-bit gather at any unit stays inside. Built on first use.
const std::uint16_t* cp932_encode_entries();

// ---- The encoding detector's scans (detect.cpp, and detect.cpp in each level)

// Line ends and bytes no text has, in a stretch of bytes.
struct DetectByteCounts {
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
  std::uint64_t crlf = 0;      // CR directly followed by LF, both inside the bytes
  std::uint64_t controls = 0;  // bytes below 0x20 but 0x09-0x0D, 0x1A, 0x1B; and 0x7F
  std::uint64_t nuls = 0;      // (counted among the controls too)
};

// What the well-formed characters of a stretch of text hold.
struct DetectTextCounts {
  std::uint64_t wide = 0;      // characters beyond ASCII
  std::uint64_t lf = 0;        // (UTF-16 only) LF units
  std::uint64_t controls = 0;  // (UTF-16 only) control units, as DetectByteCounts counts bytes
  std::uint64_t nuls = 0;      // (UTF-16 only) zero units, among the controls too
};

// One level's forms of the detector's scans. None reads outside [p, p + n).
struct DetectKernels {
  // The length of the longest prefix of "plain" bytes: 0x20-0x7E and 0x09-0x0D.
  std::size_t (*plain_prefix)(const unsigned char* p, std::size_t n);
  // Adds the counts of the n bytes to *out.
  void (*count_bytes)(const unsigned char* p, std::size_t n, DetectByteCounts* out);
  // Shift_JIS and EUC-JP from a character start at p: whole blocks of 64 bytes
  // while each is well formed (for EUC-JP, of two-byte characters: 0x8F ends
  // the blocks). Returns the offset of the character start after the last
  // block taken; adds the counts of the characters before it to *out. A
  // character across a block edge belongs to the block of its last byte.
  std::size_t (*sjis_blocks)(const unsigned char* p, std::size_t n, DetectTextCounts* out);
  std::size_t (*euc_blocks)(const unsigned char* p, std::size_t n, DetectTextCounts* out);
  // The same for UTF-8 blocks of ASCII and three-byte characters led by
  // 0xE1-0xEC or 0xEE-0xEF (all of Japanese); any other byte ends the blocks.
  std::size_t (*utf8_blocks)(const unsigned char* p, std::size_t n, DetectTextCounts* out);
  // utf8_blocks and count_bytes in one: adds to *bytes the counts of the
  // bytes of the blocks taken, which end at the returned offset rounded up to
  // a multiple of 64 (past the start of a character cut by the last block).
  std::size_t (*utf8_lines)(const unsigned char* p, std::size_t n, DetectTextCounts* text,
                            DetectByteCounts* bytes);
  // The longest prefix of the n UTF-16 units at p (little-endian when `le`)
  // free of CR, surrogates, U+FFFE and U+FFFF; returns its length in units and
  // adds its counts to *out.
  std::size_t (*utf16_plain)(const unsigned char* p, std::size_t n, bool le, DetectTextCounts* out);
};

// The detector's forms of the level kernels() uses (a test's choice included),
// and of one level (null when kernels_at(level) is). A level without forms of
// its own takes those of the level below.
const DetectKernels& detect_scans();
const DetectKernels* detect_scans_at(KernelLevel level);

namespace detail {

// Runs the process on the forms of one level while it lives (tests only; the
// level must be available). Not for use while other threads convert.
class ScopedKernelLevel {
 public:
  explicit ScopedKernelLevel(KernelLevel level);
  ~ScopedKernelLevel();
  ScopedKernelLevel(const ScopedKernelLevel&) = delete;
  ScopedKernelLevel& operator=(const ScopedKernelLevel&) = delete;

 private:
  const Kernels* previous_;
};

}  // namespace detail

}  // namespace nokra::platform
