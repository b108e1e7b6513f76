// The working-encoding round trip of the charset-aware operations.
#include <nokra/encoding/system.h>

#include "encoding/working_encoding_internal.h"

namespace nokra::detail {

using common::System;

// For SJIS, CP932 and UTF8, `converted` stays empty. Because `input_type` then equals
// `working_type`, `text()` hands the worker the caller's own string and no copy is made.
bool enter_working_encoding(const C_String& input, const char* charset, WorkingText* work) {
  work->input = &input;
  work->input_type = CharCode::getCharType(C_String(charset != nullptr ? charset : "Shift_JIS"));
  switch (work->input_type) {
    case CharCode::SJIS:
    case CharCode::CP932:
    case CharCode::UTF8:
      work->working_type = work->input_type;
      return true;
    case CharCode::EUC:
      work->converted = System::euc_to_sjis(input);
      // EUC and JIS work as CP932 rather than as their own type, so `input_type` and
      // `working_type` differ. That difference is what makes `with_working_encoding` pass the
      // result through `leave_working_encoding`.
      work->working_type = CharCode::CP932;
      return true;
    case CharCode::JIS:
      work->converted = System::jis_to_sjis(input);
      work->working_type = CharCode::CP932;
      return true;
    case CharCode::UTF16:
      // The bytes are UTF-16 units in memory order; an odd last byte is dropped.
      work->converted = System::utf16_to_utf8(input.ToByteWString());
      work->working_type = CharCode::UTF8;
      return true;
    default:
      // A false return makes `with_working_encoding` give an empty C_String without calling the
      // worker.
      work->working_type = CharCode::UNKNOWN;
      return false;
  }
}

C_String leave_working_encoding(const C_String& result, CharCode::CHAR_TYPE input_type) {
  switch (input_type) {
    case CharCode::EUC:
      return System::sjis_to_euc(result);
    case CharCode::JIS:
      return System::sjis_to_jis(result, 0);
    case CharCode::UTF16:
      // This mirrors `ToByteWString` on the way in: the UTF-8 result is turned back into UTF-16,
      // and its units are returned as raw bytes.
      return System::utf8_to_utf16(result).ToByteString();
    default:
      return result;
  }
}

}  // namespace nokra::detail
