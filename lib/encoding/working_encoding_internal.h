// The working-encoding round trip shared by every charset-aware operation
// (escaping, kana and case conversion, file names): the input, named by its
// character set, is brought into Shift_JIS or UTF-8, a worker does the real work
// there, and its result goes back into the input's character set.
//
// Use:
//
//   C_String System::mb_convert_case(const C_String& text, int mode, const char* charset) {
//     return detail::with_working_encoding(text, charset,
//         [&](const C_String& work, CharCode::CHAR_TYPE type) { return case_worker(work, mode, type); });
//   }
//
// What happens, by the character set the name selects (letter case ignored; a
// null name means "Shift_JIS"):
//
//   name selects        worker gets                            result goes back as
//   SJIS, CP932, UTF8   the input itself, that same type       the worker's result, unchanged
//   EUC                 System::euc_to_sjis(input), CP932      System::sjis_to_euc
//   JIS                 System::jis_to_sjis(input), CP932      System::sjis_to_jis, CR dropped
//   UTF16               the input's bytes read as UTF-16 units  System::utf8_to_utf16, then its
//                       in memory order (an odd last byte is     units as raw bytes
//                       dropped), as UTF-8; UTF8                 (C_WString::ToByteString)
//   anything else       the worker is not called; the result is an empty C_String
//
// "Anything else" includes UTF7, UTF16BE, UTF16LE, the UTF32 family, ISO2022JP
// ("ISO-2022-JP" is not taken even though "JIS" is) and unknown names.
//
// The worker is any callable `C_String(const C_String& text, CharCode::CHAR_TYPE type)`.
// `type` is SJIS, CP932 or UTF8 and nothing else: walkers step with
// System::utf8_char_bytes_count for UTF8 and System::sjis_char_bytes_count for the
// two Shift_JIS types, which mean the same to them. The worker's result is taken
// to be in the same encoding as its text. Empty input goes through the same steps
// (the worker is called with empty text).
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/strings/c_string.h>

#include <utility>

namespace nokra::detail {

// An input brought into its working encoding.
struct WorkingText {
  CharCode::CHAR_TYPE input_type = CharCode::UNKNOWN;    // what the name selected
  CharCode::CHAR_TYPE working_type = CharCode::UNKNOWN;  // SJIS, CP932 or UTF8
  const C_String* input = nullptr;
  C_String converted;  // the input in the working encoding, when it differs

  // The text the worker gets.
  const C_String& text() const { return input_type == working_type ? *input : converted; }
};

// Looks the name up and brings `input` into its working encoding. False for a
// character set without a working encoding (`work` is then of no use).
// `work->input` points to `input`, which must outlive `work`.
bool enter_working_encoding(const C_String& input, const char* charset, WorkingText* work);

// Converts a worker's result from the working encoding back into `input_type`
// (EUC, JIS or UTF16). Any other type gives the result unchanged.
C_String leave_working_encoding(const C_String& result, CharCode::CHAR_TYPE input_type);

// The whole round trip: the worker's result in the input's character set, or an
// empty C_String for an unsupported character set.
template <class Worker>
C_String with_working_encoding(const C_String& input, const char* charset, Worker&& worker) {
  WorkingText work;
  if (!enter_working_encoding(input, charset, &work)) return C_String();
  if (work.input_type == work.working_type) {
    return std::forward<Worker>(worker)(work.text(), work.working_type);
  }
  return leave_working_encoding(std::forward<Worker>(worker)(work.text(), work.working_type),
                                work.input_type);
}

}  // namespace nokra::detail
