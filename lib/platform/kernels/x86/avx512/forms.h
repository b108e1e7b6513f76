// The AVX-512 forms (F, BW, VL, VBMI, VBMI2, with BMI2).
#pragma once

#include "platform/kernels/kernels.h"

namespace nokra::platform::avx512 {

// Defined in scan.cpp: the length of the leading run of bytes below 0x80 that equal neither stop
// byte, checked 64 bytes at a time, with the scalar form taking the tail.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2);
void widen(const unsigned char* p, std::size_t n, char16_t* out);
void narrow(const char16_t* p, std::size_t n, unsigned char* out);
ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines);
std::size_t find_line_end(const unsigned char* p, std::size_t n);
Utf8Classes classify_utf8(const unsigned char* p, std::size_t n);
Utf16Classes classify_utf16(const char16_t* p, std::size_t n);
KernelRun utf8_to_utf16(const unsigned char* p, std::size_t n, char16_t* out);
KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out);
KernelRun utf16_to_cp932(const char16_t* p, std::size_t n, unsigned char* out);
Cp932Counts count_cp932(const unsigned char* p, std::size_t n);
// cp932_to_utf16 and cp932_to_utf8 return the bytes read and the units or bytes written, and stop
// at the first character that neither the vector parse nor the one-character step takes.
KernelRun cp932_to_utf16(const unsigned char* p, std::size_t n, char16_t* out);
KernelRun cp932_to_utf8(const unsigned char* p, std::size_t n, unsigned char* out);
// The EUC-JP pair works block by block, using the block functions in cp932.cpp and scalar steps
// for whatever stops a block.
KernelRun cp932_to_euc(const unsigned char* p, std::size_t n, unsigned char* out);
KernelRun euc_to_cp932(const unsigned char* p, std::size_t n, unsigned char* out);
KernelRun utf8_to_cp932(const unsigned char* p, std::size_t n, unsigned char* out);

const Kernels* table();

}  // namespace nokra::platform::avx512
