// nokra::C_StreamConverter: conversion between the Japanese encodings for input
// of any size, in chunks, in constant memory.
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/export.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nokra {

// Converts text between Shift_JIS (CP932), EUC-JP, ISO-2022-JP, UTF-8 and UTF-16
// (LE and BE) as it arrives. Input is given in chunks of any size, cut anywhere
// (inside a multi-byte character or an escape sequence); output goes to a sink in
// pieces as soon as it is known. The bytes written are those of the library's
// one-shot routines on the whole input (System::sjis_to_utf8, utf8_to_sjis,
// euc_to_sjis, sjis_to_jis(text, 0), jis_to_sjis, sjis_to_utf16, ... and their
// compositions through Shift_JIS), except that:
// - a NUL byte is an ordinary character here rather than the end of the text;
// - ISO-2022-JP output ends runs of double-byte characters with ESC ( B (with
//   tag_Options::jis_roman, with ESC ( J as System::sjis_to_jis does);
// - ISO-2022-JP input also reads ESC ( I (half-width katakana) and ESC $ ( D
//   (JIS X 0212), and EUC-JP input read into Unicode keeps every JIS X 0212
//   character (8F and two bytes), where the one-shot routines keep only those
//   CP932 has;
// - when both sides name the same encoding, the text is validated: well-formed
//   characters are copied (ISO-2022-JP is rewritten with this converter's
//   escapes), invalid input is replaced and counted.
// The ISO-2022-JP shift state carries across chunks. Memory stays fixed whatever
// the chunk sizes: input is worked on in slices of at most 64 KiB.
//
// No output is ever ill-formed. No best-fit mapping: a character without a form
// in the output encoding becomes '?' (one per character, also beyond U+FFFF) and
// counts as a substitution. Malformed input never stops a conversion (unless
// `strict`) and counts as invalid, once per replacement: invalid UTF-8 becomes
// U+FFFD per maximal subpart, a lone surrogate U+FFFD, an odd last byte of UTF-16
// input U+FFFD; in the legacy encodings a lead byte whose partner cannot follow
// it, or that the end of the input cuts, becomes one substitute and the partner
// is read again as itself, an undefined pair one substitute for both bytes. The
// substitute is U+30FB for legacy input and U+FFFD for Unicode input when the
// output is Unicode, else '?'. Between the legacy encodings the JIS X 0208 grid
// is converted by arithmetic, defined or not, as the one-shot routines do.
//
// Character sets, by CharCode value: SJIS and CP932 (the same here), EUC, JIS
// and ISO2022JP (the same here), UTF8, UTF16LE, UTF16BE, and UTF16. As input,
// UTF16 takes its byte order from a byte-order mark, which is dropped, and is
// little-endian without one; as output it is little-endian. Any other value
// makes an invalid converter (IsValid() false), which converts nothing.
//
// Not thread-safe; one thread uses an object at a time. Not copyable.
//
// Example:
//
//   std::string out;
//   C_StreamConverter conv(CharCode::SJIS, CharCode::UTF8,
//                          [&](const char* p, std::size_t n) { out.append(p, n); return true; });
//   const char sjis[] = "\x82\xA0";  // hiragana a
//   conv.Write(sjis, 1);      // half a character: nothing goes out yet
//   conv.Write(sjis + 1, 1);  // its trail byte: E3 81 82 goes out
//   conv.Finish();
class NOKRA_EXPORT C_StreamConverter {
 public:
  // Takes each piece of output, in order. Returns false when it could not take
  // the piece (a failed write): the converter then stops.
  using Sink = std::function<bool(const char* data, std::size_t size)>;

  // What happens to line ends.
  enum LINE_END {
    // As the one-shot routines do: ISO-2022-JP input turns a LF without a CR
    // before it into CR LF, ISO-2022-JP output drops every CR; all else as is.
    LINE_END_LIBRARY = 0,
    LINE_END_KEEP = 1,  // every CR and LF as it stands, ISO-2022-JP included
    LINE_END_LF = 2,    // CR LF, a lone CR and a lone LF all become LF
    LINE_END_CRLF = 3,  // ... all become CR LF
  };

  struct tag_Options {
    LINE_END line_end = LINE_END_LIBRARY;
    // UTF-8 and UTF-16 output starts with a byte-order mark.
    bool write_bom = false;
    // A byte-order mark at the start of UTF-8, UTF16LE or UTF16BE input is
    // dropped (UTF16 input always drops it).
    bool skip_bom = false;
    // Option letters of System::mb_convert_kana ("KV", "a", ...) applied to the
    // text line by line on its way through; empty for none. A line longer than
    // 64 KiB is cut there.
    std::string kana;
    // ISO-2022-JP output returns to ASCII with ESC ( B, as every reader
    // expects; true: with ESC ( J, as System::sjis_to_jis writes it.
    bool jis_roman = false;
    // Unicode input to Shift_JIS, EUC-JP or ISO-2022-JP: the characters that
    // JIS X 0208 and CP932 map differently (U+301C, U+2016, U+2212, U+00A2,
    // U+00A3, U+00AC, U+2014) take the code JIS X 0208 gives them instead of
    // '?'. false: the plain CP932 table.
    bool jis_variants = false;
    // Stop at the first invalid input or character without a form: nothing of
    // it is written (what came before it is), Write and Finish return 0 from
    // then on, and GetFirstInvalid / GetFirstSubstitution say where.
    bool strict = false;
  };

  // Where a problem was first seen in the input: the byte offset of its first
  // byte (-1 when there was none) and its line, from 1 (a LF, a CR LF or a lone
  // CR ends a line; 0 when there was none). With the `kana` option, what is
  // found after the kana conversion (every substitution, and invalid Shift_JIS
  // on its way to EUC-JP or ISO-2022-JP) has offset -1 and only its line.
  struct tag_Position {
    std::int64_t offset = -1;
    std::int64_t line = 0;
  };

  C_StreamConverter(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, Sink sink);
  C_StreamConverter(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, Sink sink,
                    const tag_Options& options);
  ~C_StreamConverter();
  C_StreamConverter(const C_StreamConverter&) = delete;
  C_StreamConverter& operator=(const C_StreamConverter&) = delete;

  // 1 when both character sets are supported, else 0.
  int IsValid() const;

  // Converts the next `size` bytes of input. What is converted goes to the sink
  // before this returns; a character or escape cut by the end of the chunk
  // waits for the next chunk. Returns 1, or 0 when the converter is invalid,
  // finished, stopped in strict mode, or the sink has refused a piece (now or
  // before).
  int Write(const void* data, std::size_t size);

  // Ends the input: what was held back is converted as the one-shot routines
  // convert a text that ends there, and the output is closed (ISO-2022-JP ends
  // in single-byte mode). Returns 1, or 0 as Write. Later Writes fail.
  int Finish();

  // Characters that had no form in the output encoding and became '?' (a
  // character beyond U+FFFF counts once).
  std::int64_t GetSubstitutionCount() const;
  // Malformed input sequences, each replaced once.
  std::int64_t GetInvalidCount() const;
  // Where the first substitution and the first invalid input were.
  tag_Position GetFirstSubstitution() const;
  tag_Position GetFirstInvalid() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nokra
