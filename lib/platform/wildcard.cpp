// Wildcard matching of file names.
#include "platform/wildcard.h"

#include <cstddef>

#include "platform/path.h"

namespace nokra::platform {
namespace {

// Bytes of the character starting at text[at]: a valid UTF-8 sequence, or
// one byte outside valid UTF-8, which a listed name holds as a unit of its own.
std::size_t char_length(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence_length(text, at);
  return length != 0 ? length : 1;
}

// True when the characters at pattern[p] and name[n] are the same: whole
// characters are compared, so a stray lead byte never matches the start of a
// character that begins with it.
bool same_char(std::string_view pattern, std::size_t p, std::string_view name, std::size_t n) {
  const std::size_t length = char_length(name, n);
  return char_length(pattern, p) == length && pattern.substr(p, length) == name.substr(n, length);
}

// `*` and `?` only. On a mismatch the last `*` takes one more character and the
// rest is tried again; earlier stars never need to move, so this is O(n * m).
bool match_plain(std::string_view pattern, std::string_view name) {
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;  // pattern index after the last `*`
  std::size_t resume = 0;      // name index that `*` has reached
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += char_length(name, n);
    } else if (p < pattern.size() && same_char(pattern, p, name, n)) {
      const std::size_t length = char_length(name, n);
      p += length;
      n += length;
    } else if (star != kNoStar) {
      resume += char_length(name, resume);
      p = star;
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool match_wildcard(std::string_view pattern, std::string_view name) {
  if (match_plain(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         match_plain(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace nokra::platform
