// Number parsing, front insertion and backward search over byte and UTF-16 text.
#include <nokra/system/nokra_common.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace nokra::common {
namespace {

// Counts units before the first zero; each caller has already ruled out a null text.
template <typename Char>
std::size_t length_of(const Char* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Reads an optional leading '-' then decimal digits, stopping at the first other unit: "12ab"
// gives 12 and "-7" gives -7, while null, empty, "-" or "+5" give -1, the same as a parsed "-1".
template <typename Char>
std::int64_t parse_decimal(const Char* text) {
  if (text == nullptr || text[0] == 0) return -1;
  // Unsigned arithmetic: overflow wraps instead of being undefined.
  std::uint64_t value = 0;
  bool negative = false;
  bool digits = false;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    const Char c = text[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      digits = true;
    } else if (c == '-' && i == 0) {
      negative = true;
    } else {
      break;
    }
  }
  if (!digits) return -1;
  // The negation is done unsigned: for "-7", 0 - 7 wraps to 2^64 - 7, which converts back to -7.
  return static_cast<std::int64_t>(negative ? 0 - value : value);
}

// The value of a hex digit, or -1. Only ASCII letters lower-case to a-f, so an
// ASCII test matches what a locale's tolower or towlower would give.
template <typename Char>
int hex_digit(Char c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return -1;
}

// `count` < 0 means no limit. The offset is checked against the terminator
// first, so no byte past the text is read.
template <typename Value, typename Char>
Value parse_hex(const Char* text, int offset, int count, bool limited) {
  // Zero also stands for every rejected input, so a failure reads the same as the text "0".
  if (text == nullptr || offset < 0 || (limited && count < 0)) return 0;
  for (int i = 0; i < offset; ++i) {
    if (text[i] == 0) return 0;
  }
  using Unsigned = std::make_unsigned_t<Value>;
  Unsigned value = 0;
  const Char* p = text + offset;
  // The terminator is not a hex digit, so an unlimited scan, or a count longer than the text,
  // stops there; a count of 0 yields 0.
  for (int i = 0; !limited || i < count; ++i) {
    const int digit = hex_digit(p[i]);
    if (digit < 0) break;
    // "1A" gives 1 * 16 + 10 = 26; digits past the width of Value shift the high ones out.
    value = static_cast<Unsigned>(value * 16u + static_cast<Unsigned>(digit));
  }
  return static_cast<Value>(value);
}

// The buffer must have room for both texts and the terminator; the result is the new length, or
// the old one when text is null.
template <typename Char>
int insert_front(Char* buffer, const Char* text) {
  if (buffer == nullptr) return 0;
  const std::size_t old_length = length_of(buffer);
  if (text == nullptr) return static_cast<int>(old_length);
  const std::size_t add = length_of(text);
  // Text inside the buffer would be overwritten by the move; copy it first.
  std::basic_string<Char> copy;
  // std::greater_equal and std::less_equal give a total order on pointers, even into unrelated
  // arrays, where the built-in operators are unspecified.
  if (std::greater_equal<const Char*>()(text, buffer) &&
      std::less_equal<const Char*>()(text, buffer + old_length)) {
    copy.assign(text, add);
    text = copy.data();
  }
  // memmove because source and destination overlap; the + 1 carries the terminator along.
  std::memmove(buffer + add, buffer, (old_length + 1) * sizeof(Char));
  std::memcpy(buffer, text, add * sizeof(Char));
  return static_cast<int>(old_length + add);
}

// Returns the rightmost place where needle fits wholly before end: in "abcabc" with end six units
// on and needle "bc", the first candidate, start 4, matches and lower + 4 is returned.
template <typename Char>
Char* search_backward(const Char* lower, const Char* end, const Char* needle) {
  if (lower == nullptr || end == nullptr || needle == nullptr || end <= lower) return nullptr;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(length_of(needle));
  if (n == 0) return const_cast<Char*>(end);
  // Candidates run from end - n down to lower + 1.
  for (std::ptrdiff_t start = (end - lower) - n; start >= 1; --start) {
    const Char* p = lower + start;
    if (std::memcmp(p, needle, static_cast<std::size_t>(n) * sizeof(Char)) == 0)
      return const_cast<Char*>(p);
  }
  return nullptr;
}

}  // namespace

// Three names share one decimal parser over char or UTF-16 units.
std::int64_t nokra_strtoint64_a(const char* text) { return parse_decimal(text); }
std::int64_t nokra_strtoint64_w(const char16_t* text) { return parse_decimal(text); }
std::int64_t nokra_strtoint64(const char16_t* text) { return parse_decimal(text); }

// The counted forms read at most count digits from offset, after checking that offset lies within
// the text.
int nokra_hextoint_a(const char* text, int offset, int count) {
  return parse_hex<int>(text, offset, count, true);
}
int nokra_hextoint_w(const char16_t* text, int offset, int count) {
  return parse_hex<int>(text, offset, count, true);
}
int nokra_hextoint(const char16_t* text, int offset, int count) {
  return parse_hex<int>(text, offset, count, true);
}
// The uncounted forms read from the start until the first unit that is not a hex digit.
int nokra_hextoint_a(const char* text) { return parse_hex<int>(text, 0, 0, false); }
int nokra_hextoint_w(const char16_t* text) { return parse_hex<int>(text, 0, 0, false); }
int nokra_hextoint(const char16_t* text) { return parse_hex<int>(text, 0, 0, false); }

std::int64_t nokra_hextoint64_a(const char* text, int offset, int count) {
  return parse_hex<std::int64_t>(text, offset, count, true);
}
std::int64_t nokra_hextoint64_w(const char16_t* text, int offset, int count) {
  return parse_hex<std::int64_t>(text, offset, count, true);
}
std::int64_t nokra_hextoint64(const char16_t* text, int offset, int count) {
  return parse_hex<std::int64_t>(text, offset, count, true);
}
std::int64_t nokra_hextoint64_a(const char* text) {
  return parse_hex<std::int64_t>(text, 0, 0, false);
}
std::int64_t nokra_hextoint64_w(const char16_t* text) {
  return parse_hex<std::int64_t>(text, 0, 0, false);
}
std::int64_t nokra_hextoint64(const char16_t* text) {
  return parse_hex<std::int64_t>(text, 0, 0, false);
}

// Byte and UTF-16 forms of front insertion into terminated buffers.
int nokra_strins_a(char* buffer, const char* text) { return insert_front(buffer, text); }
int nokra_strins_w(char16_t* buffer, const char16_t* text) { return insert_front(buffer, text); }
int nokra_strins(char16_t* buffer, const char16_t* text) { return insert_front(buffer, text); }

char* nokra_rstrstr_a(const char* lower, const char* end, const char* needle) {
  return search_backward(lower, end, needle);
}
char16_t* nokra_rstrstr_w(const char16_t* lower, const char16_t* end, const char16_t* needle) {
  return search_backward(lower, end, needle);
}

}  // namespace nokra::common
