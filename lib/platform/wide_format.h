// printf for char16_t text, with the wide-function meaning of the conversions:
// %s %ls %ws %c %lc %wc take char16_t text or a unit, %hs %S %hc %C take byte text
// (CP932) or a byte; numbers go through vsnprintf with their flags, width and
// precision; %I64d, %I32d and %Id are understood. %n is not supported.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace nokra::platform {

// Formats into dest (capacity units, terminator included) and always terminates
// when capacity > 0. Returns the number of units the whole text needs, without
// the terminator (C99 convention), or -1 for a bad format.
int vsnprintf_u16(char16_t* dest, std::size_t capacity, const char16_t* format, va_list args);

}  // namespace nokra::platform
