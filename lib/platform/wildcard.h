// Matching a file name against a search pattern with `*` and `?`.
#pragma once

#include <string_view>

namespace nokra::platform {

// True when the UTF-8 `name` matches `pattern` as a whole. `*` stands for any run
// of characters (none included) and `?` for exactly one character (a UTF-8
// sequence; a byte that is not part of a well-formed one counts as one). Every
// other byte stands for itself, so letter case counts. A pattern ending in ".*"
// also matches the names that match it without those two characters, so "*.*"
// matches every name and "readme.*" matches "readme", as search patterns do on
// the platform callers were written for.
bool match_wildcard(std::string_view pattern, std::string_view name);

}  // namespace nokra::platform
