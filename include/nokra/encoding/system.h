// nokra::common::System: the static conversion, escaping and kana routines.
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/export.h>
#include <nokra/strings/c_memory_buffer.h>
#include <nokra/strings/c_string.h>

namespace nokra::common {

class NOKRA_EXPORT System {
 public:
  System() = delete;

  // Milliseconds since 1970-01-01 00:00:00 UTC, from the wall clock.
  static std::int64_t currentTimeMillis();

  // ---- Code-page conversion on raw arrays ----

  // Shift_JIS bytes (code page 932) to a new UTF-16 array (new[], terminated),
  // *produced (when given) gets the unit count. Null for a length <= 0 or when
  // nothing converts.
  static char16_t* sjis_to_utf16(const char* text, const int& length, int* produced);
  // UTF-16 units to a new Shift_JIS array (new[], terminated); units without a
  // Shift_JIS form become '?'. Null for a count <= 0 or when nothing converts.
  static char* utf16_to_sjis(const char16_t* text, const int& count, int* produced);

  // ---- Japanese legacy encodings ----
  // The string conversions work by JIS X 0208 arithmetic, with no table; nothing
  // is validated and nothing fails. Their results end at the first NUL byte they
  // would hold (a malformed pair can give one).

  // Byte classes: 1 when the byte lies in the class, else 0.
  // Lead byte of a Shift_JIS double-byte character: 0x81-0x9F, 0xE0-0xFC.
  static int is_sjis_kanji(unsigned char c);
  // Trail byte of a Shift_JIS double-byte character: 0x40-0x7E, 0x80-0xFC.
  static int is_sjis_kanji2(unsigned char c);
  // Shift_JIS half-width katakana: 0xA1-0xDF.
  static int is_sjis_kana(unsigned char c);
  // EUC-JP single shift 2 (a half-width katakana byte follows): 0x8E.
  static int is_euc_kana(unsigned char c);
  // Either byte of an EUC-JP double-byte character: 0xA1-0xFE.
  static int is_euc_kanji(unsigned char c);
  // Either byte of an ISO-2022-JP double-byte character: 0x21-0x7E.
  static int is_jis_kanji(unsigned char c);

  // JIS X 0208 code (two bytes 0x21-0x7E) to its Shift_JIS code, by arithmetic:
  // lead byte in bits 8-15, trail byte in bits 0-7. Other inputs are neither
  // masked nor checked; they give whatever the arithmetic gives.
  static int jis_to_sjis_char(int j1, int j2);
  // Shift_JIS pair to its JIS code (first byte in bits 8-15, second in 0-7), by
  // arithmetic; only the low 8 bits of each argument count.
  static int sjis_to_jis_char(int s1, int s2);

  // Shift_JIS to ISO-2022-JP, up to the text's first NUL. Each run of double-byte
  // characters is framed by ESC $ B and ESC ( J; half-width katakana stay raw
  // bytes. Carriage returns are dropped when `keep_cr` is 0, kept otherwise.
  // Trail bytes are not checked; a lead byte cut by the end of the text is
  // copied as it stands.
  static C_String sjis_to_jis(const C_String& text, int keep_cr);
  // ISO-2022-JP to Shift_JIS, up to the text's first NUL. ESC $ B and ESC $ @
  // enter double-byte mode, ESC ( B and ESC ( J leave it; other escapes are
  // copied. A LF without a CR before it becomes CR LF. A double-byte-mode byte
  // cut by the end of the text is copied as it stands.
  static C_String jis_to_sjis(const C_String& text);
  // EUC-JP to Shift_JIS over the string's whole length; the result ends at the
  // first NUL it would hold. 0x8E and the byte after it become that byte (half-
  // width katakana); a byte of 0xA1-0xFE and the byte after it become a Shift_JIS
  // pair; other bytes are copied, as is a pair's first byte or 0x8E cut by the end.
  static C_String euc_to_sjis(const C_String& text);
  // Shift_JIS to EUC-JP, up to the text's first NUL. Half-width katakana get the
  // 0x8E prefix; a lead byte cut by the end of the text is copied as it stands.
  static C_String sjis_to_euc(const C_String& text);

  // ---- Unicode conversions and character measures ----

  // Shift_JIS here is code page 932. Results end at the first NUL the conversion
  // produces. Malformed input never stops a conversion: the code-page service
  // substitutes for what it cannot convert, and a character without a Shift_JIS
  // form becomes '?'.

  // `length` Shift_JIS bytes to UTF-16 in *out. Returns the units produced; 0 for
  // a length of 0, a null pointer or when nothing converts (*out is left alone).
  static int sjis_to_utf16(const unsigned char* text, unsigned int length, C_WString* out);
  // Shift_JIS text (its whole length) to UTF-16; empty when nothing converts.
  static C_WString sjis_to_utf16(const C_String& text);
  // UTF-16 text (its whole length) to Shift_JIS; empty when nothing converts.
  static C_String utf16_to_sjis(const C_WString& text);
  // UTF-8 text, up to its first NUL, to Shift_JIS. *used_default (when given) is
  // set nonzero when some character had no Shift_JIS form and became '?', else 0.
  static C_String utf8_to_sjis(const C_String& text, int* used_default = nullptr);
  // Shift_JIS text, up to its first NUL, to UTF-8.
  static C_String sjis_to_utf8(const C_String& text);
  // UTF-8 text, up to its first NUL, to UTF-16.
  static C_WString utf8_to_utf16(const C_String& text);
  // `length` UTF-8 bytes to UTF-16; empty for a length <= 0 (-1 is not "up to the
  // terminator" here) or a null text.
  static C_WString _utf8_to_utf16(const char* text, int length);
  // `count` UTF-16 units to UTF-8; empty for a count <= 0 or a null text.
  static C_String _utf16_to_utf8(const char16_t* text, int count);
  // UTF-16 text (its whole length) to UTF-8.
  static C_String utf16_to_utf8(const C_WString& text);
  // utf8_to_utf16(text); the pointer is neither read nor written.
  static C_WString utf8_to_auto(const C_String& text, int* unused);

  // Writes `count` UTF-16 units to descriptor `fd` as Shift_JIS, without a
  // terminator. Returns the bytes written (0 when nothing converts), or -1 when
  // the write fails.
  static int write_sjis(const int& fd, const char16_t* text, const unsigned int& count);
  // Reads up to `capacity` bytes of Shift_JIS from `fd` and converts them into
  // `dest` (at most `capacity` units, not terminated). Returns the bytes read (not
  // the units stored), 0 at end of file, -1 on error or for a null `dest`. A
  // double-byte character cut by the end of one read is not carried over.
  static int read_sjis(const int& fd, char16_t* dest, unsigned int& capacity);

  // Byte length of a UTF-8 character from its first byte (low 8 bits count):
  // 1 below 0x80, else the number of leading one bits (0x80-0xBF give 1, 0xC0-0xDF
  // 2, 0xE0-0xEF 3, 0xF0-0xF7 4, ... 0xFF 8). Nothing else is checked.
  static int utf8_char_bytes_count(int c);
  // 2 for a Shift_JIS lead byte (is_sjis_kanji), else 1.
  static int sjis_char_bytes_count(int c);

  // ---- Kana, width and case conversion ----

  // Character by character; text that no rule matches passes through unchanged,
  // and a character cut by the end of the text is copied as the bytes that remain.
  // The _a forms take Shift_JIS text; the _w forms work on UTF-16 text (through
  // UTF-8, so it ends at its first NUL unit).

  // Applies the option letters in the order written, each as often as it occurs:
  //   r / R  full-width letters to ASCII / ASCII letters to full width
  //   n / N  the same for digits
  //   a / A  the same for letters, digits and symbols (not " ' \ ~ and their
  //          full-width forms, nor the full-width yen sign)
  //   s / S  ideographic space to space / space to ideographic space
  //   k / h  full-width katakana / hiragana to half-width katakana
  //   c / C  full-width katakana to hiragana / hiragana to katakana
  //   K / H  half-width katakana to full-width katakana / hiragana
  //   V      with K and H, a half-width kana and its following sound mark become
  //          one voiced or semi-voiced kana (wherever V stands in the options)
  // Other characters are ignored. Null options mean "KV". What the tables leave as
  // it is: K and H keep the half-width punctuation ｡｢｣､･ (0xA1-0xA5), and k and h
  // keep 。「」、・; ｳﾞ is not composed (ウ゛ with KV, う゛ with HV); k and c keep
  // ヴ, ヵ and ヶ; c and C keep the iteration marks ヽヾ and ゝゞ. `charset` names the
  // text's character set (null means "Shift_JIS"); the result is in the same
  // set. An unsupported character set gives an empty string.
  static C_String mb_convert_kana(const C_String& text, const char* options = nullptr,
                                  const char* charset = nullptr);
  // ASCII letter case: mode 0 upper, 1 lower, any other title case (a letter is
  // upper case after any character that is not an ASCII letter, lower case after
  // a letter). Other characters are left as they are. Character set as above.
  static C_String mb_convert_case(const C_String& text, int mode, const char* charset = nullptr);

  // Full-width katakana to half-width katakana (option k).
  static C_String mb_ztoh_kanakana_a(const C_String& text);
  static C_WString mb_ztoh_kanakana_w(const C_WString& text);
  // Half-width katakana to full-width katakana (option K); a nonzero `compose`
  // joins sound marks (option V).
  static C_String mb_htoz_kanakana_a(const C_String& text, int compose);
  static C_WString mb_htoz_kanakana_w(const C_WString& text, int compose);
  // Full-width hiragana to half-width katakana (option h).
  static C_String mb_ztoh_hirakana_a(const C_String& text);
  static C_WString mb_ztoh_hirakana_w(const C_WString& text);
  // Half-width katakana to full-width hiragana (option H); `compose` as above.
  static C_String mb_htoz_kanahira_a(const C_String& text, int compose);
  static C_WString mb_htoz_kanahira_w(const C_WString& text, int compose);
  // Full-width katakana to hiragana (option c).
  static C_String mb_ztoz_kanahira_a(const C_String& text);
  static C_WString mb_ztoz_kanahira_w(const C_WString& text);
  // Full-width hiragana to katakana (option C).
  static C_String mb_ztoz_hirakana_a(const C_String& text);
  static C_WString mb_ztoz_hirakana_w(const C_WString& text);
  // Space to ideographic space (S) and back (s).
  static C_String mb_htoz_space_a(const C_String& text);
  static C_WString mb_htoz_space_w(const C_WString& text);
  static C_String mb_ztoh_space_a(const C_String& text);
  static C_WString mb_ztoh_space_w(const C_WString& text);
  // ASCII letters to full width (R) and back (r).
  static C_String mb_htoz_alpha_a(const C_String& text);
  static C_WString mb_htoz_alpha_w(const C_WString& text);
  static C_String mb_ztoh_alpha_a(const C_String& text);
  static C_WString mb_ztoh_alpha_w(const C_WString& text);
  // Digits to full width (N) and back (n).
  static C_String mb_htoz_number_a(const C_String& text);
  static C_WString mb_htoz_number_w(const C_WString& text);
  static C_String mb_ztoh_number_a(const C_String& text);
  static C_WString mb_ztoh_number_w(const C_WString& text);
  // Letters, digits and symbols to full width (A) and back (a).
  static C_String mb_htoz_alnumsymbol_a(const C_String& text);
  static C_WString mb_htoz_alnumsymbol_w(const C_WString& text);
  static C_String mb_ztoh_alnumsymbol_a(const C_String& text);
  static C_WString mb_ztoh_alnumsymbol_w(const C_WString& text);
  // ASCII letters to upper or lower case; full-width letters are left alone.
  static C_String mb_convert_upper_a(const C_String& text);
  static C_WString mb_convert_upper_w(const C_WString& text);
  static C_String mb_convert_lower_a(const C_String& text);
  static C_WString mb_convert_lower_w(const C_WString& text);

  // ---- HTML and XML escaping ----

  // The HTML table escapes & < > always, the quotation mark unless bit 0 of the
  // quote style is set, and the apostrophe (as "&#039;") when bit 1 is set; only
  // the style's low byte counts. So style 0 escapes & " < >, 1 escapes & < >, 2
  // all five and 3 & ' < >. The XML table always escapes all five, the
  // apostrophe as "&apos;". Unescaping decodes every entity of its table in one
  // left-to-right pass ("&amp;lt;" gives "&lt;"); any other entity ("&#39;",
  // "&AMP;", "&nbsp;", "&apos;" in HTML, "&#039;" in XML) stays as it is.
  //
  // Byte escapers step over multi-byte characters whole, measured as UTF-8 when
  // the type is UTF8 and as Shift_JIS for any other type, so their trail bytes
  // are never escaped. A character is taken whole only when every byte after its
  // first can continue it (Shift_JIS 0x40-0x7E, 0x80-0xFC; UTF-8 0x80-0xBF);
  // otherwise its first byte stands alone, so a stray lead byte can never hide
  // the markup character after it.

  // Buffer forms: empty *out, write the whole result there and return its
  // Length() (bytes, or UTF-16 units for the wide forms). The text is read up to
  // its NUL; a null text gives an empty buffer, a null buffer 0.
  static unsigned long htmlspecialchars_fast(C_StringMemory* out, const char* text,
                                             int quote_style, const CharCode::CHAR_TYPE& type);
  static unsigned long htmlspecialchars_decode_fast(C_StringMemory* out, const char* text);
  static unsigned long _htmlspecialchars_decode_fast_a(C_StringMemory* out, const char* text);
  static unsigned long xmlspecialchars_fast(C_StringMemory* out, const char* text,
                                            const CharCode::CHAR_TYPE& type);
  static unsigned long xmlspecialchars_decode_fast(C_StringMemory* out, const char* text);
  // htmlspecialchars_fast for Shift_JIS text.
  static unsigned long _htmlspecialchars_fast_a(C_StringMemory* out, const char* text,
                                                int quote_style);
  // UTF-16 forms: every unit is a character of its own.
  static unsigned long _htmlspecialchars_fast_w(C_WStringMemory* out, const char16_t* text,
                                                int quote_style);
  static unsigned long _htmlspecialchars_fast(C_WStringMemory* out, const char16_t* text,
                                              int quote_style);
  static unsigned long _htmlspecialchars_decode_fast_w(C_WStringMemory* out,
                                                       const char16_t* text);
  static unsigned long _htmlspecialchars_decode_fast(C_WStringMemory* out, const char16_t* text);

  // Text in the named character set (null means "Shift_JIS"), escaped or
  // unescaped there and returned in that set. "SJIS", "CP932" and "UTF-8" are
  // worked on as they are, "EUC" and "JIS" as Shift_JIS, "UTF-16" (units in
  // memory order) as UTF-8; any other name gives an empty result. The text is
  // read up to its first NUL.
  static C_String htmlspecialchars(const C_String& text, int quote_style, const char* charset);
  static C_String htmlspecialchars_decode(const C_String& text, const char* charset);
  static C_String xmlspecialchars(const C_String& text, const char* charset);
  static C_String xmlspecialchars_decode(const C_String& text, const char* charset);

  // Shift_JIS text: the forms above with "SJIS".
  static C_String _htmlspecialchars_a(const C_String& text, int quote_style);
  static C_String _htmlspecialchars_decode_a(const C_String& text);
  // UTF-16 text, worked on as UTF-8 through the "UTF-16" forms above (units
  // without a UTF-8 form, such as lone surrogates, come back as U+FFFD).
  static C_WString _htmlspecialchars_w(const C_WString& text, int quote_style);
  static C_WString _htmlspecialchars(const C_WString& text, int quote_style);
  static C_WString _htmlspecialchars_decode_w(const C_WString& text);
  static C_WString _htmlspecialchars_decode(const C_WString& text);

  // ---- Mail encodings ----
  // Base64 (alphabet A-Z a-z 0-9 + /, pad '='), encoded words of ISO-2022-JP
  // mail headers ("=?ISO-2022-JP?B?" ... "?="), quoted-printable and a CRC.
  // These move bytes only; no character set is converted (sjis_to_jis and
  // jis_to_sjis do that).

  // The Base64 character of a 6-bit value; '=' for a value outside 0-63.
  static char base64_convtobase(char value);
  // The 6-bit value of a Base64 character; -1 for any other character, '='
  // included.
  static char base64_basetoconv(char c);

  // Base64 of the text's bytes up to its first NUL, on one line. `prefix` puts
  // "=?ISO-2022-JP?B?" in front, `suffix` puts "?=" behind. No bytes to encode
  // (empty text, or a NUL first) give an empty result, without prefix or suffix.
  static C_String base64_encode(const C_String& text, bool prefix, bool suffix);
  // Base64 of `count` bytes at `data`, NULs included, framed as above. A null
  // `data` gives an empty result; a count of 0 gives just the requested prefix
  // and suffix. A result too long for a C_String (over 2 GiB) is empty.
  static C_String base64_encode(const unsigned char* data, unsigned int count, bool prefix,
                                bool suffix);

  // The header text with each ISO-2022-JP B encoded word replaced by its
  // decoded bytes (ISO-2022-JP as they were encoded). The prefix is matched
  // without regard to letter case and needs at least one byte after it; other
  // encoded words ("=?UTF-8?B?", "?Q?") pass through unchanged.
  //  - Words are decoded once each, left to right; decoded bytes are never
  //    scanned again. Text between words, spaces included, stays.
  //  - A word ends at the next '=' that follows a '?' (its closing "?="); the
  //    bytes after that are scanned for further words. A word without a
  //    closing "?=" runs to the end of the text. A word followed by another
  //    prefix before any "?=" is left undecoded, without its prefix.
  //  - Within a word, decoding stops at the first byte outside the alphabet
  //    (a pad, a space, the '?' of "?="); the rest of that word is dropped. A
  //    group cut short gives the whole bytes it holds.
  //  - A "?=" before the first prefix, or between words outside any word,
  //    ends the scan: the text from there on is returned unchanged.
  // A text without an encoded word comes back unchanged; otherwise the result
  // ends at its first NUL (a decoded zero byte ends it).
  //   base64_decode("Subject: =?iso-2022-jp?B?YWJj?= x") == "Subject: abc x"
  static C_String base64_decode(const C_String& text);

  // Quoted-printable to bytes, up to the text's first NUL:
  //  - "=" and two hexadecimal digits (either case) give that byte, so the
  //    ISO-2022-JP escapes "=1B$B" and "=1B(B" give ESC $ B and ESC ( B and
  //    the two-byte text between them is copied unchanged;
  //  - "=\n" and "=\r\n" (soft line breaks) and a "=" that ends the text give
  //    nothing;
  //  - a "=" followed by anything else (a non-hexadecimal character, a single
  //    digit at the end) is kept as written: "abc=ZZdef" stays "abc=ZZdef".
  // Every other byte is copied. A decoded zero byte ("=00") ends the result.
  static C_String quoted_printable_decode(const C_String& text);

  // 16-bit CRC of `count` bytes: the CCITT generator 0x1021, register starting
  // at 0, each byte shifted in at the low end, no reflection and no final XOR;
  // the data followed by two zero bytes gives its CRC-16/XMODEM. Empty data
  // gives 0, "A" 0x0041, "123456789" 0xBEEF. A null `data` or a count <= 0
  // gives 0. The result is 0-65535.
  static int crc16(const unsigned char* data, int count);

  // The content type of a file type, the key being its extension with the dot
  // (".txt", matched without regard to letter case), from the system's MIME
  // table: /etc/mime.types, or the file that the environment variable
  // NOKRA_MIME_TYPES names when it is set and not empty. Table lines are a type
  // and its extensions separated by blanks; '#' starts a comment; the first
  // line listing the extension wins. The key is read up to its first NUL.
  // Empty when the key has no entry, is not of that form, or the table can't
  // be read.
  static C_String getContentType(const C_String& key);

  // ---- File names ----
  // Texts made usable as Windows file names: each of the ten characters
  //   "  \  /  *  <  >  :  ?  |  tab
  // becomes its full-width lookalike
  //   U+201C U+FFE5 U+FF0F U+FF0A U+FF1C U+FF1E U+FF1A U+FF1F U+FF5C U+3000.
  // Everything else stays as it is: control characters other than the tab,
  // reserved device names, trailing dots and spaces, and the length.
  // The results end at the text's first NUL (byte or unit).

  // The text in the named character set (null means "Shift_JIS"), with the
  // replacements in that set. "SJIS", "CP932" and "UTF-8" are worked on as they
  // are, "EUC" and "JIS" as Shift_JIS, "UTF-16" (units in memory order) as
  // UTF-8; any other name gives an empty result. Multi-byte characters are
  // stepped over whole, so a Shift_JIS trail byte 0x5C or 0x7C stays, but only
  // when every byte after the first can continue the character. Otherwise, in
  // Shift_JIS, the stray lead byte becomes '_' (copied, it would pair with the
  // next byte of the result and hide what follows, a separator included); in
  // UTF-8 it is copied alone, since readers never join it with what follows.
  static C_String to_create_winname(const C_String& text, const char* charset);
  // to_create_winname of Shift_JIS text.
  static C_String _to_create_winname_a(const C_String& text);
  // UTF-16 text, unit by unit (a surrogate is never one of the ten).
  static C_WString _to_create_winname_w(const C_WString& text);
  static C_WString _to_create_winname(const C_WString& text);
};

}  // namespace nokra::common
