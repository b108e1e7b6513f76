// File names as path bytes: UTF-8, with undecodable bytes escaped as lone
// low surrogates.
#include "platform/path.h"

#include <cstdint>

namespace nokra::platform {
namespace {

// An escaped byte b is the unit 0xDC00 + b; invalid UTF-8 bytes are all 0x80 or higher, so the
// decoder only accepts escapes in 0xDC80..0xDCFF, and a NUL byte's U+DC00 falls outside them.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `length` comes from utf8_sequence_length, so the bytes are already checked; each case masks off
// the lead's length bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::uint32_t decode_utf8(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3:
      return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    default:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
             (byte(3) & 0x3Fu);
  }
}

}  // namespace

// For example 0xE9 takes the two-byte branch: 0xC0 | 0x03 and 0x80 | 0x29, giving C3 A9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// `at` must be inside `text`.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead: it rules out overlong forms,
  // encoded surrogates (ED A0..BF) and code points past U+10FFFF (F4 90..).
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong forms, and continuation bytes 80..BF or leads F5..FF start
  // nothing, so all of them fall to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Below A0 an E0 sequence would encode a code point under U+0800, which two bytes already
    // cover.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not valid.
  if (text.size() - at < length) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

C_WString from_path_bytes(std::string_view bytes) {
  // No unit of the result is 0 (a NUL byte becomes U+DC00), so it can go
  // through the terminated-text constructor.
  std::u16string units;
  units.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    // Only one byte is escaped, and the next is tried as a lead again: Latin-1 bytes E9 41 give
    // U+DCE9 then 'A'.
    if (length == 0 || bytes[at] == '\0') {
      units += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    const std::uint32_t code = decode_utf8(bytes, at, length);
    if (code < 0x10000) {
      units += static_cast<char16_t>(code);
    } else {
      // U+1F600 minus 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low ten bits
      // 0x200 give DE00.
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    at += length;
  }
  return C_WString(units.c_str());
}

bool to_utf8_path(const C_WString& name, std::string& path) {
  const char16_t* units = name.GetString();
  // A negative length counts as empty and is refused.
  const auto length = static_cast<std::size_t>(name.Length() > 0 ? name.Length() : 0);
  if (length == 0) return false;
  std::string bytes;
  bytes.reserve(length * 3);
  // Where the escaped bytes of the current run start: only a run of them can
  // turn into valid UTF-8, since a character's own bytes are complete.
  std::size_t run = std::string::npos;
  // Every position of the run is tried, not just its start, since valid UTF-8 anywhere inside it
  // would read back as a character instead of these escapes.
  const auto end_run = [&]() {
    if (run == std::string::npos) return true;
    const std::string_view escaped(bytes.data() + run, bytes.size() - run);
    run = std::string::npos;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
      if (utf8_sequence_length(escaped, at) != 0) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = units[i];
    if (unit >= kEscapeFirst && unit <= kEscapeLast) {
      if (run == std::string::npos) run = bytes.size();
      bytes += static_cast<char>(unit - kEscapeBase);
      continue;
    }
    if (!end_run()) return false;
    if (unit == u'\0') return false;
    if (is_high_surrogate(unit) && i + 1 < length && is_low_surrogate(units[i + 1])) {
      append_utf8(bytes, 0x10000 + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      return false;
    } else {
      append_utf8(bytes, unit);
    }
  }
  // A name that ends in escapes still needs its last run checked.
  if (!end_run()) return false;
  path = std::move(bytes);
  return true;
}

}  // namespace nokra::platform
