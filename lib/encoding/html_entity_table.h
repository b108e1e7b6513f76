// The HTML5 named character references, sorted by name for a binary search.
// The table itself is generated (html_entity_table.cpp).
#pragma once

#include <cstddef>

namespace nokra::detail {

struct HtmlEntity {
  const char* name;  // with its ';', or without for the legacy names read without one
  char32_t first;
  char32_t second;  // 0 when the name stands for one code point
};

extern const HtmlEntity kHtmlEntities[];
extern const std::size_t kHtmlEntityCount;
// The longest name (';' included), and the longest legacy name without ';'.
constexpr std::size_t kHtmlEntityLongest = 32;
constexpr std::size_t kHtmlEntityLongestBare = 6;

}  // namespace nokra::detail
