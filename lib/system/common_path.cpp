// Splitting a path into its directory part and its last name.
#include <nokra/encoding/system.h>
#include <nokra/system/nokra_common.h>

namespace nokra::common {
namespace {

bool is_separator(unsigned c) { return c == '/' || c == '\\'; }

// Index of the last separator in Shift_JIS text, or -1. A lead byte takes the
// next byte with it only when that byte can be a trail byte, so a trail byte
// 0x5C is never a separator and a stray lead byte never hides one.
int last_separator(const C_String& path) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(path.GetString());
  const int length = path.Length();
  int last = -1;
  for (int i = 0; i < length; ++i) {
    if (System::is_sjis_kanji(bytes[i]) != 0 && i + 1 < length &&
        System::is_sjis_kanji2(bytes[i + 1]) != 0) {
      ++i;
    } else if (is_separator(bytes[i])) {
      last = i;
    }
  }
  return last;
}

int last_separator(const C_WString& path) {
  const char16_t* units = path.GetString();
  for (int i = path.Length() - 1; i >= 0; --i) {
    if (is_separator(units[i])) return i;
  }
  return -1;
}

template <typename Text>
Text last_name(const Text& path) {
  const int last = last_separator(path);
  return last < 0 ? path : path.SubString(last + 1);
}

template <typename Text>
Text last_path(const Text& path) {
  const int last = last_separator(path);
  return last <= 0 ? Text() : path.SubString(0, last - 1);
}

}  // namespace

C_String nokra_GetLastNameA(const C_String& path) { return last_name(path); }
C_WString nokra_GetLastNameW(const C_WString& path) { return last_name(path); }
C_WString nokra_GetLastName(const C_WString& path) { return last_name(path); }

C_String nokra_GetLastPathA(const C_String& path) { return last_path(path); }
C_WString nokra_GetLastPathW(const C_WString& path) { return last_path(path); }
C_WString nokra_GetLastPath(const C_WString& path) { return last_path(path); }

}  // namespace nokra::common
