// Scratch space and text measures shared by the conversion routines.
#pragma once

#include <nokra/strings/c_string.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

#include "strings/string_access_internal.h"

namespace nokra::detail {

// Inline for short text, one uninitialised heap block otherwise: short
// conversions never touch the heap, and long ones don't pay for zero-filling
// what the walker or converter overwrites anyway.
template <class T, std::size_t kInline = 256>
class Scratch {
 public:
  explicit Scratch(std::size_t count) {
    if (count > kInline) {
      heap_ = std::make_unique_for_overwrite<T[]>(count);
      data_ = heap_.get();
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  T* data() { return data_; }

 private:
  T inline_[kInline];
  std::unique_ptr<T[]> heap_;
  T* data_ = inline_;
};

// The string's bytes up to its first NUL (never past its length).
inline std::size_t text_length(const C_String& text) {
  return text.Length() > 0 ? strnlen(text.GetString(), static_cast<std::size_t>(text.Length()))
                           : 0;
}

// Results: the first n units of a scratch buffer, up to the first NUL among them,
// as conversions built from a terminated buffer have always given. Needs no
// terminator in the buffer.
template <class T>
inline typename StringOf<T>::type result_string(const T* units, std::size_t n) {
  if (n == 0 || n > INT_MAX) return typename StringOf<T>::type();
  return StringAccess::make(units, text_end(units, static_cast<int>(n)));
}

}  // namespace nokra::detail
