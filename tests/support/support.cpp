/*
 * Implements the helpers that support.h declares: hex and raw views of C_String and C_WString, a
 * UTF-8/UTF-16 converter pair, little-endian UTF-16 byte packing, the temporary-directory fixture
 * and the environment restorer. Bytes and Units copy by length, so Hex and the PrintTo overloads
 * gtest uses for failure messages show embedded NULs. Utf16 also feeds WPathOf. The converters
 * check nothing: a lone surrogate passes through Utf8 as a three-byte sequence, and Utf16 takes
 * continuation bits by mask without testing their lead bits.
 */
#include "support/support.h"

#include <cstdio>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace nokra::test {

// Each byte becomes two uppercase digits, high nibble first, with single spaces between bytes:
// bytes 0x82 0xA0 give "82 A0". Empty input gives an empty string.
std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
// A null pointer prints "(null)" instead of reaching string_view's constructor. Otherwise the text
// ends at the first NUL.
std::string Hex(const char* bytes) { return bytes == nullptr ? "(null)" : Hex(std::string_view(bytes)); }
// Going through Bytes keeps embedded NULs and any bytes after them.
std::string Hex(const C_String& text) { return Hex(Bytes(text)); }

// Each unit is zero-padded to four digits; the 8-byte buffer holds "FFFF" plus its terminator.
std::string Hex(std::u16string_view units) {
  std::string out;
  char buf[8];
  for (char16_t u : units) {
    if (!out.empty()) out += ' ';
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}
std::string Hex(const char16_t* units) {
  return units == nullptr ? "(null)" : Hex(std::u16string_view(units));
}
std::string Hex(const C_WString& text) { return Hex(Units(text)); }

// Copying by Length keeps embedded NULs that a copy stopping at the first NUL of GetString would
// lose.
std::string Bytes(const C_String& text) {
  return std::string(text.GetString(), static_cast<std::size_t>(text.Length()));
}
std::u16string Units(const C_WString& text) {
  return std::u16string(text.GetString(), static_cast<std::size_t>(text.Length()));
}

// Empty input skips SetBytes and returns a default C_String.
C_String ByteString(std::string_view bytes) {
  C_String text;
  if (!bytes.empty()) {
    text.SetBytes(bytes.data(), 0, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
  }
  return text;
}

// A high surrogate directly followed by a low one is combined into one code point before encoding.
// D83D DD12 gives 0x10000 + (0x3D << 10) + 0x112 = 0x1F512, which is written as F0 9F 94 92.
std::string Utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // The pre-increment consumes the low surrogate, so the loop's own increment moves past the
      // pair.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lead byte alone picks the sequence length. A stray continuation byte (0x80-0xBF) lands in
// the two-byte branch because it is below 0xE0. For C3 A9, c starts as 0x03 and becomes (0x03 <<
// 6) | 0x29 = 0xE9.
std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    int extra;
    if (b < 0x80) { c = b; extra = 0; }
    else if (b < 0xE0) { c = b & 0x1F; extra = 1; }
    else if (b < 0xF0) { c = b & 0x0F; extra = 2; }
    else { c = b & 0x07; extra = 3; }
    ++i;
    // The loop stops at the end of the input, so a truncated sequence yields its partial value
    // instead of reading past the end.
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    // Code points above the BMP are split into a pair: 0x1F512 - 0x10000 = 0xF512 gives D800 +
    // 0x3D = D83D and DC00 + 0x112 = DD12.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// The low byte comes first: U+3042 becomes 42 30.
std::string Utf16LeBytes(std::u16string_view units) {
  std::string bytes;
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::u16string Utf16LeUnits(std::string_view bytes) {
  std::u16string units;
  // The condition i + 1 < size stops before an odd last byte, which is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return units;
}

// mkdtemp fills in the XXXXXX of the writable buffer in place, so dir_ ends up holding the name it
// created. The ASSERT ends SetUp when creation fails.
void TempDirTest::SetUp() {
  dir_ = testing::TempDir() + "nokra-XXXXXX";
  ASSERT_NE(mkdtemp(dir_.data()), nullptr);
}

// The error_code overloads keep TearDown from throwing. A missing directory just gives an empty
// iteration.
void TempDirTest::TearDown() {
  std::error_code ec;
  // Read-only files or directories made by a test must not stop the clean-up.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

// The name is appended as is, so it may hold slashes for nested paths.
std::string TempDirTest::PathOf(std::string_view name) const {
  return dir_ + "/" + std::string(name);
}

// The byte path is read as UTF-8 and turned into UTF-16.
C_WString TempDirTest::WPathOf(std::string_view name) const {
  return C_WString(Utf16(PathOf(name)).c_str());
}

// A file that cannot be opened reads as an empty string.
std::string TempDirTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates any existing content; a write failure is not reported.
void TempDirTest::WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The old value is copied at construction because a later setenv may invalidate the pointer getenv
// returned.
ScopedEnv::ScopedEnv(const char* name) : name_(name) {
  if (const char* old = std::getenv(name)) saved_ = old;
}

// This may run more than once. The destructor calls it again and reapplies the same saved state.
void ScopedEnv::Restore() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace nokra::test

namespace nokra {
// Byte text shows only as bracketed hex. Wide text shows readable UTF-8 followed by its units in
// hex.
void PrintTo(const C_String& text, std::ostream* out) { *out << '[' << test::Hex(text) << ']'; }
void PrintTo(const C_WString& text, std::ostream* out) {
  *out << "u\"" << test::Utf8(test::Units(text)) << "\" [" << test::Hex(text) << ']';
}
}  // namespace nokra
