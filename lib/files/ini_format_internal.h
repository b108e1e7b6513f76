// The settings-file line format shared by C_IniFile (bytes) and C_WIniFile
// (UTF-16 units): reading one line as an entry, and the keys and values that
// may be written.
#pragma once

namespace nokra::detail {

// Where an entry's key ends and its value begins, in units from the line's start.
struct IniEntry {
  int key_length;
  int value_offset;
};

// Reads a line (without its terminator) as an entry. False when the line is
// empty, begins with '#' or a space, or has no '=' behind the key. The key is
// the text before the first space or '='; behind it spaces and '=' are passed
// over, and any other character too until a '=' has been seen; the first other
// character after a '=' starts the value, which runs to the line's end.
template <class Unit>
bool parse_ini_line(const Unit* line, int length, IniEntry* entry) {
  if (length <= 0 || line[0] == Unit('#') || line[0] == Unit(' ')) return false;
  int i = 0;
  while (i < length && line[i] != Unit(' ') && line[i] != Unit('=')) ++i;
  const int key_length = i;
  bool equals = false;
  for (; i < length; ++i) {
    if (line[i] == Unit('=')) {
      equals = true;
    } else if (line[i] != Unit(' ') && equals) {
      break;
    }
  }
  if (!equals) return false;
  entry->key_length = key_length;
  entry->value_offset = i;
  return true;
}

// A key that can be written and found again: not empty, no space, '=', CR or
// LF, not beginning with '#'. Anything else would be lost or, with a line
// break, would add an entry nobody set.
template <class Unit>
bool is_ini_key(const Unit* key, int length) {
  if (length <= 0 || key[0] == Unit('#')) return false;
  for (int i = 0; i < length; ++i) {
    const Unit c = key[i];
    if (c == Unit(' ') || c == Unit('=') || c == Unit('\r') || c == Unit('\n')) return false;
  }
  return true;
}

// A value that stays on its line: no CR or LF.
template <class Unit>
bool is_ini_value(const Unit* value, int length) {
  for (int i = 0; i < length; ++i) {
    if (value[i] == Unit('\r') || value[i] == Unit('\n')) return false;
  }
  return true;
}

}  // namespace nokra::detail
