// The system's MIME table: the content type of a file-name extension.
#pragma once

#include <string>
#include <string_view>

namespace nokra::platform {

// The content type that the text of a MIME table gives `key`, an extension
// with its leading dot (".txt"); the extension is matched without regard to
// ASCII letter case. Table lines hold a type and its extensions separated by
// blanks (space, tab, CR, VT, FF); a field starting with '#' begins a comment
// that runs to the end of the line; the first line listing the extension wins.
// Empty when no line lists it, or when the key is not a dot and at least one
// more character.
std::string find_content_type(std::string_view table, std::string_view key);

// Reads the whole MIME table into `table`: the file that the environment
// variable NOKRA_MIME_TYPES names when it is set and not empty, else the
// system's table. False (and `table` empty) when the file can't be opened or
// read; errno tells why.
bool read_mime_table(std::string& table);

}  // namespace nokra::platform
