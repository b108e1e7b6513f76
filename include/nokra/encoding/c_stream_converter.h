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
// pieces as soon as it is known. The bytes written are exactly those of the
// library's one-shot routines on the whole input (System::sjis_to_utf8,
// utf8_to_sjis, euc_to_sjis, sjis_to_jis(text, 0), jis_to_sjis, sjis_to_utf16,
// ... and their compositions through Shift_JIS), except that a NUL byte is an
// ordinary character here rather than the end of the text. The ISO-2022-JP
// shift state carries across chunks. Memory stays fixed whatever the chunk
// sizes: input is worked on in slices of at most 64 KiB.
//
// Substitution as in the library: no best-fit mapping; a character without a
// form in the output encoding becomes '?' and is counted; malformed input
// never stops a conversion (invalid UTF-8 becomes U+FFFD per maximal subpart,
// an undefined CP932 pair U+30FB, an odd last byte of UTF-16 input U+FFFD).
//
// Character sets, by CharCode value: SJIS and CP932 (the same here), EUC, JIS
// and ISO2022JP (the same here), UTF8, UTF16LE, UTF16BE, and UTF16. As input,
// UTF16 takes its byte order from a byte-order mark, which is dropped, and is
// little-endian without one; as output it is little-endian. Any other value
// makes an invalid converter (IsValid() false), which converts nothing.
//
// When both sides name the same byte encoding (SJIS, EUC, JIS or UTF8), the
// bytes are copied as they are (line ends still converted when asked).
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
  // finished, or the sink has refused a piece (now or before).
  int Write(const void* data, std::size_t size);

  // Ends the input: what was held back is converted as the one-shot routines
  // convert a text that ends there, and the output is closed (ISO-2022-JP ends
  // in single-byte mode). Returns 1, or 0 as Write. Later Writes fail.
  int Finish();

  // Characters that had no form in the output encoding and became '?'.
  std::int64_t GetSubstitutionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nokra
