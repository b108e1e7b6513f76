// Command-line splitting by the quoting rules of the platform the library's
// callers were written for; no shell is involved.
#include "platform/process.h"

namespace nokra::platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  if (i == n) return words;

  // The program: quotes group, backslashes are ordinary (they are path
  // separators there).
  std::string word;
  bool in_quote = false;
  while (i < n && (in_quote || !is_blank(line[i]))) {
    if (line[i] == '"') {
      in_quote = !in_quote;
    } else {
      word += line[i];
    }
    ++i;
  }
  words.push_back(std::move(word));

  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    word.clear();
    in_quote = false;
    for (;;) {
      std::size_t slashes = 0;
      while (i < n && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      bool copy = true;
      if (i < n && line[i] == '"') {
        if (slashes % 2 == 0) {
          if (in_quote && i + 1 < n && line[i + 1] == '"') {
            ++i;  // "" inside quotes: one literal quote, still quoted
          } else {
            copy = false;
            in_quote = !in_quote;
          }
        }
        slashes /= 2;
      }
      word.append(slashes, '\\');
      if (i == n || (!in_quote && is_blank(line[i]))) break;
      if (copy) word += line[i];
      ++i;
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace nokra::platform
