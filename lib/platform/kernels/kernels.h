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
// start a multi-byte sequence or nothing (C0-FF), and of those F0-FF.
struct Utf8Classes {
  std::size_t continuation = 0;
  std::size_t lead = 0;
  std::size_t lead4 = 0;
  Utf8Classes& operator+=(const Utf8Classes& o) {
    continuation += o.continuation;
    lead += o.lead;
    lead4 += o.lead4;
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
