// Code-page converters: byte text <-> UTF-16 for code page 932 (Shift_JIS in its
// Windows form; code page 0, the "ANSI" code page, means 932) and 65001 (UTF-8).
#pragma once

#include <cstddef>

namespace nokra::platform {

inline constexpr unsigned kCodePageAnsi = 0;
inline constexpr unsigned kCodePage932 = 932;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Bytes to UTF-16. `length` is a byte count, or -1 for the text up to and
// including its NUL (the terminator is converted too). With `capacity` 0 the
// result is the number of units the conversion needs and `dest` is not touched.
// Otherwise the result is the number of units written, or 0 when they do not
// fit in `capacity` (then nothing is written). 0 also for empty input, a null
// source, a length below -1, a negative capacity, a null `dest` with a nonzero
// capacity, an unknown code page, or a result above INT_MAX. Never more units
// than bytes come out. Malformed input never stops a conversion:
// - UTF-8: each maximal subpart of an ill-formed sequence (the longest start of
//   a well-formed sequence, else one byte) becomes one U+FFFD; overlong forms,
//   encoded surrogates, values above U+10FFFF and the bytes C0, C1, F5-FF are
//   ill-formed. Four-byte sequences become surrogate pairs.
// - CP932: an undefined pair (a lead byte 81-9F/E0-FC and a trail byte
//   40-7E/80-FC) becomes one U+30FB. A lead byte followed by a byte that cannot
//   be a trail byte, or by nothing at the end of the input, becomes U+30FB and
//   the following byte is converted on its own, so a stray lead byte never
//   swallows a NUL, a line end or a quote. The single bytes 80, A0 and FD-FF
//   are U+0080, U+F8F0 and U+F8F1-U+F8F3, as in the Windows code page.
int multi_byte_to_wide_char(unsigned code_page, const char* source, int length, char16_t* dest,
                            int capacity);

// UTF-16 to bytes, with the same length, capacity and result rules. A unit
// without a CP932 form becomes '?' (0x3F) and sets *used_default (when given)
// to 1, else it is set to 0 (also by a call that converts nothing, and always
// for UTF-8, which has no default character); there is no best-fit mapping, so
// look-alikes such as U+00A5 or U+2014 become '?' too. Surrogates have no CP932
// form: a pair (one character) becomes one '?', a lone surrogate '?'. In UTF-8
// a pair becomes its four-byte sequence and a lone surrogate U+FFFD (EF BF BD).
// A character with several CP932 codes encodes to its JIS X 0208 code, else its
// NEC row 13 code, else its IBM extension code (leads FA-FC). At most 2 bytes
// per unit come out in CP932 and 3 in UTF-8.
int wide_char_to_multi_byte(unsigned code_page, const char16_t* source, int count, char* dest,
                            int capacity, int* used_default);

// ---- Whole-text conversions into a caller's growable buffer ----
//
// These give exactly the output of the two functions above for the same input,
// with no size limit and no terminator handling (a NUL converts like any other
// character), and write it straight into storage the caller provides, so that a
// result string is filled in one pass with one allocation. The input is
// measured first by a cheap vectorised pass; that estimate is exact for
// well-formed text of the common kinds and never too small for well-formed
// text. Only ill-formed UTF-8 can need more, and then the destination is asked
// once more for the exact room.

// Where a conversion writes its output.
template <class T>
class Destination {
 public:
  // Room for at least `units` units, of which the first `kept` (what the
  // conversion has written so far) keep their values. Null when that much
  // cannot be held; the conversion then stops and gives 0.
  virtual T* Room(std::size_t units, std::size_t kept) = 0;

 protected:
  ~Destination() = default;
};

// Each converts the `n` units at `in` and returns the units written (0 for
// empty input, without asking for room). The CP932 encoders set *used_default
// (when given) to whether some unit became '?'. The UTF-8 and CP932 decoders
// take only the bytes before the first NUL among the n when `to_nul`, found
// in the pass that sizes the result.
std::size_t convert_utf8_to_utf16(const char* in, std::size_t n, Destination<char16_t>& out,
                                  bool to_nul = false);
std::size_t convert_cp932_to_utf16(const char* in, std::size_t n, Destination<char16_t>& out,
                                   bool to_nul = false);
std::size_t convert_utf16_to_utf8(const char16_t* in, std::size_t n, Destination<char>& out);
std::size_t convert_utf16_to_cp932(const char16_t* in, std::size_t n, Destination<char>& out,
                                   bool* used_default);
std::size_t convert_utf8_to_cp932(const char* in, std::size_t n, Destination<char>& out,
                                  bool* used_default, bool to_nul = false);
std::size_t convert_cp932_to_utf8(const char* in, std::size_t n, Destination<char>& out,
                                  bool to_nul = false);

// Index of the first NUL among the `n` units at `text`, or n.
std::size_t find_nul(const char* text, std::size_t n);
std::size_t find_nul(const char16_t* text, std::size_t n);

}  // namespace nokra::platform
