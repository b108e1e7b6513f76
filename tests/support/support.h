// Test helpers: hex views of byte and UTF-16 text, byte strings with any bytes,
// printers for the string classes, and a fixture with a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <nokra/strings/c_string.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace nokra::test {

// "82 A0 61" for byte text; "3042 0061" for UTF-16 text.
std::string Hex(std::string_view bytes);
std::string Hex(const char* bytes);
std::string Hex(const C_String& text);
std::string Hex(std::u16string_view units);
std::string Hex(const char16_t* units);
std::string Hex(const C_WString& text);

// The string's whole text (embedded NULs included) as a standard string.
std::string Bytes(const C_String& text);
std::u16string Units(const C_WString& text);

// A C_String holding exactly these bytes, NULs included.
C_String ByteString(std::string_view bytes);

// UTF-16 to UTF-8 and back, for readable messages and expected values.
std::string Utf8(std::u16string_view units);
std::u16string Utf16(std::string_view utf8);

// UTF-16 units as little-endian bytes (wide files, iconv's "UTF-16LE") and
// back; an odd last byte is dropped.
std::string Utf16LeBytes(std::u16string_view units);
std::u16string Utf16LeUnits(std::string_view bytes);

// Remembers an environment variable and puts its value (or its absence) back
// when Restore runs or the object goes.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name);
  ~ScopedEnv() { Restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void Restore();

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// A fresh directory per test, removed afterwards.
class TempDirTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // dir_ + "/" + name.
  std::string PathOf(std::string_view name) const;
  // The same path as UTF-16, for the library's wide file names.
  C_WString WPathOf(std::string_view name) const;
  // Whole-file helpers.
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, std::string_view bytes);
  std::string dir_;
};

}  // namespace nokra::test

namespace nokra {
void PrintTo(const C_String& text, std::ostream* out);
void PrintTo(const C_WString& text, std::ostream* out);
}  // namespace nokra
