// The encoding detector's scans in each level (see DetectKernels in kernels.h).
#pragma once

#include "platform/kernels/kernels.h"

namespace nokra::platform {

namespace scalar {
// The portable forms: the reference every other level is tested against, and
// the tails of the vector forms.
std::size_t detect_plain_prefix(const unsigned char* p, std::size_t n);
void detect_count_bytes(const unsigned char* p, std::size_t n, DetectByteCounts* out);
// The counts of the bytes [i, n), with the CR of byte i - 1 (when `cr_before`)
// joining an LF at byte i: the tails of the vector forms.
void detect_count_from(const unsigned char* p, std::size_t i, std::size_t n, bool cr_before,
                       DetectByteCounts* out);
std::size_t sjis_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out);
std::size_t euc_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out);
std::size_t utf8_blocks(const unsigned char* p, std::size_t n, DetectTextCounts* out);
std::size_t utf16_plain(const unsigned char* p, std::size_t n, bool le, DetectTextCounts* out);
const DetectKernels* detect_table();
}  // namespace scalar

// utf8_lines as utf8_blocks and then count_bytes over the blocks it took: the
// form at levels without a pass of their own (the portable one included).
template <std::size_t (*kBlocks)(const unsigned char*, std::size_t, DetectTextCounts*),
          void (*kCount)(const unsigned char*, std::size_t, DetectByteCounts*)>
std::size_t utf8_lines_of(const unsigned char* p, std::size_t n, DetectTextCounts* text,
                          DetectByteCounts* bytes) {
  const std::size_t taken = kBlocks(p, n, text);
  kCount(p, (taken + 63) / 64 * 64, bytes);
  return taken;
}

#if NOKRA_KERNELS_X86
namespace sse2 {
const DetectKernels* detect_table();
}
namespace avx2 {
const DetectKernels* detect_table();
}
namespace avx512 {
const DetectKernels* detect_table();
}
#endif

}  // namespace nokra::platform
