// C_Integer: a signed 32-bit integer with arithmetic and comparison operators,
// and routines that read integers from text and write them as text.
#pragma once

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

namespace nokra {

// One signed 32-bit value. Arithmetic wraps around on overflow (two's
// complement), never traps: INT_MAX + 1 is INT_MIN, and INT_MIN / -1 is INT_MIN.
// Division and remainder by zero give 0. `/` truncates toward zero and `%` has
// the sign of the dividend, so 7 / -2 is -3 and 7 % -2 is 1.
//
// Example:
//   int port = C_Integer::ParseIntA(" 8080 # default");  // 8080
//   C_Integer total(7);
//   total += C_Integer(5);                               // 12
//   if (C_Integer::IsInt(text)) total += C_Integer(C_Integer::ParseIntA(text));
//   C_String hex = C_Integer::ToHexString(255);          // "ff"
class NOKRA_EXPORT C_Integer {
 public:
  C_Integer() = default;
  C_Integer(int value) : value_(value) {}  // NOLINT: converting by design
  C_Integer(const C_Integer& other) = default;
  C_Integer& operator=(const C_Integer& other) = default;
  virtual ~C_Integer() = default;

  int IntValue() const { return value_; }
  operator int() const { return value_; }  // NOLINT: converting by design
  // The same 32 bits read as unsigned: -1 gives 4294967295.
  unsigned int UintValue() const { return static_cast<unsigned int>(value_); }

  // A new value holding this value combined with the other's.
  C_Integer operator+(const C_Integer& other) const;
  C_Integer operator-(const C_Integer& other) const;
  C_Integer operator*(const C_Integer& other) const;
  C_Integer operator/(const C_Integer& other) const;
  C_Integer operator%(const C_Integer& other) const;
  C_Integer operator&(const C_Integer& other) const;

  // Combine into this value; return *this.
  C_Integer& operator+=(const C_Integer& other);
  C_Integer& operator-=(const C_Integer& other);
  C_Integer& operator*=(const C_Integer& other);
  C_Integer& operator/=(const C_Integer& other);
  C_Integer& operator%=(const C_Integer& other);
  C_Integer& operator&=(const C_Integer& other);

  // Prefix forms return *this; postfix forms return the old value.
  C_Integer& operator++();
  C_Integer& operator--();
  C_Integer operator++(int);
  C_Integer operator--(int);

  // Signed comparison of the two values.
  bool operator==(const C_Integer& other) const { return value_ == other.value_; }
  bool operator!=(const C_Integer& other) const { return value_ != other.value_; }
  bool operator<(const C_Integer& other) const { return value_ < other.value_; }
  bool operator<=(const C_Integer& other) const { return value_ <= other.value_; }
  bool operator>(const C_Integer& other) const { return value_ > other.value_; }
  bool operator>=(const C_Integer& other) const { return value_ >= other.value_; }

  // ---- Reading numbers from text ----
  // The number at the start of the text: leading white space (space, tab, LF,
  // VT, FF, CR) is skipped, one '+' or '-' is taken, then ASCII digits up to the
  // first other character; text with no digit there gives 0 ("12abc" is 12,
  // "abc" is 0). A number beyond the int range saturates to INT_MAX or INT_MIN,
  // as strtol does. Empty text gives -1, which cannot be told from the text "-1".
  // No locale is consulted.

  // Byte text; reading stops at a NUL byte.
  static int ParseIntA(const C_String& text);
  // UTF-16 text; only ASCII digits and white space count.
  static int ParseIntW(const C_WString& text);
  // ParseIntW under its second name.
  static int ParseInt(const C_WString& text);

  // 1 when the text is not empty and every unit of its length is a digit 0-9,
  // else 0: no sign, space or separator ("007" is 1; "-1", "+1", " 1" are 0).
  static int IsInt(const C_String& text);
  static int IsInt(const C_WString& text);

  // ---- Writing numbers as text ----
  // Decimal with a '-' for negative values: -5 gives "-5".
  static C_String ToString(int value);
  // Decimal of the unsigned value: 4294967295u gives "4294967295".
  static C_String ToString(unsigned int value);
  // Lower-case hexadecimal of the 32 bits, no prefix, no leading zeros: 255 gives
  // "ff", -1 gives "ffffffff".
  static C_String ToHexString(int value);

 private:
  int value_ = 0;
};

}  // namespace nokra
