// Editing of C_String and C_WString: trimming, squeezing, replacing and case
// conversion into new strings, and the Shift_JIS byte-class tests.
#include <nokra/strings/c_string.h>

#include "strings/string_ops_internal.h"

namespace nokra {

using detail::list_of;
using detail::text_of;
using detail::TrimEnds;

// Every editing method is const and returns a new string built by a shared detail template from a
// text_of view, leaving this string unchanged.
C_String C_String::Trim() const { return detail::trim(text_of(*this)); }

// chars and width go unchanged to detail::trim_chars. The three trim methods differ only in the
// TrimEnds value they pass.
C_String C_String::TrimChars(const char* chars, const int& width) const {
  return detail::trim_chars(text_of(*this), list_of(chars), width, TrimEnds::kBoth);
}

C_String C_String::TrimFirstChars(const char* chars, const int& width) const {
  return detail::trim_chars(text_of(*this), list_of(chars), width, TrimEnds::kFirst);
}

C_String C_String::TrimLastChars(const char* chars, const int& width) const {
  return detail::trim_chars(text_of(*this), list_of(chars), width, TrimEnds::kLast);
}

// The char* set is wrapped by list_of. The C_WString overloads pass the set as a text_of view
// instead.
C_String C_String::Squeeze(const char* chars) const {
  return detail::squeeze(text_of(*this), list_of(chars));
}

C_String C_String::Replace(char from, char to) const {
  return detail::replace_unit(text_of(*this), from, to);
}

C_String C_String::ToUpper() const { return detail::to_upper(text_of(*this)); }

C_String C_String::ToLower() const { return detail::to_lower(text_of(*this)); }

// These classify one byte by value, with the ranges of System::is_sjis_kanji and
// System::is_sjis_kanji2; the bytes before it are not looked at.
bool C_String::IsSJIS_1(int index) const {
  // An out-of-range index gives false. Otherwise the byte is a lead byte when it lies in 0x81–0x9F
  // or 0xE0–0xFC: 0x82 passes and 0xA0 does not.
  if (index < 0 || index >= length_) return false;
  const unsigned c = detail::unit_code(GetString()[index]);
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool C_String::IsSJIS_2(int index) const {
  if (index < 0 || index >= length_) return false;
  const unsigned c = detail::unit_code(GetString()[index]);
  // The trail ranges are 0x40–0x7E and 0x80–0xFC, which leave out 0x7F. Plain ASCII letters such
  // as 'A' (0x41) also test true here.
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

C_WString C_WString::Trim() const { return detail::trim(text_of(*this)); }

C_WString C_WString::TrimChars(const C_WString& chars, const int& width) const {
  return detail::trim_chars(text_of(*this), text_of(chars), width, TrimEnds::kBoth);
}

C_WString C_WString::TrimChars(const char* chars, const int& width) const {
  // Every const char* overload in this part converts the set with C_WString(const char*) and then
  // calls the C_WString form.
  return TrimChars(C_WString(chars), width);
}

C_WString C_WString::TrimFirstChars(const C_WString& chars, const int& width) const {
  return detail::trim_chars(text_of(*this), text_of(chars), width, TrimEnds::kFirst);
}

C_WString C_WString::TrimFirstChars(const char* chars, const int& width) const {
  return TrimFirstChars(C_WString(chars), width);
}

C_WString C_WString::TrimLastChars(const C_WString& chars, const int& width) const {
  return detail::trim_chars(text_of(*this), text_of(chars), width, TrimEnds::kLast);
}

C_WString C_WString::TrimLastChars(const char* chars, const int& width) const {
  return TrimLastChars(C_WString(chars), width);
}

C_WString C_WString::Squeeze(const C_WString& chars) const {
  return detail::squeeze(text_of(*this), text_of(chars));
}

C_WString C_WString::Squeeze(const char* chars) const { return Squeeze(C_WString(chars)); }

C_WString C_WString::Replace(char16_t from, char16_t to) const {
  return detail::replace_unit(text_of(*this), from, to);
}

C_WString C_WString::ToUpper() const { return detail::to_upper(text_of(*this)); }

C_WString C_WString::ToLower() const { return detail::to_lower(text_of(*this)); }

// The original string stays as it is; detail::concat_unit builds a new string with c added.
C_WString C_WString::ConcatWChar(char16_t c) const {
  return detail::concat_unit(text_of(*this), c);
}

}  // namespace nokra
