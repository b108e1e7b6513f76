// Fuzz target: System::sjis_to_utf8 on any bytes.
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
  const C_String utf8 = System::sjis_to_utf8(text);
  Check(utf8.Length() <= 3 * static_cast<int>(UpToNul(text)));
  // Whatever came in, what goes out is UTF-8 that converts on without loss.
  const C_WString wide = System::utf8_to_utf16(utf8);
  Check(System::utf16_to_utf8(wide) == utf8);
  return 0;
}
