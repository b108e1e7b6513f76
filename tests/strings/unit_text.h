// Helpers for tests of rules that C_String and C_WString share: strings built
// unit by unit from byte values, and hex views of the units expected.
#pragma once

#include <gtest/gtest.h>

#include <nokra/strings/c_string.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/support.h"

namespace nokra::test {

template <class S>
using UnitOf = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const S&>().GetString())>>;

// One unit per byte value (0x81 gives the byte 0x81 or the unit U+0081), NULs
// included, so one table of bytes drives both classes.
template <class S>
S MakeText(std::string_view bytes) {
  S text;
  for (char b : bytes) text._appendchar(static_cast<UnitOf<S>>(static_cast<unsigned char>(b)));
  return text;
}

// What Hex() shows for MakeText<S>(bytes), worked out from the bytes alone.
template <class S>
std::string HexText(std::string_view bytes) {
  if constexpr (std::is_same_v<S, C_String>) {
    return Hex(bytes);
  } else {
    std::u16string units;
    for (unsigned char b : bytes) units += static_cast<char16_t>(b);
    return Hex(units);
  }
}

// Hex() of a result, after checking that a NUL follows its text.
template <class S>
std::string HexResult(const S& text) {
  EXPECT_EQ(0u, static_cast<unsigned>(text.GetString()[text.Length()]))
      << "no terminator after the text";
  return Hex(text);
}

using StringTypes = testing::Types<C_String, C_WString>;

struct StringTypeNames {
  template <class S>
  static std::string GetName(int) {
    return std::is_same_v<S, C_String> ? "C_String" : "C_WString";
  }
};

}  // namespace nokra::test
