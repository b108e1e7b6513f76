// The AVX2 forms (with BMI2).
#pragma once

#include "platform/kernels/kernels.h"

namespace nokra::platform::avx2 {

// Length of the run of bytes below 0x80 at p that holds neither stop1 nor stop2.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2);
std::size_t ascii_prefix16(const char16_t* p, std::size_t n);
void widen(const unsigned char* p, std::size_t n, char16_t* out);
std::size_t find_nul16(const char16_t* p, std::size_t n);
std::size_t find_line_end(const unsigned char* p, std::size_t n);
std::size_t find_line_end16(const unsigned char* p, std::size_t n);
Utf8Classes classify_utf8(const unsigned char* p, std::size_t n);
// Returns the units read and written, ending where the one-at-a-time step fails.
KernelRun utf8_to_utf16(const unsigned char* p, std::size_t n, char16_t* out);
// May write up to n - run.in bytes past out + run.out.
KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out);
Cp932Counts count_cp932(const unsigned char* p, std::size_t n);
KernelRun cp932_to_euc(const unsigned char* p, std::size_t n, unsigned char* out);
KernelRun euc_to_cp932(const unsigned char* p, std::size_t n, unsigned char* out);

// The SSSE3 table with these forms put in place, built once.
const Kernels* table();

}  // namespace nokra::platform::avx2
