// Fuzz target: System::utf8_to_utf16 and _utf8_to_utf16 on any bytes.
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using nokra::C_String;
using nokra::C_WString;
using nokra::common::System;

// The input as a C_String of exactly these bytes, NULs included.
C_String AsString(const std::uint8_t* data, std::size_t size) {
  C_String text;
  if (size > 0 && size < (1u << 20)) text.SetBytes(data, 0, static_cast<int>(size), static_cast<int>(size));
  return text;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::size_t UpToNul(const C_String& text) {
  return strnlen(text.GetString(), static_cast<std::size_t>(text.Length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  const std::size_t n = UpToNul(text);
  const C_WString wide = System::utf8_to_utf16(text);
  Check(wide.Length() <= static_cast<int>(n));
  // Up to the first NUL both forms agree.
  Check(System::_utf8_to_utf16(text.GetString(), static_cast<int>(n)) == wide);
  return 0;
}
