// The SSE2 and AVX2 forms of the detector's byte counting. Full vectors only;
// the tails go to the portable forms, so nothing is read past the bytes.
#include "encoding/detector_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Every function below is compiled for AVX2 and every function above it not.
// Only builtins are called inside, never inline library code, so no AVX2 copy
// of shared inline code can reach callers on older processors.
#if defined(__clang__)
#define NOKRA_DETECT_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt\"))), apply_to = function)")
#define NOKRA_DETECT_AVX2_END _Pragma("clang attribute pop")
#else
#define NOKRA_DETECT_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt\")")
#define NOKRA_DETECT_AVX2_END _Pragma("GCC pop_options")
#endif

namespace nokra::detail {
namespace {

std::size_t plain_prefix_tail(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n && ((p[i] >= 0x20 && p[i] <= 0x7E) || (p[i] >= 0x09 && p[i] <= 0x0D))) ++i;
  return i;
}

std::size_t ascii_prefix_tail(const unsigned char* p, std::size_t i, std::size_t n) {
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Counts of the bytes [i, n), with the CR of byte i - 1 (when `cr_before`)
// joining an LF at byte i.
void count_tail(const unsigned char* p, std::size_t i, std::size_t n, bool cr_before,
                tag_ByteCounts* out) {
  for (; i < n; ++i) {
    const unsigned c = p[i];
    out->lf += c == 0x0A;
    out->cr += c == 0x0D;
    out->crlf += c == 0x0A && cr_before;
    cr_before = c == 0x0D;
    out->controls += (c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1A && c != 0x1B) || c == 0x7F;
    out->nuls += c == 0;
  }
}

// ---- SSE2

std::size_t plain_prefix_sse2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed compares: bytes from 0x80 up are negative and fail both ranges.
    const __m128i text = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i space = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(text, space)));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
  return plain_prefix_tail(p, i, n);
}

std::size_t ascii_prefix_sse2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int mask = _mm_movemask_epi8(v);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  return ascii_prefix_tail(p, i, n);
}

unsigned control_mask_sse2(__m128i v) {
  const __m128i low =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-1)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x09)));
  const __m128i mid =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x0D)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x1A)));
  const __m128i high =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1B)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, mid), _mm_or_si128(high, del))));
}

void count_bytes_sse2(const unsigned char* p, std::size_t n, tag_ByteCounts* out) {
  std::size_t i = 0;
  unsigned cr_before = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto lf =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A))));
    const auto cr =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D))));
    const auto nul =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    out->lf += static_cast<unsigned>(__builtin_popcount(lf));
    out->cr += static_cast<unsigned>(__builtin_popcount(cr));
    out->crlf += static_cast<unsigned>(__builtin_popcount(((cr << 1) | cr_before) & lf));
    out->controls += static_cast<unsigned>(__builtin_popcount(control_mask_sse2(v)));
    out->nuls += static_cast<unsigned>(__builtin_popcount(nul));
    cr_before = cr >> 15;
  }
  count_tail(p, i, n, cr_before != 0, out);
}

constexpr tag_DetectKernels kSse2 = {plain_prefix_sse2, ascii_prefix_sse2, count_bytes_sse2};

}  // namespace

const tag_DetectKernels* detect_kernels_sse2() {
  __builtin_cpu_init();  // this may run before the runtime has done it
  return __builtin_cpu_supports("sse2") ? &kSse2 : nullptr;
}

namespace {

NOKRA_DETECT_AVX2_BEGIN

std::size_t plain_prefix_avx2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i text = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x7E)),
                                             _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)));
    const __m256i space = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x0D)),
                                              _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x08)));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(text, space)));
    if (mask != 0xFFFFFFFFu) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
  }
  return plain_prefix_tail(p, i, n);
}

std::size_t ascii_prefix_avx2(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(v));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return ascii_prefix_tail(p, i, n);
}

unsigned control_mask_avx2(__m256i v) {
  const __m256i low = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x08)),
                                          _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-1)));
  const __m256i mid = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x19)),
                                          _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x0D)));
  const __m256i high = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1F)),
                                           _mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x1B)));
  const __m256i del = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x7F));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(low, mid), _mm256_or_si256(high, del))));
}

void count_bytes_avx2(const unsigned char* p, std::size_t n, tag_ByteCounts* out) {
  std::size_t i = 0;
  unsigned cr_before = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const auto lf =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A))));
    const auto cr =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D))));
    const auto nul =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    out->lf += static_cast<unsigned>(__builtin_popcount(lf));
    out->cr += static_cast<unsigned>(__builtin_popcount(cr));
    out->crlf += static_cast<unsigned>(__builtin_popcount(((cr << 1) | cr_before) & lf));
    out->controls += static_cast<unsigned>(__builtin_popcount(control_mask_avx2(v)));
    out->nuls += static_cast<unsigned>(__builtin_popcount(nul));
    cr_before = cr >> 31;
  }
  count_tail(p, i, n, cr_before != 0, out);
}

NOKRA_DETECT_AVX2_END

constexpr tag_DetectKernels kAvx2 = {plain_prefix_avx2, ascii_prefix_avx2, count_bytes_avx2};

}  // namespace

const tag_DetectKernels* detect_kernels_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? &kAvx2 : nullptr;
}

}  // namespace nokra::detail

#endif
