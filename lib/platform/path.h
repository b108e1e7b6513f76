// File names: the library's UTF-16 names as the platform's path bytes and back.
//
// Path bytes here are UTF-8 by convention, but any bytes but NUL and "/" may
// form a name (old archives leave Shift_JIS and EUC-JP names behind). The
// mapping is lossless: valid UTF-8 is decoded as usual, and each byte that is
// not part of a valid UTF-8 sequence becomes a lone low surrogate U+DC80 to
// U+DCFF (the byte plus 0xDC00), which turns back into that same byte. So a
// name read from a directory always opens the same file, and two different
// names never read alike. Text made from ordinary characters maps exactly as
// plain UTF-8.
#pragma once

#include <nokra/strings/c_string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nokra::platform {

// The path bytes of a file name. False for an empty name and for one that no
// path maps back to, since it would open another name's file: a NUL unit, a
// lone surrogate outside U+DC80 to U+DCFF, and escaped bytes that would form
// valid UTF-8 with their neighbours (U+DCC3 U+DCA9 would be the bytes of
// U+00E9). Every name that from_path_bytes gives is accepted.
bool to_utf8_path(const C_WString& name, std::string& path);

// The file name of path bytes, each byte outside valid UTF-8 as U+DC80 to
// U+DCFF. Never fails; a NUL byte (which no path holds) is escaped too.
C_WString from_path_bytes(std::string_view bytes);

// Bytes of the valid UTF-8 sequence at text[at] (1 to 4), or 0 when the byte
// there does not start one: overlong forms, encoded surrogates, code points
// past U+10FFFF and cut sequences are not valid.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Appends the UTF-8 bytes of `code` (below 0x110000) to `out`; a surrogate
// code is written in the three-byte form, which no valid UTF-8 holds.
void append_utf8(std::string& out, std::uint32_t code);

}  // namespace nokra::platform
