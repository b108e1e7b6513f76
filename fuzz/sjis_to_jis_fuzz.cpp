// Fuzz target: System::sjis_to_jis on any bytes, both carriage-return modes.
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
using nokra::fuzz::RoundTrips;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  const std::size_t n = UpToNul(text);
  for (int keep_cr = 0; keep_cr <= 1; ++keep_cr) {
    const C_String jis = System::sjis_to_jis(text, keep_cr);
    Check(jis.Length() <= 4 * static_cast<int>(n));
    // The output ends in single-byte mode, unless the input brought escapes of
    // its own or a lead byte followed by 0x1F (the one pair whose arithmetic gives
    // a NUL byte) cut it short.
    const std::string out(jis.GetString(), static_cast<std::size_t>(jis.Length()));
    const std::size_t enter = out.rfind("\x1B$B");
    Check(enter == std::string::npos || out.find("\x1B(J", enter) != std::string::npos ||
          std::memchr(text.GetString(), 0x1B, n) != nullptr ||
          std::memchr(text.GetString(), 0x1F, n) != nullptr);
    if (RoundTrips(text.GetString(), n)) {
      const C_String back = System::jis_to_sjis(jis);
      Check(back.Length() == static_cast<int>(n) && std::memcmp(back.GetString(), text.GetString(), n) == 0);
    }
  }
  return 0;
}
