// Editing of C_String and C_WString: trimming, squeezing, replacing and case
// conversion into new strings, and the Shift_JIS byte-class tests.
#include <nokra/strings/c_string.h>

#include "strings/string_ops_internal.h"

namespace nokra {

using detail::list_of;
using detail::ResultBuffer;
using detail::text_of;
using detail::TrimEnds;

// Each result is built in a ResultBuffer and handed to the adopting constructor,
// which takes a heap buffer over and copies a short local one inline.

C_String C_String::Trim() const {
  ResultBuffer<char> out;
  detail::trim(text_of(*this), out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::TrimChars(const char* chars, const int& width) const {
  ResultBuffer<char> out;
  detail::trim_chars(text_of(*this), list_of(chars), width, TrimEnds::kBoth, out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::TrimFirstChars(const char* chars, const int& width) const {
  ResultBuffer<char> out;
  detail::trim_chars(text_of(*this), list_of(chars), width, TrimEnds::kFirst, out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::TrimLastChars(const char* chars, const int& width) const {
  ResultBuffer<char> out;
  detail::trim_chars(text_of(*this), list_of(chars), width, TrimEnds::kLast, out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::Squeeze(const char* chars) const {
  ResultBuffer<char> out;
  detail::squeeze(text_of(*this), list_of(chars), out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::Replace(char from, char to) const {
  ResultBuffer<char> out;
  detail::replace_unit(text_of(*this), from, to, out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::ToUpper() const {
  ResultBuffer<char> out;
  detail::to_upper(text_of(*this), out);
  return C_String(out.data(), out.length(), out.hand_over());
}

C_String C_String::ToLower() const {
  ResultBuffer<char> out;
  detail::to_lower(text_of(*this), out);
  return C_String(out.data(), out.length(), out.hand_over());
}

// These classify one byte by value, as System::is_sjis_kanji and
// System::is_sjis_kanji2 do; the bytes before it are not looked at.
bool C_String::IsSJIS_1(int index) const {
  if (index < 0 || index >= length_) return false;
  const unsigned c = detail::unit_code(GetString()[index]);
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool C_String::IsSJIS_2(int index) const {
  if (index < 0 || index >= length_) return false;
  const unsigned c = detail::unit_code(GetString()[index]);
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

C_WString C_WString::Trim() const {
  ResultBuffer<char16_t> out;
  detail::trim(text_of(*this), out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::TrimChars(const C_WString& chars, const int& width) const {
  ResultBuffer<char16_t> out;
  detail::trim_chars(text_of(*this), text_of(chars), width, TrimEnds::kBoth, out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::TrimChars(const char* chars, const int& width) const {
  return TrimChars(C_WString(chars), width);
}

C_WString C_WString::TrimFirstChars(const C_WString& chars, const int& width) const {
  ResultBuffer<char16_t> out;
  detail::trim_chars(text_of(*this), text_of(chars), width, TrimEnds::kFirst, out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::TrimFirstChars(const char* chars, const int& width) const {
  return TrimFirstChars(C_WString(chars), width);
}

C_WString C_WString::TrimLastChars(const C_WString& chars, const int& width) const {
  ResultBuffer<char16_t> out;
  detail::trim_chars(text_of(*this), text_of(chars), width, TrimEnds::kLast, out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::TrimLastChars(const char* chars, const int& width) const {
  return TrimLastChars(C_WString(chars), width);
}

C_WString C_WString::Squeeze(const C_WString& chars) const {
  ResultBuffer<char16_t> out;
  detail::squeeze(text_of(*this), text_of(chars), out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::Squeeze(const char* chars) const { return Squeeze(C_WString(chars)); }

C_WString C_WString::Replace(char16_t from, char16_t to) const {
  ResultBuffer<char16_t> out;
  detail::replace_unit(text_of(*this), from, to, out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::ToUpper() const {
  ResultBuffer<char16_t> out;
  detail::to_upper(text_of(*this), out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::ToLower() const {
  ResultBuffer<char16_t> out;
  detail::to_lower(text_of(*this), out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

C_WString C_WString::ConcatWChar(char16_t c) const {
  ResultBuffer<char16_t> out;
  detail::concat_unit(text_of(*this), c, out);
  return C_WString(out.data(), out.length(), out.hand_over());
}

}  // namespace nokra
