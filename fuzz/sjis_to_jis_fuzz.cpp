// Fuzz target: System::sjis_to_jis on any bytes, both carriage-return modes.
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

// Text that both legacy conversions carry back unchanged: printable ASCII and
// half-width katakana, and whole double-byte characters of the JIS X 0208 code
// space (lead 0x81-0x9F or 0xE0-0xEF with any trail byte).
bool RoundTrips(const char* text, std::size_t n) {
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

}  // namespace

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
