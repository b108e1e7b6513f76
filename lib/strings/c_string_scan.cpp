// Scanning of C_String and C_WString: sets of fixed-width characters, quoted
// sections and the first integer of a text.
#include <nokra/strings/c_string.h>

#include "strings/string_ops_internal.h"

namespace nokra {

using detail::text_of;

// C_String and C_WString forward to the same detail templates with identical arguments, so each
// scan behaves alike on bytes and on 16-bit units.
int C_String::IndexOfWhich(const C_String& set, int start, int width) const {
  return detail::index_of_which(text_of(*this), text_of(set), start, width);
}

int C_String::IndexOfSkip(const C_String& set, int start, int width) const {
  return detail::index_of_skip(text_of(*this), text_of(set), start, width);
}

int C_String::IndexOfSkipQuote(const C_String& text, int start) const {
  return detail::index_of_skip_quote(text_of(*this), text_of(text), start);
}

// end and digits are passed through as out-parameters, and flags unchanged, to
// detail::enclose_int64.
std::int64_t C_String::EncloseInt64(int start, int* end, int flags, int* digits) const {
  return detail::enclose_int64(text_of(*this), start, end, flags, digits);
}

// Only the low 32 bits of the 64-bit result are kept. For example, 4294967297 (2^32 + 1) becomes
// 1.
int C_String::EncloseInt(int start, int* end, int flags, int* digits) const {
  return static_cast<int>(static_cast<std::int32_t>(EncloseInt64(start, end, flags, digits)));
}

int C_WString::IndexOfWhich(const C_WString& set, int start, int width) const {
  return detail::index_of_which(text_of(*this), text_of(set), start, width);
}

int C_WString::IndexOfSkip(const C_WString& set, int start, int width) const {
  return detail::index_of_skip(text_of(*this), text_of(set), start, width);
}

int C_WString::IndexOfSkipQuote(const C_WString& text, int start) const {
  return detail::index_of_skip_quote(text_of(*this), text_of(text), start);
}

std::int64_t C_WString::EncloseInt64(int start, int* end, int flags, int* digits) const {
  return detail::enclose_int64(text_of(*this), start, end, flags, digits);
}

int C_WString::EncloseInt(int start, int* end, int flags, int* digits) const {
  return static_cast<int>(static_cast<std::int32_t>(EncloseInt64(start, end, flags, digits)));
}

}  // namespace nokra
