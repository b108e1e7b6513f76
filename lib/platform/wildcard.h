// Matching a file name against a search pattern with `*` and `?`.
#pragma once

#include <string_view>

namespace nokra::platform {

// True when the path bytes `name` match `pattern` as a whole. `*` stands for any
// run of characters (none included) and `?` for exactly one character: a valid
// UTF-8 sequence, or one byte outside valid UTF-8, as the listed name holds it
// (see path.h). Every other character stands for itself, compared whole, so
// letter case counts. A pattern ending in ".*"
// also matches the names that match it without those two characters, so "*.*"
// matches every name and "readme.*" matches "readme", as search patterns do on
// the platform callers were written for.
bool match_wildcard(std::string_view pattern, std::string_view name);

}  // namespace nokra::platform
