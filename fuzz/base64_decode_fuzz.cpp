// Fuzz target: base64_decode on any header bytes, beside a plain byte-by-byte
// model of the decoder, and encoded words made here from the input.
//
// Input: the header text. The same bytes, NULs left out, are also encoded as
// a word (both encode forms) and decoded again between plain text.
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

namespace {

using nokra::C_String;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

std::string Bytes(const C_String& s) {
  return std::string(s.GetString(), static_cast<std::size_t>(s.Length()));
}

bool IsPrefix(const std::string& text, std::size_t i) {
  static const char kPrefix[] = "=?iso-2022-jp?b?";
  if (text.size() - i <= 16) return false;  // needs a byte after it
  for (std::size_t k = 0; k < 16; ++k) {
    char c = text[i + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kPrefix[k]) return false;
  }
  return true;
}

// Base64 of one word, four characters at a time through base64_basetoconv,
// ending at the first character outside the alphabet.
std::string DecodeWord(const std::string& chars) {
  std::string out;
  for (std::size_t i = 0; i < chars.size(); i += 4) {
    int v[4];
    for (std::size_t k = 0; k < 4; ++k) {
      v[k] = i + k < chars.size() ? System::base64_basetoconv(chars[i + k]) : -1;
    }
    if (v[0] < 0 || v[1] < 0) break;
    out += static_cast<char>(v[0] << 2 | v[1] >> 4);
    if (v[2] < 0) break;
    out += static_cast<char>(v[1] << 4 | v[2] >> 2);
    if (v[3] < 0) break;
    out += static_cast<char>(v[2] << 6 | v[3]);
  }
  return out;
}

// The decoder byte by byte: text copied, each word decoded once.
std::string Model(const std::string& text) {
  std::string out;
  std::string word;
  bool in_word = false;
  bool decoded = false;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '=' && IsPrefix(text, i)) {
      if (in_word) out += word;
      word.clear();
      in_word = true;
      i += 15;
      continue;
    }
    if (text[i] == '=' && i > 0 && text[i - 1] == '?') {
      if (!in_word) break;
      out += DecodeWord(word);
      decoded = true;
      in_word = false;
      continue;
    }
    (in_word ? word : out) += text[i];
  }
  if (in_word) {
    out += DecodeWord(word);
    decoded = true;
  } else {
    out += text.substr(i);
  }
  if (!decoded) return text;
  return out.substr(0, out.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  const C_String input = AsString(data, size);
  const std::string text = Bytes(input);
  Check(Bytes(System::base64_decode(input)) == Model(text));

  // Any bytes (a zero byte would end the decoded text) come back from a word.
  std::string bytes;
  for (char c : text) {
    if (c != '\0') bytes += c;
  }
  const C_String word = System::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<unsigned>(bytes.size()), true, true);
  Check(Bytes(System::base64_decode(C_String("Subject: ") + word + " (1)")) ==
        "Subject: " + bytes + " (1)");
  if (!bytes.empty()) {
    Check(Bytes(System::base64_encode(C_String(bytes.c_str()), true, true)) == Bytes(word));
  }
  return 0;
}
