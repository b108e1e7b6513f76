// C_Integer: wrapping arithmetic, parsing and formatting of one 32-bit value.
#include <nokra/strings/c_integer.h>

#include <climits>

#include "strings/parse_int_internal.h"

namespace nokra {
namespace {

// Two's-complement wrap-around: the arithmetic runs on unsigned values, whose
// overflow is defined, and converts back (modular since C++20).
int wrap(unsigned int value) { return static_cast<int>(value); }
// bits and wrap keep the bit pattern when moving between int and unsigned int, so add, subtract
// and multiply wrap: INT_MAX + 1 gives INT_MIN.
unsigned int bits(int value) { return static_cast<unsigned int>(value); }

int add(int a, int b) { return wrap(bits(a) + bits(b)); }
int subtract(int a, int b) { return wrap(bits(a) - bits(b)); }
int multiply(int a, int b) { return wrap(bits(a) * bits(b)); }
// Division by zero gives 0; INT_MIN / -1 wraps to INT_MIN, and its remainder is 0.
int divide(int a, int b) {
  if (b == 0) return 0;
  // Dividing by -1 is computed as 0 - a on the unsigned bits, which avoids the int overflow of
  // INT_MIN / -1; e.g. 7 gives -7.
  if (b == -1) return wrap(0u - bits(a));
  // Other divisors truncate toward zero, so -7 / 2 is -3.
  return a / b;
}
int remainder(int a, int b) {
  // Any remainder by -1 is 0, and returning it directly skips INT_MIN % -1, which overflows in
  // int.
  if (b == 0 || b == -1) return 0;
  return a % b;
}

template <class Unit>
int is_int(const Unit* text, int length) {
  // Null or empty text is not an int.
  if (length <= 0 || text == nullptr) return 0;
  for (int i = 0; i < length; ++i) {
    // Only digits count: no sign or blank is accepted, so "-5" and " 5" give 0 while "007" gives
    // 1.
    if (text[i] < Unit{'0'} || text[i] > Unit{'9'}) return 0;
  }
  return 1;
}

}  // namespace

C_Integer C_Integer::operator+(const C_Integer& other) const { return add(value_, other.value_); }
C_Integer C_Integer::operator-(const C_Integer& other) const {
  return subtract(value_, other.value_);
}
C_Integer C_Integer::operator*(const C_Integer& other) const {
  return multiply(value_, other.value_);
}
C_Integer C_Integer::operator/(const C_Integer& other) const {
  return divide(value_, other.value_);
}
C_Integer C_Integer::operator%(const C_Integer& other) const {
  return remainder(value_, other.value_);
}
// A bitwise and cannot overflow, so it needs no wrapping.
C_Integer C_Integer::operator&(const C_Integer& other) const { return value_ & other.value_; }

C_Integer& C_Integer::operator+=(const C_Integer& other) {
  value_ = add(value_, other.value_);
  return *this;
}
C_Integer& C_Integer::operator-=(const C_Integer& other) {
  value_ = subtract(value_, other.value_);
  return *this;
}
C_Integer& C_Integer::operator*=(const C_Integer& other) {
  value_ = multiply(value_, other.value_);
  return *this;
}
C_Integer& C_Integer::operator/=(const C_Integer& other) {
  value_ = divide(value_, other.value_);
  return *this;
}
C_Integer& C_Integer::operator%=(const C_Integer& other) {
  value_ = remainder(value_, other.value_);
  return *this;
}
C_Integer& C_Integer::operator&=(const C_Integer& other) {
  value_ &= other.value_;
  return *this;
}

// Increment and decrement wrap like adding or subtracting 1, so ++ on INT_MAX gives INT_MIN.
C_Integer& C_Integer::operator++() {
  value_ = add(value_, 1);
  return *this;
}
C_Integer& C_Integer::operator--() {
  value_ = subtract(value_, 1);
  return *this;
}
// The postfix forms return a copy taken before the change.
C_Integer C_Integer::operator++(int) {
  const C_Integer old = *this;
  value_ = add(value_, 1);
  return old;
}
C_Integer C_Integer::operator--(int) {
  const C_Integer old = *this;
  value_ = subtract(value_, 1);
  return old;
}

int C_Integer::ParseIntA(const C_String& text) {
  // An empty text gives -1 without being parsed.
  if (text.Empty()) return -1;
  return detail::parse_leading_int(text.GetString(), text.Length());
}

int C_Integer::ParseIntW(const C_WString& text) {
  if (text.Empty()) return -1;
  return detail::parse_leading_int(text.GetString(), text.Length());
}

// ParseInt is the wide form and forwards to ParseIntW.
int C_Integer::ParseInt(const C_WString& text) { return ParseIntW(text); }

int C_Integer::IsInt(const C_String& text) { return is_int(text.GetString(), text.Length()); }
int C_Integer::IsInt(const C_WString& text) { return is_int(text.GetString(), text.Length()); }

C_String C_Integer::ToString(int value) { return C_String::Stringf("%d", value); }
C_String C_Integer::ToString(unsigned int value) { return C_String::Stringf("%u", value); }
C_String C_Integer::ToHexString(int value) {
  // The value is passed as unsigned int, so a negative number shows its two's-complement bits: -1
  // goes in as 0xFFFFFFFF.
  return C_String::Stringf("%x", static_cast<unsigned int>(value));
}

}  // namespace nokra
