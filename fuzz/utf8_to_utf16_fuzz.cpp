// Fuzz target: System::utf8_to_utf16 and _utf8_to_utf16 on any bytes.
#include <nokra/encoding/system.h>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using nokra::C_String;
using nokra::C_WString;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;
using nokra::fuzz::UpToNul;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  const std::size_t n = UpToNul(text);
  const C_WString wide = System::utf8_to_utf16(text);
  Check(wide.Length() <= static_cast<int>(n));
  // Up to the first NUL both forms agree.
  Check(System::_utf8_to_utf16(text.GetString(), static_cast<int>(n)) == wide);
  return 0;
}
