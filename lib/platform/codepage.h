// Code-page converters: byte text <-> UTF-16 for code page 932 (Shift_JIS in its
// Windows form; code page 0, the "ANSI" code page, means 932) and 65001 (UTF-8).
#pragma once

namespace nokra::platform {

inline constexpr unsigned kCodePageAnsi = 0;
inline constexpr unsigned kCodePage932 = 932;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Bytes to UTF-16. `length` is a byte count, or -1 for the text up to and
// including its NUL (the terminator is converted too). With `capacity` 0 the
// result is the number of units the conversion needs and `dest` is not touched.
// Otherwise the result is the number of units written, or 0 when they do not
// fit in `capacity`. 0 also for empty input, a null source or an unknown code
// page. Malformed input never stops a conversion: invalid UTF-8 becomes U+FFFD
// per maximal subpart; an undefined or cut CP932 byte or pair becomes U+30FB.
int multi_byte_to_wide_char(unsigned code_page, const char* source, int length, char16_t* dest,
                            int capacity);

// UTF-16 to bytes, with the same length, capacity and result rules. A unit
// without a CP932 form becomes '?' (0x3F) and sets *used_default (when given)
// to 1, else it is set to 0; there is no best-fit mapping. A lone surrogate
// becomes '?' in CP932 and U+FFFD (EF BF BD) in UTF-8.
int wide_char_to_multi_byte(unsigned code_page, const char16_t* source, int count, char* dest,
                            int capacity, int* used_default);

}  // namespace nokra::platform
