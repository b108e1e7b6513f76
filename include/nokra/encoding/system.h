// nokra::common::System: the static conversion, escaping and kana routines.
#pragma once

#include <nokra/strings/c_string.h>

namespace nokra::common {

class System {
 public:
  System() = delete;

  // ---- Code-page conversion on raw arrays ----

  // Shift_JIS bytes (code page 932) to a new UTF-16 array (new[], terminated),
  // *produced (when given) gets the unit count. Null for a length <= 0 or when
  // nothing converts.
  static char16_t* sjis_to_utf16(const char* text, const int& length, int* produced);
  // UTF-16 units to a new Shift_JIS array (new[], terminated); units without a
  // Shift_JIS form become '?'. Null for a count <= 0 or when nothing converts.
  static char* utf16_to_sjis(const char16_t* text, const int& count, int* produced);

  // ---- Japanese legacy encodings ----


  // ---- Unicode conversions and character measures ----


  // ---- Kana, width and case conversion ----


  // ---- HTML and XML escaping ----


  // ---- Mail encodings ----


  // ---- File names ----

};

}  // namespace nokra::common
