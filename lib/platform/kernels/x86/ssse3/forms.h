// The SSSE3 forms.
#pragma once

#include "platform/kernels/kernels.h"

namespace nokra::platform::ssse3 {

// May write up to n - run.in bytes past out + run.out.
KernelRun utf16_to_utf8(const char16_t* p, std::size_t n, unsigned char* out);

const Kernels* table();

}  // namespace nokra::platform::ssse3
