// Search and extraction for both string classes: IndexOf, LastIndexOf,
// SubString, StartsWith, EndsWith, Enclose and Replace of text by text.
#include <nokra/strings/c_string.h>

#include <cstring>

#include "strings/string_access_internal.h"

namespace nokra {
namespace {

using detail::ResultBuilder;
using detail::StringAccess;

// The string class for unit type T, so each helper below serves both C_String and C_WString.
template <class T>
using StringT = typename detail::StringOf<T>::type;

// SubString(start): from start up to the first NUL.
template <class T>
StringT<T> sub_from(const T* text, int length, int start) {
  // A start outside 0..length-1 gives an empty string. The copy stops at the first NUL: "ab\0cd"
  // from 1 gives "b".
  if (start < 0 || start >= length) return StringT<T>();
  return StringAccess::make(text + start, detail::text_end(text + start, length - start));
}

// SubString(start, end), end inclusive; an end equal to the length means the last unit.
template <class T>
StringT<T> sub_range(const T* text, int length, int start, int end) {
  // Any invalid bound gives an empty string. For example, with "hello" (length 5), (1,3) gives
  // "ell", and (2,5) clamps end to 4 to give "llo".
  if (start < 0 || start >= length || end < start || end < 0 || end > length) return StringT<T>();
  if (end == length) end = length - 1;
  const int n = end - start + 1;
  // Short results are copied with make. Longer ones get a new buffer of n+1 units, terminated at
  // n, and the string adopts it.
  if (n < detail::kInlineUnits) return StringAccess::make(text + start, n);
  T* buffer = new T[static_cast<std::size_t>(n) + 1];
  detail::copy_units(buffer, text + start, n);
  buffer[n] = 0;
  return StringAccess::adopt(buffer, n);
}

template <class T>
StringT<T> concat(const StringT<T>& head, const T* tail, int n) {
  // head is copied over its full Length(), and then n units of tail are added.
  ResultBuilder<T> result(head.Length() + n);
  result.append(head.GetString(), head.Length());
  result.append(tail, n);
  return result.take();
}

// The text between `open` (searched from start) and the next `close` after
// the open's first unit. *end gets the index past `close`, or -1.
template <class T>
StringT<T> enclose(const StringT<T>& self, const T* open, int open_n, const T* close, int close_n,
                   int start, int* end, int include) {
  const T* text = self.GetString();
  const int length = self.Length();
  // *end is reset first, so every path that finds no close leaves it at -1.
  if (end != nullptr) *end = -1;
  const int a = detail::index_of(text, length, open, open_n, start);
  if (a == -1) {
    if (include == 0) return StringT<T>();
    // When open is missing and include is set, the result is open followed by close. "abc" with
    // "(" and ")" gives "()".
    return concat<T>(StringAccess::make(open, open_n), close, close_n);
  }
  // The search for close starts one unit past the open's start, so a quote pair works: "'x'" with
  // "'" and "'" finds a = 0 and b = 2.
  const int b = detail::index_of(text, length, close, close_n, a + 1);
  if (b == -1) {
    // When no close follows, the rest of the text up to its first NUL is returned. With include
    // set, the open is kept and close is appended.
    if (include == 0) return sub_from(text, length, a + open_n);
    return concat<T>(sub_from(text, length, a), close, close_n);
  }
  if (end != nullptr) *end = b + close_n;
  // For "f(ab)c" with "(" and ")", a = 1 and b = 4, so *end becomes 5. include 0 gives "ab", and
  // include 1 gives "(ab" plus ")". When nothing lies between open and close, sub_range sees end <
  // start and returns an empty string.
  if (include == 0) return sub_range(text, length, a + open_n, b - 1);
  return concat<T>(sub_range(text, length, a, b - 1), close, close_n);
}

// Every occurrence of `search` replaced, left to right, without overlap.
template <class T>
StringT<T> replace(const StringT<T>& self, const T* search, int search_n, const T* replacement,
                   int replacement_n) {
  const T* text = self.GetString();
  const int length = self.Length();
  // An empty search returns an unchanged copy. Without this check, each step would append the
  // replacement and p would never advance.
  if (search_n == 0) return self;
  StringT<T> result;
  // The input length is reserved up front; detail::append grows the result further when
  // replacements are longer than the text they replace.
  result._reserve(length);
  auto out = StringAccess::storage(result);
  int replaced = 0;
  for (int p = 0; p < length;) {
    // Matching only starts where at least search_n units remain, so the comparison never reads
    // past the text. For example, "aaa" with "aa" replaced by "b" gives "ba".
    if (length - p >= search_n && detail::equal_units(text + p, search, search_n)) {
      detail::append(out, replacement, replacement_n);
      ++replaced;
      p += search_n;
    } else {
      detail::append(out, text + p, 1);
      ++p;
    }
  }
  // With no match the built result is discarded and this string is returned.
  return replaced > 0 ? result : self;
}

}  // namespace

// ---------------------------------------------------------------- C_String

int C_String::IndexOf(int c, int start) const {
  return detail::index_of_unit(GetString(), length_, c, start);
}

int C_String::IndexOf(const char* text, int start) const {
  if (text == nullptr) return -1;
  return detail::index_of(GetString(), length_, text, static_cast<int>(std::strlen(text)), start);
}

int C_String::IndexOf(const C_String& text, int start) const {
  // An empty C_String needle returns -1. The char* form instead passes a length of 0 to
  // detail::index_of.
  if (text.Empty()) return -1;
  return detail::index_of(GetString(), length_, text.GetString(), text.length_, start);
}

// The default start is the last index, length_-1, which is -1 for an empty string.
int C_String::LastIndexOf(int c) const { return LastIndexOf(c, length_ - 1); }

int C_String::LastIndexOf(int c, int start) const {
  return detail::last_index_of_unit(GetString(), length_, c, start);
}

int C_String::LastIndexOf(const char* text) const { return LastIndexOf(text, length_ - 1); }

int C_String::LastIndexOf(const char* text, int start) const {
  if (text == nullptr) return -1;
  return detail::last_index_of(GetString(), length_, text, static_cast<int>(std::strlen(text)),
                               start);
}

int C_String::LastIndexOf(const C_String& text) const { return LastIndexOf(text, length_ - 1); }

int C_String::LastIndexOf(const C_String& text, int start) const {
  // Goes through the char* form, so text is cut at its first NUL. No empty check is made here,
  // unlike the C_WString form.
  return LastIndexOf(text.GetString(), start);
}

C_String C_String::SubString(int start) const { return sub_from(GetString(), length_, start); }

C_String C_String::SubString(int start, int end) const {
  return sub_range(GetString(), length_, start, end);
}

bool C_String::StartsWith(const char* text, int position) const {
  if (text == nullptr) return false;
  return detail::starts_with(GetString(), length_, text, static_cast<int>(std::strlen(text)),
                             position);
}

bool C_String::StartsWith(const C_String& text, int position) const {
  return detail::starts_with(GetString(), length_, text.GetString(), text.length_, position);
}

bool C_String::EndsWith(const char* text) const {
  if (text == nullptr) return false;
  return detail::ends_with(GetString(), length_, text, static_cast<int>(std::strlen(text)));
}

bool C_String::EndsWith(const C_String& text) const {
  return detail::ends_with(GetString(), length_, text.GetString(), text.length_);
}

C_String C_String::Enclose(const char* open, const char* close, int start, int* end,
                           const int& include) const {
  // A null open or close is treated as the empty text.
  if (open == nullptr) open = "";
  if (close == nullptr) close = "";
  return enclose<char>(*this, open, static_cast<int>(std::strlen(open)), close,
                       static_cast<int>(std::strlen(close)), start, end, include);
}

C_String C_String::Replace(const C_String& search, const C_String& replacement) const {
  // This form keeps the text when the replacement is empty.
  if (replacement.Empty()) return *this;
  // The empty-replacement check above only covers this form. The char* form with "" deletes every
  // match: "abc" with "b" replaced by "" gives "ac".
  return replace<char>(*this, search.GetString(), search.length_, replacement.GetString(),
                       replacement.length_);
}

C_String C_String::Replace(const char* search, const char* replacement) const {
  // A null search or replacement returns the text unchanged.
  if (search == nullptr || replacement == nullptr) return *this;
  return replace<char>(*this, search, static_cast<int>(std::strlen(search)), replacement,
                       static_cast<int>(std::strlen(replacement)));
}

// ---------------------------------------------------------------- C_WString

int C_WString::IndexOf(int c, int start) const {
  return detail::index_of_unit(GetString(), length_, c, start);
}

int C_WString::IndexOf(const char* text, int start) const {
  if (text == nullptr) return -1;
  // The needle is converted from Shift_JIS first. A converted "" reaches index_of with length 0,
  // since the empty check applies only to the C_WString form.
  const C_WString converted(text);
  return detail::index_of(GetString(), length_, converted.GetString(), converted.length_, start);
}

int C_WString::IndexOf(const C_WString& text, int start) const {
  if (text.Empty()) return -1;
  return detail::index_of(GetString(), length_, text.GetString(), text.length_, start);
}

int C_WString::LastIndexOf(int c) const { return LastIndexOf(c, length_ - 1); }

int C_WString::LastIndexOf(int c, int start) const {
  return detail::last_index_of_unit(GetString(), length_, c, start);
}

int C_WString::LastIndexOf(const char* text) const { return LastIndexOf(text, length_ - 1); }

int C_WString::LastIndexOf(const char* text, int start) const {
  if (text == nullptr) return -1;
  // The null check happens here; the C_WString form then returns -1 for an empty needle.
  return LastIndexOf(C_WString(text), start);
}

int C_WString::LastIndexOf(const C_WString& text) const { return LastIndexOf(text, length_ - 1); }

int C_WString::LastIndexOf(const C_WString& text, int start) const {
  if (text.Empty()) return -1;
  return detail::last_index_of(GetString(), length_, text.GetString(), text.length_, start);
}

C_WString C_WString::SubString(int start) const { return sub_from(GetString(), length_, start); }

C_WString C_WString::SubString(int start, int end) const {
  return sub_range(GetString(), length_, start, end);
}

bool C_WString::StartsWith(const char* text, int position) const {
  if (text == nullptr) return false;
  // Each char* form of StartsWith and EndsWith converts its text to a C_WString and calls the wide
  // form.
  return StartsWith(C_WString(text), position);
}

bool C_WString::StartsWith(const C_WString& text, int position) const {
  return detail::starts_with(GetString(), length_, text.GetString(), text.length_, position);
}

bool C_WString::EndsWith(const char* text) const {
  if (text == nullptr) return false;
  return EndsWith(C_WString(text));
}

bool C_WString::EndsWith(const C_WString& text) const {
  return detail::ends_with(GetString(), length_, text.GetString(), text.length_);
}

C_WString C_WString::Enclose(const char* open, const char* close, int start, int* end,
                             const int& include) const {
  // A null open or close becomes an empty wide string, because C_WString(const char*) ignores
  // null.
  return Enclose(C_WString(open), C_WString(close), start, end, include);
}

C_WString C_WString::Enclose(const C_WString& open, const C_WString& close, int start, int* end,
                             const int& include) const {
  return enclose<char16_t>(*this, open.GetString(), open.length_, close.GetString(), close.length_,
                           start, end, include);
}

C_WString C_WString::Replace(const C_WString& search, const C_WString& replacement) const {
  // Unlike C_String::Replace(const C_String&, ...), an empty replacement here deletes every
  // occurrence.
  return replace<char16_t>(*this, search.GetString(), search.length_, replacement.GetString(),
                           replacement.length_);
}

C_WString C_WString::Replace(const char* search, const char* replacement) const {
  if (search == nullptr) return *this;
  // A null replacement becomes an empty string, so occurrences of search are removed.
  return Replace(C_WString(search), replacement == nullptr ? C_WString() : C_WString(replacement));
}

}  // namespace nokra
