// The SSE2 forms (the x86-64 baseline).
#pragma once

#include "platform/kernels/kernels.h"

namespace nokra::platform::sse2 {

// Returns how many leading bytes are below 0x80 and equal neither stop byte, or n when every byte
// qualifies.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n, unsigned char stop1,
                         unsigned char stop2);
std::size_t ascii_prefix16(const char16_t* p, std::size_t n);
void widen(const unsigned char* p, std::size_t n, char16_t* out);
void narrow(const char16_t* p, std::size_t n, unsigned char* out);
ByteCounts count_bytes(const unsigned char* p, std::size_t n, unsigned char b, bool lines);
std::size_t find_nul16(const char16_t* p, std::size_t n);
std::size_t find_line_end(const unsigned char* p, std::size_t n);
// p is raw bytes, but n and the result count 16-bit units read in native order.
std::size_t find_line_end16(const unsigned char* p, std::size_t n);
Utf8Classes classify_utf8(const unsigned char* p, std::size_t n);
Utf16Classes classify_utf16(const char16_t* p, std::size_t n);
// May write up to n - run.in bytes past out + run.out.
KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out);
// Returns how many input bytes were consumed (in) and units written (out); a character the
// one-at-a-time step rejects ends the run early.
KernelRun utf8_to_utf16(const unsigned char* p, std::size_t n, char16_t* out);
Cp932Counts count_cp932(const unsigned char* p, std::size_t n);

// Returns one shared static table, which the SSSE3 level copies and then adjusts.
const Kernels* table();

}  // namespace nokra::platform::sse2
