// Scans over runs of ASCII text and line ends for the converters, through the
// kernels of the level this processor runs (lib/platform/kernels).
#pragma once

#include <cstddef>

#include "platform/kernels/kernels.h"

// SSE2 is the x86-64 baseline: callers that keep a block form of their own for
// it test this.
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define NOKRA_ASCII_SSE2 1
#endif

namespace nokra::platform {

// Number of bytes at the start of [p, end) below 0x80 and other than `stop1`
// and `stop2` (pass 0x80 for "no stop byte").
inline std::size_t ascii_prefix(const unsigned char* p, const unsigned char* end,
                                unsigned char stop1 = 0x80, unsigned char stop2 = 0x80) {
  return kernels().ascii_prefix(p, static_cast<std::size_t>(end - p), stop1, stop2);
}

// Number of units below 0x80 at the start of [p, end).
inline std::size_t ascii_prefix(const char16_t* p, const char16_t* end) {
  return kernels().ascii_prefix16(p, static_cast<std::size_t>(end - p));
}

// The k bytes at p as k units.
inline void widen(const unsigned char* p, std::size_t k, char16_t* out) {
  kernels().widen(p, k, out);
}

// The k units at p, each below 0x80, as k bytes.
inline void narrow(const char16_t* p, std::size_t k, unsigned char* out) {
  kernels().narrow(p, k, out);
}

// Counts the bytes equal to `b` and, when `lines`, the LF bytes, in one pass.
inline ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines) {
  return kernels().count_bytes(p, n, b, lines);
}

// Index of the first CR or LF among the n bytes at p, or n.
inline std::size_t find_line_end(const unsigned char* p, std::size_t n) {
  return kernels().find_line_end(p, n);
}

// Index of the first CR or LF among the n UTF-16 units (in memory order, at
// any alignment) at p, or n.
inline std::size_t find_line_end16(const unsigned char* p, std::size_t n) {
  return kernels().find_line_end16(p, n);
}

}  // namespace nokra::platform
