// Helpers shared by the fuzz targets.
#pragma once

#include <nokra/strings/c_string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nokra::fuzz {

// The input as a C_String of exactly these bytes, NULs included (inputs of a
// mebibyte or more are taken as empty).
inline C_String AsString(const std::uint8_t* data, std::size_t size) {
  C_String text;
  if (size > 0 && size < (1u << 20)) text.SetBytes(data, 0, static_cast<int>(size), static_cast<int>(size));
  return text;
}

// Stops the run at once when a property does not hold.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The text's length up to its first NUL.
inline std::size_t UpToNul(const C_String& text) {
  return strnlen(text.GetString(), static_cast<std::size_t>(text.Length()));
}

// Text that both legacy conversions carry back unchanged: printable ASCII and
// half-width katakana, and whole double-byte characters of the JIS X 0208 code
// space (lead 0x81-0x9F or 0xE0-0xEF with any trail byte).
inline bool RoundTrips(const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
      if (i + 1 >= n) return false;
      const auto t = static_cast<unsigned char>(text[++i]);
      if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
    } else if (!((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF))) {
      return false;
    }
  }
  return true;
}

}  // namespace nokra::fuzz
