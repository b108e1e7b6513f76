// The kana, symbol and mark tables behind System's kana, width and case
// conversions, their UTF-8 twins, the per-character ordered scans and the
// workers that walk a whole text.
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/strings/c_string.h>

#include <cstdint>

namespace nokra::detail {

// One row of the kana, small-kana and symbol tables. Each text field is
// NUL-terminated; a table ends with a row whose `half` is empty.
struct tag_KanaRow {
  char half[8];      // half-width form: one character, or a kana and its sound mark
  char hiragana[8];  // full-width hiragana (the full-width symbol in the symbol table)
  char katakana[8];  // full-width katakana (empty in the symbol table)
  std::int32_t flags;
};

// Row flags.
inline constexpr std::int32_t kTakesVoicedMark = 1;
inline constexpr std::int32_t kTakesSemiVoicedMark = 2;
inline constexpr std::int32_t kVoicedForm = 4;
inline constexpr std::int32_t kSemiVoicedForm = 8;

// A mark in one encoding; `bytes` always holds a NUL after the mark.
struct tag_CharBytes {
  std::int32_t length;
  char bytes[4];
};

// Shift_JIS tables, in search order, each with its terminating row.
extern const tag_KanaRow kKanaRows[74 + 1];
extern const tag_KanaRow kSmallKanaRows[10 + 1];
extern const tag_KanaRow kSymbolRows[29 + 1];
// Marks: voiced, semi-voiced and the ideographic space, each in Shift_JIS then UTF-8.
extern const tag_CharBytes kMarks[6];
inline constexpr int kVoicedMarkSjis = 0;
inline constexpr int kVoicedMarkUtf8 = 1;
inline constexpr int kSemiVoicedMarkSjis = 2;
inline constexpr int kSemiVoicedMarkUtf8 = 3;
inline constexpr int kIdeographicSpaceSjis = 4;
inline constexpr int kIdeographicSpaceUtf8 = 5;

// The tables of one working encoding.
struct KanaTables {
  bool utf8;
  const tag_KanaRow* kana;
  const tag_KanaRow* small_kana;
  const tag_KanaRow* symbols;
  const tag_CharBytes* voiced_mark;
  const tag_CharBytes* semi_voiced_mark;
  const tag_CharBytes* ideographic_space;
};

// The Shift_JIS tables, or their UTF-8 twins (converted from the Shift_JIS ones
// on first use, once per process, safe when several threads ask first at once).
const KanaTables& kana_tables(bool utf8);

enum class KanaColumn { kHalf, kHiragana, kKatakana };

// Character length from the first byte in the working encoding.
int kana_char_length(bool utf8, unsigned char first);

// Output of one character: at most 7 bytes (a UTF-8 kana with its mark is 6).
struct KanaPiece {
  std::uint8_t length = 0;
  char bytes[7] = {};
};

// The plain ordered scans, one character at a time, exactly as the conversions
// are defined: rows are tried in table order, the first match wins. Each takes
// a whole character (`length` as measured from its first byte) that passes the
// worker's candidate test and returns false when the character is copied as it
// is. The workers below get the same results from an index built from these.

// First row at or after `start` whose `column` begins with the `length` bytes
// at `key`, or -1.
int scan_rows(const tag_KanaRow* rows, int start, KanaColumn column, const unsigned char* key,
              int length);
// Full-width kana (options k, h, c, C).
bool scan_full_kana(const KanaTables& tables, const unsigned char* ch, int length, KanaColumn from,
                    KanaColumn to, KanaPiece* out);
// Half-width kana (options K, H). `mark` is 0, or 1 / 2 when the voiced / semi-
// voiced mark follows the character; *mark_used is set when the output took it.
bool scan_half_kana(const KanaTables& tables, const unsigned char* ch, int length, int mark,
                    bool compose, KanaColumn to, KanaPiece* out, bool* mark_used);
// ASCII to full width for one single-byte character; `classes` 1 digits,
// 2 letters, 4 symbols, or any sum.
bool scan_ascii_to_full(const KanaTables& tables, unsigned char b, int classes, KanaPiece* out);
// Full width to ASCII.
bool scan_full_to_ascii(const KanaTables& tables, const unsigned char* ch, int length, int classes,
                        char* out);

// Character classes of the width converters.
inline constexpr int kDigits = 1;
inline constexpr int kLetters = 2;
inline constexpr int kSymbols = 4;

// The workers: each walks the whole text (embedded NULs are ordinary bytes)
// in the working encoding `type` (SJIS, CP932 or UTF8) and returns the result.
C_String kana_full_worker(const C_String& text, KanaColumn from, KanaColumn to,
                          CharCode::CHAR_TYPE type);
C_String kana_half_worker(const C_String& text, KanaColumn to, bool compose,
                          CharCode::CHAR_TYPE type);
C_String ascii_to_full_worker(const C_String& text, int classes, CharCode::CHAR_TYPE type);
C_String full_to_ascii_worker(const C_String& text, int classes, CharCode::CHAR_TYPE type);
C_String space_to_full_worker(const C_String& text, CharCode::CHAR_TYPE type);
C_String space_to_half_worker(const C_String& text, CharCode::CHAR_TYPE type);
C_String upper_case_worker(const C_String& text, CharCode::CHAR_TYPE type);
C_String lower_case_worker(const C_String& text, CharCode::CHAR_TYPE type);
C_String title_case_worker(const C_String& text, CharCode::CHAR_TYPE type);

}  // namespace nokra::detail
