// Fuzz target: quoted_printable_decode on any bytes, and on the input's bytes
// encoded here with escapes and soft line breaks.
//
// Input: the text to decode; its bytes, NULs left out, are also encoded and
// must come back unchanged.
#include <nokra/encoding/system.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"

namespace {

using nokra::C_String;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;
using nokra::fuzz::UpToNul;

std::string Bytes(const C_String& s) {
  return std::string(s.GetString(), static_cast<std::size_t>(s.Length()));
}

// Escapes '=' and every byte outside printable ASCII, and breaks the line
// (soft, LF or CR LF by turns) every 16 bytes of input.
std::string Encode(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '=' || c < 0x20 || c > 0x7E) {
      out += '=';
      out += kHex[c >> 4];
      out += i % 2 == 0 ? kHex[c & 15] : static_cast<char>(std::tolower(kHex[c & 15]));
    } else {
      out += static_cast<char>(c);
    }
    if (i % 16 == 15) out += i % 32 == 15 ? "=\n" : "=\r\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const C_String input = AsString(data, size);
  const C_String decoded = System::quoted_printable_decode(input);
  const std::size_t n = UpToNul(input);
  Check(static_cast<std::size_t>(decoded.Length()) <= n);
  Check(std::memchr(decoded.GetString(), 0, static_cast<std::size_t>(decoded.Length())) == nullptr);
  // Without a '=' nothing changes.
  if (std::memchr(input.GetString(), '=', n) == nullptr) {
    Check(Bytes(decoded) == std::string(input.GetString(), n));
  }

  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) bytes += static_cast<char>(data[i]);
  }
  Check(Bytes(System::quoted_printable_decode(C_String(Encode(bytes).c_str()))) == bytes);
  return 0;
}
