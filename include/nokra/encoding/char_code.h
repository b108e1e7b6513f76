// nokra::CharCode: the character sets the library knows, by number and by name.
#pragma once

#include <cstdint>

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

namespace nokra {

class NOKRA_EXPORT CharCode {
 public:
  CharCode() = delete;

  enum CHAR_TYPE : std::int32_t {
    UNKNOWN = -1,   // no name matched (only getCharType gives it)
    SJIS = 0,       // Shift_JIS
    CP932 = 1,      // Shift_JIS in its Windows form
    EUC = 2,        // EUC-JP
    JIS = 3,        // ISO-2022-JP as System::sjis_to_jis and jis_to_sjis handle it
    UTF7 = 4,
    UTF8 = 5,
    UTF16 = 6,      // UTF-16 in the platform's byte order
    UTF16BE = 7,
    UTF16LE = 8,
    UTF32 = 9,
    UTF32BE = 10,
    UTF32LE = 11,
    ISO2022JP = 12,
  };

  // The character set a name selects, ignoring letter case ("shift_jis", "UTF8",
  // "cp932", "EUC", "JIS", "ISO-2022-JP", ...); UNKNOWN (-1) for any other name,
  // the empty name included. Only the names of the table match: "EUC-JP" or
  // "Shift JIS" do not.
  static CHAR_TYPE getCharType(const C_String& name);
  // The first name of a character set in the table ("SJIS" for SJIS, "UTF-16" for
  // UTF16), pointing to static text; null for a value without a name (UNKNOWN, 13).
  static const char* getCharTypeString(const CHAR_TYPE& type);
};

}  // namespace nokra
