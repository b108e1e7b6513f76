// The leading decimal number of a text, shared by C_Integer and the date parser.
#pragma once

#include <climits>
#include <cstdint>

namespace nokra::detail {

// The number at the start of `length` units: ASCII white space skipped, one sign,
// ASCII digits up to the first other unit (a NUL ends the text too); 0 when no
// digit follows. Saturates to INT_MAX / INT_MIN beyond the int range. No locale.
template <class Unit>
int parse_leading_int(const Unit* text, int length) {
  int p = 0;
  auto code = [&](int i) { return static_cast<std::uint32_t>(text[i]) & 0xFFFFu; };
  while (p < length && (code(p) == ' ' || (code(p) >= '\t' && code(p) <= '\r'))) ++p;
  bool negative = false;
  if (p < length && (code(p) == '+' || code(p) == '-')) negative = code(p++) == '-';
  // Accumulate the magnitude in 64 bits and stop growing once past the int
  // range, so long digit runs cannot overflow.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
  std::int64_t magnitude = 0;
  for (; p < length && code(p) >= '0' && code(p) <= '9'; ++p) {
    if (magnitude <= limit) magnitude = magnitude * 10 + (code(p) - '0');
  }
  if (magnitude > limit) magnitude = limit;
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace nokra::detail
