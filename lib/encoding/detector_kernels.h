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

struct tag_DetectKernels {
  // The length of the longest prefix of "plain" bytes: 0x20-0x7E and 0x09-0x0D.
  std::size_t (*plain_prefix)(const unsigned char* p, std::size_t n);
  // The length of the longest prefix of bytes below 0x80.
  std::size_t (*ascii_prefix)(const unsigned char* p, std::size_t n);
  // Adds the counts of the n bytes to *out.
  void (*count_bytes)(const unsigned char* p, std::size_t n, tag_ByteCounts* out);
};

enum class DetectLevel { kScalar, kSse2, kAvx2 };

// The forms of `level`, or null when they are not built here or the processor
// lacks the instructions. None reads outside [p, p + n).
const tag_DetectKernels* detect_kernels_at(DetectLevel level);
// The best of them, chosen on first use.
const tag_DetectKernels& detect_kernels();

// The x86 forms (detector_kernels_x86.cpp); null elsewhere.
const tag_DetectKernels* detect_kernels_sse2();
const tag_DetectKernels* detect_kernels_avx2();

}  // namespace nokra::detail
