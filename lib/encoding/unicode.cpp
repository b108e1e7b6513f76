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

// Capacities go to the converter as int; a larger need fails there as "does not fit".
int as_capacity(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

const char* chars(const unsigned char* text) { return reinterpret_cast<const char*>(text); }

std::size_t string_length(const C_String& text) {
  return static_cast<std::size_t>(std::max(text.Length(), 0));
}

// Each conversion below runs straight from the input into the result's own
// storage. No conversion produces a NUL but from a NUL, so a result that ends at
// its first NUL is the conversion of the input up to its first NUL.

C_String bytes_from_wide(const char16_t* text, std::size_t count, bool utf8, int* used_default) {
  C_String result;
  const std::size_t n = detail::find_nul(text, count);
  bool defaulted = false;
  detail::convert_into_string<char>(result, false, [&](platform::Destination<char>& out) {
    return utf8 ? platform::convert_utf16_to_utf8(text, n, out)
                : platform::convert_utf16_to_cp932(text, n, out, &defaulted);
  });
  if (used_default != nullptr) *used_default = defaulted ? 1 : 0;
  return result;
}

// The text ends at its first NUL.
C_WString wide_from_utf8(const char* text, std::size_t count) {
  C_WString result;
  detail::convert_into_string<char16_t>(result, false, [&](platform::Destination<char16_t>& out) {
    return platform::convert_utf8_to_utf16(text, count, out, true);
  });
  return result;
}

}  // namespace

int System::sjis_to_utf16(const unsigned char* text, unsigned int length, C_WString* out) {
  if (text == nullptr || out == nullptr || length == 0 || length >= INT_MAX) return 0;
  // The count covers the whole input, NUL bytes included; the text ends at the
  // first NUL.
  C_WString result;
  std::size_t units = 0;
  detail::convert_into_string<char16_t>(result, true, [&](platform::Destination<char16_t>& dest) {
    return units = platform::convert_cp932_to_utf16(chars(text), length, dest);
  });
  if (units == 0) return 0;
  detail::StringAccess::move_into(*out, result);
  return static_cast<int>(units);
}

C_WString System::sjis_to_utf16(const C_String& text) {
  C_WString result;
  detail::convert_into_string<char16_t>(result, false, [&](platform::Destination<char16_t>& out) {
    return platform::convert_cp932_to_utf16(text.GetString(), string_length(text), out, true);
  });
  return result;
}

C_String System::utf16_to_sjis(const C_WString& text) {
  return bytes_from_wide(text.GetString(), static_cast<std::size_t>(text.Length()), false, nullptr);
}

C_String System::utf8_to_sjis(const C_String& text, int* used_default) {
  C_String result;
  bool defaulted = false;
  detail::convert_into_string<char>(result, false, [&](platform::Destination<char>& out) {
    return platform::convert_utf8_to_cp932(text.GetString(), string_length(text), out, &defaulted,
                                           true);
  });
  if (used_default != nullptr) *used_default = defaulted ? 1 : 0;
  return result;
}

C_String System::sjis_to_utf8(const C_String& text) {
  C_String result;
  detail::convert_into_string<char>(result, false, [&](platform::Destination<char>& out) {
    return platform::convert_cp932_to_utf8(text.GetString(), string_length(text), out, true);
  });
  return result;
}

C_WString System::utf8_to_utf16(const C_String& text) {
  return wide_from_utf8(text.GetString(), string_length(text));
}

C_WString System::_utf8_to_utf16(const char* text, int length) {
  if (text == nullptr || length <= 0) return C_WString();
  return wide_from_utf8(text, static_cast<std::size_t>(length));
}

C_String System::_utf16_to_utf8(const char16_t* text, int count) {
  if (text == nullptr || count <= 0) return C_String();
  return bytes_from_wide(text, static_cast<std::size_t>(count), true, nullptr);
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
