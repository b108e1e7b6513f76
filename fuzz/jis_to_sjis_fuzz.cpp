// Fuzz target: System::jis_to_sjis on any bytes.
#include <nokra/encoding/system.h>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using nokra::C_String;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;
using nokra::fuzz::UpToNul;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  const C_String sjis = System::jis_to_sjis(text);
  // The SJIS result is at most twice the input's length before its first NUL.
  Check(sjis.Length() <= 2 * static_cast<int>(UpToNul(text)));
  // The result holds no NUL before its stated length.
  Check(UpToNul(sjis) == static_cast<std::size_t>(sjis.Length()));
  return 0;
}
