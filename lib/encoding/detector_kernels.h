// Byte counting for the encoding detector: one form per instruction set, the
// best one the processor supports picked once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nokra::detail {

struct tag_ByteCounts {
  std::uint64_t lf = 0;
  std::uint64_t cr = 0;
  std::uint64_t crlf = 0;      // CR directly followed by LF, both inside the bytes
  std::uint64_t controls = 0;  // bytes below 0x20 but 0x09-0x0D, 0x1A, 0x1B; and 0x7F
  std::uint64_t nuls = 0;      // (counted among the controls too)
};

// What the well-formed characters of a stretch of text hold.
struct tag_TextCounts {
  std::uint64_t wide = 0;      // characters beyond ASCII
  std::uint64_t kana = 0;      // kana among them
  std::uint64_t lf = 0;        // (UTF-16 only) LF units
  std::uint64_t controls = 0;  // (UTF-16 only) control units, as tag_ByteCounts counts bytes
  std::uint64_t nuls = 0;      // (UTF-16 only) zero units, among the controls too
};

struct tag_DetectKernels {
  // The length of the longest prefix of "plain" bytes: 0x20-0x7E and 0x09-0x0D.
  std::size_t (*plain_prefix)(const unsigned char* p, std::size_t n);
  // The length of the longest prefix of bytes below 0x80.
  std::size_t (*ascii_prefix)(const unsigned char* p, std::size_t n);
  // Adds the counts of the n bytes to *out.
  void (*count_bytes)(const unsigned char* p, std::size_t n, tag_ByteCounts* out);
  // Shift_JIS and EUC-JP from a character start at p: whole blocks of 64 bytes
  // while each is well formed (for EUC-JP, of two-byte characters: 0x8F ends
  // the blocks). Returns the
  // offset of the character start after the last block taken; adds the counts
  // of the characters before it to *out. A character across a block edge
  // belongs to the block of its last byte.
  std::size_t (*sjis_blocks)(const unsigned char* p, std::size_t n, tag_TextCounts* out);
  std::size_t (*euc_blocks)(const unsigned char* p, std::size_t n, tag_TextCounts* out);
  // The same for UTF-8 blocks of ASCII and three-byte characters led by
  // 0xE1-0xEC or 0xEE-0xEF (all of Japanese); any other byte ends the blocks.
  std::size_t (*utf8_blocks)(const unsigned char* p, std::size_t n, tag_TextCounts* out);
  // The longest prefix of the n UTF-16 units at p (little-endian when `le`)
  // free of CR, surrogates, U+FFFE and U+FFFF; returns its length in units and
  // adds its counts to *out.
  std::size_t (*utf16_plain)(const unsigned char* p, std::size_t n, bool le, tag_TextCounts* out);
};

enum class DetectLevel { kScalar, kSse2, kAvx2, kAvx512 };

// The forms of `level`, or null when they are not built here or the processor
// lacks the instructions. None reads outside [p, p + n).
const tag_DetectKernels* detect_kernels_at(DetectLevel level);
// The best of them, chosen on first use.
const tag_DetectKernels& detect_kernels();

// The portable forms, which the x86 tables take where they have none.
std::size_t sjis_blocks_scalar(const unsigned char* p, std::size_t n, tag_TextCounts* out);
std::size_t euc_blocks_scalar(const unsigned char* p, std::size_t n, tag_TextCounts* out);
std::size_t utf8_blocks_scalar(const unsigned char* p, std::size_t n, tag_TextCounts* out);
std::size_t utf16_plain_scalar(const unsigned char* p, std::size_t n, bool le, tag_TextCounts* out);

// The x86 forms (detector_kernels_x86.cpp); null elsewhere.
const tag_DetectKernels* detect_kernels_sse2();
const tag_DetectKernels* detect_kernels_avx2();
const tag_DetectKernels* detect_kernels_avx512();

}  // namespace nokra::detail
