// Fuzz target: System::jis_to_sjis on any bytes.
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
  const C_String sjis = System::jis_to_sjis(text);
  Check(sjis.Length() <= 2 * static_cast<int>(UpToNul(text)));
  Check(UpToNul(sjis) == static_cast<std::size_t>(sjis.Length()));
  return 0;
}
