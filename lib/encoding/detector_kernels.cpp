// The portable forms of the detector's byte counting, and the choice among forms.
#include "encoding/detector_kernels.h"

#include <initializer_list>

namespace nokra::detail {
namespace {

// Layout bytes TAB through CR count as plain alongside printable ASCII, so 0x7F and every byte
// from 0x80 up end the prefix.
constexpr bool is_plain(unsigned c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); }

constexpr bool is_control_byte(unsigned c) {
  return (c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1A && c != 0x1B) || c == 0x7F;
}

std::size_t plain_prefix_scalar(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && is_plain(p[i])) ++i;
  return i;
}

std::size_t ascii_prefix_scalar(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

void count_bytes_scalar(const unsigned char* p, std::size_t n, tag_ByteCounts* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned c = p[i];
    out->lf += c == 0x0A;
    out->cr += c == 0x0D;
    // A CR LF pair is counted at its CR and only when the LF lies inside these n bytes, so a pair
    // split between two calls is not counted.
    out->crlf += c == 0x0D && i + 1 < n && p[i + 1] == 0x0A;
    out->controls += is_control_byte(c);
    out->nuls += c == 0;
  }
}

constexpr tag_DetectKernels kScalar = {plain_prefix_scalar, ascii_prefix_scalar,
                                       count_bytes_scalar};

}  // namespace

#if !(defined(__x86_64__) || defined(__i386__))
const tag_DetectKernels* detect_kernels_sse2() { return nullptr; }
const tag_DetectKernels* detect_kernels_avx2() { return nullptr; }
#endif

// The scalar table always exists; the SSE2 and AVX2 tables come from getters that return null when
// the build or the processor lacks them.
const tag_DetectKernels* detect_kernels_at(DetectLevel level) {
  switch (level) {
    case DetectLevel::kScalar:
      return &kScalar;
    case DetectLevel::kSse2:
      return detect_kernels_sse2();
    case DetectLevel::kAvx2:
      return detect_kernels_avx2();
  }
  return nullptr;
}

const tag_DetectKernels& detect_kernels() {
  // The static local is set up once and thread-safely under C++ rules, so the processor checks run
  // on the first call only; AVX2 is tried before SSE2, and the scalar table is the fallback.
  static const tag_DetectKernels* const best = [] {
    for (DetectLevel level : {DetectLevel::kAvx2, DetectLevel::kSse2}) {
      if (const tag_DetectKernels* k = detect_kernels_at(level)) return k;
    }
    return &kScalar;
  }();
  return *best;
}

}  // namespace nokra::detail
