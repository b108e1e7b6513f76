// The code-page service's buffer conversions, cut at the first NUL as the string
// conversions' results are: what System's string forms must give byte for byte.
#pragma once

#include <string>

#include "platform/codepage.h"

namespace nokra::fuzz {

inline std::u16string ReferenceDecode(unsigned code_page, const char* text, std::size_t n) {
  std::u16string out(n, u'\0');
  if (n == 0) return out;
  out.resize(static_cast<std::size_t>(platform::multi_byte_to_wide_char(
      code_page, text, static_cast<int>(n), out.data(), static_cast<int>(n))));
  return out.substr(0, out.find(u'\0'));
}

inline std::string ReferenceEncode(unsigned code_page, const std::u16string& units,
                                   int* used_default = nullptr) {
  std::string out(3 * units.size(), '\0');
  if (units.empty()) {
    if (used_default != nullptr) *used_default = 0;
    return out;
  }
  out.resize(static_cast<std::size_t>(
      platform::wide_char_to_multi_byte(code_page, units.data(), static_cast<int>(units.size()),
                                        out.data(), static_cast<int>(out.size()), used_default)));
  return out.substr(0, out.find('\0'));
}

inline std::u16string UnitsOf(const C_WString& text) {
  return {text.GetString(), static_cast<std::size_t>(text.Length())};
}

inline std::string BytesOf(const C_String& text) {
  return {text.GetString(), static_cast<std::size_t>(text.Length())};
}

}  // namespace nokra::fuzz
