// The growing formatters: print into the caller's buffer, or into a larger heap
// buffer when the text does not fit.
#include <nokra/strings/c_string.h>

#include <cstdio>
#include <cstddef>
#include <new>

#include "platform/wide_format.h"

namespace nokra::common {
namespace {

int print(char* buffer, unsigned int size, const char* format, va_list args) NOKRA_PRINTF(3, 0);
int print(char* buffer, unsigned int size, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, size, format, copy);
  va_end(copy);
  return n;
}

int print(char16_t* buffer, unsigned int size, const char16_t* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = platform::vsnprintf_u16(buffer, size, format, copy);
  va_end(copy);
  return n;
}

// The format comes from the caller, whose own declaration is checked as a
// printf format; here it is passed through.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif

// Both printers here follow C99: they return the length the whole text needs, so
// a text that does not fit gets one exact heap buffer. -1 is a bad format (or a
// character the C library can't encode) and gives no result: growing the buffer
// would never help.
template <class T, class Format>
T* safe_print(T* buffer, unsigned int size, Format format, va_list args, int* allocated,
              int* length) {
  if (allocated != nullptr) *allocated = 0;
  if (format == nullptr) return nullptr;
  if (buffer == nullptr) size = 0;
  try {
    int n = print(buffer, size, format, args);
    if (n < 0) return nullptr;
    if (static_cast<unsigned int>(n) >= size) {
      const std::size_t need = static_cast<std::size_t>(n) + 1;
      T* fresh = new T[need];
      n = print(fresh, static_cast<unsigned int>(need), format, args);
      if (n < 0 || static_cast<std::size_t>(n) >= need) {
        delete[] fresh;
        return nullptr;
      }
      if (allocated != nullptr) *allocated = 1;
      if (length != nullptr) *length = n;
      return fresh;
    }
    if (length != nullptr) *length = n;
    return buffer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

char* nokra_safe_vsnprintf_a(char* buffer, unsigned int size, const char* format, va_list arguments,
                             int* allocated, int* length) {
  return safe_print(buffer, size, format, arguments, allocated, length);
}

char16_t* nokra_safe_vsnprintf_w(char16_t* buffer, unsigned int size, const char16_t* format,
                                 va_list arguments, int* allocated, int* length) {
  return safe_print(buffer, size, format, arguments, allocated, length);
}

char16_t* nokra_safe_vsnprintf(char16_t* buffer, unsigned int size, const char16_t* format,
                               va_list arguments, int* allocated, int* length) {
  return safe_print(buffer, size, format, arguments, allocated, length);
}

}  // namespace nokra::common
