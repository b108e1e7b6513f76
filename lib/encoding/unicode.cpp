// Shift_JIS, UTF-8 and UTF-16 conversions through the code-page service, the
// descriptor forms and the character measures.
#include <nokra/encoding/system.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "encoding/buffer_internal.h"
#include "encoding/jis_internal.h"
#include "platform/codepage.h"
#include "platform/file.h"

namespace nokra::common {
namespace {

using detail::Scratch;

constexpr unsigned kSjis = platform::kCodePageAnsi;
constexpr unsigned kUtf8 = platform::kCodePageUtf8;

// Capacities go to the converter as int; a larger need fails there as "does not fit".
int as_capacity(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// The converter's output up to its first NUL; nothing when it produced nothing.
template <class T>
typename detail::StringOf<T>::type result(const T* buffer, int produced) {
  return detail::result_string(buffer, produced > 0 ? static_cast<std::size_t>(produced) : 0);
}

// Byte text to UTF-16: a byte never gives more than one unit (a 4-byte UTF-8
// sequence gives two), so n units always hold the result.
C_WString bytes_to_wide(unsigned code_page, const char* text, std::size_t n) {
  if (n == 0 || n > INT_MAX) return C_WString();
  Scratch<char16_t> wide(n);
  const int units =
      platform::multi_byte_to_wide_char(code_page, text, static_cast<int>(n), wide.data(),
                                        static_cast<int>(n));
  return result(wide.data(), units);
}

// UTF-16 to byte text: at most 2 bytes a unit for Shift_JIS, 3 for UTF-8.
C_String wide_to_bytes(unsigned code_page, const char16_t* text, int count, int* used_default) {
  if (count <= 0) return C_String();
  const std::size_t most = (code_page == kUtf8 ? 3u : 2u) * static_cast<std::size_t>(count);
  Scratch<char> out(most);
  const int bytes = platform::wide_char_to_multi_byte(code_page, text, count, out.data(),
                                                      as_capacity(most), used_default);
  return result(out.data(), bytes);
}

// Byte text up to its first NUL, through UTF-16, to another code page.
C_String bytes_to_bytes(unsigned from, unsigned to, const C_String& text, int* used_default) {
  const std::size_t n = detail::text_length(text);
  if (used_default != nullptr) *used_default = 0;
  if (n == 0) return C_String();
  Scratch<char16_t> wide(n);
  const int units = platform::multi_byte_to_wide_char(from, text.GetString(), static_cast<int>(n),
                                                      wide.data(), static_cast<int>(n));
  return wide_to_bytes(to, wide.data(), units, used_default);
}

}  // namespace

int System::sjis_to_utf16(const unsigned char* text, unsigned int length, C_WString* out) {
  if (text == nullptr || out == nullptr || length == 0 || length >= INT_MAX) return 0;
  Scratch<char16_t> wide(length);
  const int units =
      platform::multi_byte_to_wide_char(kSjis, reinterpret_cast<const char*>(text),
                                        static_cast<int>(length), wide.data(),
                                        static_cast<int>(length));
  if (units <= 0) return 0;
  *out = result(wide.data(), units);
  return units;
}

C_WString System::sjis_to_utf16(const C_String& text) {
  C_WString result;
  if (text.Length() > 0) {
    sjis_to_utf16(reinterpret_cast<const unsigned char*>(text.GetString()),
                  static_cast<unsigned int>(text.Length()), &result);
  }
  return result;
}

C_String System::utf16_to_sjis(const C_WString& text) {
  int produced = 0;
  const std::unique_ptr<char[]> bytes(utf16_to_sjis(text.GetString(), text.Length(), &produced));
  return bytes ? C_String(bytes.get()) : C_String();
}

C_String System::utf8_to_sjis(const C_String& text, int* used_default) {
  return bytes_to_bytes(kUtf8, kSjis, text, used_default);
}

C_String System::sjis_to_utf8(const C_String& text) {
  return bytes_to_bytes(kSjis, kUtf8, text, nullptr);
}

C_WString System::utf8_to_utf16(const C_String& text) {
  return bytes_to_wide(kUtf8, text.GetString(), detail::text_length(text));
}

C_WString System::_utf8_to_utf16(const char* text, int length) {
  if (text == nullptr || length <= 0) return C_WString();
  return bytes_to_wide(kUtf8, text, static_cast<std::size_t>(length));
}

C_String System::_utf16_to_utf8(const char16_t* text, int count) {
  if (text == nullptr) return C_String();
  return wide_to_bytes(kUtf8, text, count, nullptr);
}

C_String System::utf16_to_utf8(const C_WString& text) {
  return _utf16_to_utf8(text.GetString(), text.Length());
}

C_WString System::utf8_to_auto(const C_String& text, int* /*unused*/) {
  return utf8_to_utf16(text);
}

int System::write_sjis(const int& fd, const char16_t* text, const unsigned int& count) {
  int produced = 0;
  // Short texts convert in a local buffer of 260 bytes.
  const std::size_t most = 2 * std::size_t{count};
  Scratch<char, 260> out(most);
  if (text != nullptr && count > 0 && count <= INT_MAX) {
    produced = platform::wide_char_to_multi_byte(kSjis, text, static_cast<int>(count), out.data(),
                                                 as_capacity(most), nullptr);
  }
  const auto bytes = static_cast<std::size_t>(std::max(produced, 0));
  return static_cast<int>(platform::write_file(fd, out.data(), bytes));
}

int System::read_sjis(const int& fd, char16_t* dest, unsigned int& capacity) {
  if (dest == nullptr && capacity > 0) return -1;
  const std::size_t want = std::min<std::size_t>(capacity, INT_MAX);
  // Short reads go through a local buffer of 520 bytes.
  Scratch<char, 520> in(want);
  const std::int64_t got = platform::read_file(fd, in.data(), want);
  if (got > 0) {
    // got <= want bytes never give more than want units.
    platform::multi_byte_to_wide_char(kSjis, in.data(), static_cast<int>(got), dest,
                                      static_cast<int>(want));
  }
  return static_cast<int>(got);
}

int System::utf8_char_bytes_count(int c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 ? 1 : std::countl_one(byte);
}

int System::sjis_char_bytes_count(int c) {
  return detail::is_sjis_lead(static_cast<unsigned char>(c)) ? 2 : 1;
}

}  // namespace nokra::common
