// Wildcard matching of file names.
#include "platform/wildcard.h"

#include <cstddef>

namespace nokra::platform {
namespace {

// Bytes of the character starting at text[at]: a lead byte and the
// continuation bytes that follow it, up to the count the lead byte announces.
std::size_t char_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::size_t length = 1;
  while (length < want && at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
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
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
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
