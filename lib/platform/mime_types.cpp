// The MIME-table lookup: a pure function of the table's text and the key.
#include "platform/mime_types.h"

#include <cstddef>

namespace nokra::platform {
namespace {

// Newline is not among the blanks because the caller splits lines on it first; CR is, so a table
// saved with CRLF endings reads the same.
constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Only A to Z move, by 32; bytes outside ASCII stay as they are, so non-ASCII extensions must
// match exactly.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The next blank-separated field of `line` from *pos; empty at the end.
std::string_view next_field(std::string_view line, std::size_t* pos) {
  // Leading blanks are skipped first, so when only blanks remain the field is empty, which ends
  // the caller's loops.
  std::size_t i = *pos;
  while (i < line.size() && is_blank(line[i])) ++i;
  const std::size_t start = i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  *pos = i;
  return line.substr(start, i - start);
}

}  // namespace

std::string find_content_type(std::string_view table, std::string_view key) {
  // "." alone or "txt" without its dot gives no match.
  if (key.size() < 2 || key[0] != '.') return std::string();
  const std::string_view extension = key.substr(1);
  while (!table.empty()) {
    const std::size_t end = table.find('\n');
    const std::string_view line = table.substr(0, end);
    // A last line without a newline empties the table, so the loop ends after it.
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);

    std::size_t pos = 0;
    const std::string_view type = next_field(line, &pos);
    // An empty type is a blank line.
    if (type.empty() || type[0] == '#') continue;
    // A '#' field stops the line: in "text/plain txt #asc" only "txt" is listed.
    for (std::string_view field = next_field(line, &pos); !field.empty() && field[0] != '#';
         field = next_field(line, &pos)) {
      // Returning at once makes the first line that lists the extension win.
      if (equals_ignoring_case(field, extension)) return std::string(type);
    }
  }
  return std::string();
}

}  // namespace nokra::platform
