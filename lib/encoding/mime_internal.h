// Character sets of mail as the MIME code reads them, shared by the header and
// message decoders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nokra::detail {

enum class MailCharset { kUnknown, kUtf8, kJis, kSjis, kEuc, kLatin1 };

// The charset a MIME name selects (letter case ignored, an RFC 2231 language
// after '*' ignored); US-ASCII is read as UTF-8.
MailCharset mail_charset(std::string_view name);

// Appends `bytes` in `charset` to *out as UTF-8 (kUtf8: copied as they are).
// Short texts: goes through the one-shot System conversions.
void mail_to_utf8(MailCharset charset, std::string_view bytes, std::string* out);

// Appends code point `c` as UTF-8.
void append_utf8(char32_t c, std::string* out);

// The 6-bit value of a Base64 character; -1 for any other byte, '=' included.
inline int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The value of a hexadecimal digit of either case; -1 for any other byte.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ASCII lower case of `text`.
std::string ascii_lower(std::string_view text);

}  // namespace nokra::detail
