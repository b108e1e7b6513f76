// C_String: storage, assignment, appending, comparison and formatting.
#include <nokra/strings/c_string.h>

#include <cstdio>
#include <cstring>

#include "strings/string_access_internal.h"

namespace nokra {

using detail::StringAccess;

// Every other constructor runs this one first, so assignment and adoption always start from a
// zeroed inline buffer, no heap block, length 0 and capacity 0.
C_String::C_String() { _InitString(); }

C_String::C_String(const C_String& other) : C_String() { *this = other; }

C_String::C_String(const char* text) : C_String() { *this = text; }

// A null buffer leaves the string empty. When owns is true the buffer goes to detail::adopt.
// Otherwise detail::copy_exact copies `length` units into this string, and the caller keeps its
// buffer.
C_String::C_String(char* buffer, const int& length, const bool& owns) : C_String() {
  if (buffer == nullptr) return;
  if (owns) {
    _SetString(buffer, length);
  } else {
    _SetStringStack(buffer, length);
  }
}

C_String::~C_String() {
  // For strings that never used the heap, heap_ is null here, and delete[] of null does nothing.
  delete[] heap_;
  heap_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void C_String::_InitString() {
  std::memset(text_, 0, sizeof text_);
  heap_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void C_String::_SetString(char* buffer, int length) {
  detail::adopt(StringAccess::storage(*this), buffer, length);
}

void C_String::_SetStringStack(const char* buffer, int length) {
  detail::copy_exact(StringAccess::storage(*this), buffer, length);
}

void C_String::Assign(const char* text, int length) {
  detail::assign(StringAccess::storage(*this), text, length);
}

void C_String::Append(const char* text, int length) {
  detail::append(StringAccess::storage(*this), text, length);
}

C_String& C_String::operator=(const C_String& other) {
  // Self-assignment is skipped. The copy takes other's whole length_, so bytes after an embedded
  // NUL come along too.
  if (this != &other) Assign(other.GetString(), other.length_);
  return *this;
}

C_String& C_String::operator=(const char* text) {
  // A null pointer leaves the current text in place rather than clearing it. strlen makes the copy
  // stop at the first NUL.
  if (text != nullptr) Assign(text, static_cast<int>(std::strlen(text)));
  return *this;
}

C_String& C_String::operator=(const int& value) {
  // Sixteen bytes hold any 32-bit int in decimal; the longest, "-2147483648", is 11 characters
  // plus the NUL.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return *this = buffer;
}

C_String& C_String::operator=(const char& value) {
  // A value of 0 gives the empty text "", so the string is assigned zero characters.
  const char buffer[2] = {value, 0};
  return *this = buffer;
}

C_String& C_String::operator+=(const C_String& other) {
  // Appends other's full length_, embedded NULs included, unlike the char* overload, which stops
  // at strlen.
  Append(other.GetString(), other.length_);
  return *this;
}

C_String& C_String::operator+=(const char* text) {
  if (text != nullptr) Append(text, static_cast<int>(std::strlen(text)));
  return *this;
}

C_String& C_String::operator+=(const int& value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return *this += buffer;
}

C_String& C_String::operator+=(const char& value) {
  const char buffer[2] = {value, 0};
  return *this += buffer;
}

// Goes through the char* overload, so other is cut at its first NUL; += with a C_String appends
// the whole length instead.
C_String& C_String::operator<<(const C_String& other) { return *this += other.GetString(); }

C_String C_String::operator+(const char* text) const {
  // A null text returns an unchanged copy of this string.
  if (text == nullptr) return *this;
  // Both sides count up to their first NUL, as a "%s%s" join would.
  const int left = detail::text_end(GetString(), length_);
  const int right = static_cast<int>(std::strlen(text));
  // The builder is sized for exactly both parts. For example, "ab\0c" (length 4) + "xy" gives left
  // 2 and right 2, so the result is "abxy" with length 4.
  detail::ResultBuilder<char> result(left + right);
  result.append(GetString(), left);
  result.append(text, right);
  return result.take();
}

C_String C_String::operator+(const C_String& other) const {
  return *this + other.GetString();
}

C_String C_String::operator+(const int& value) const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return *this + buffer;
}

C_String C_String::operator+(const char& value) const {
  const char buffer[2] = {value, 0};
  return *this + buffer;
}

void C_String::Clear() {
  // Only the terminator and length change. Any heap block and capacity_ stay, so later appends can
  // reuse the allocation.
  Data()[0] = 0;
  length_ = 0;
}

bool C_String::SetBytes(const void* source, int offset, int size, int length) {
  // size is the number of bytes copied from source+offset; length is the text length recorded. A
  // negative offset or length, a size of zero or less, a null source, or length > size returns
  // false with the string unchanged.
  if (offset < 0 || length < 0 || size <= 0 || source == nullptr || length > size) return false;
  // The heap is used when the string already has a heap block or when size+1 reaches kInlineUnits.
  // A new block is made only when the current one holds fewer than size+1 bytes. If the nothrow
  // allocation fails, false is returned before anything is freed. The old contents are not kept,
  // since the copy overwrites them.
  if (heap_ != nullptr || size + 1 >= detail::kInlineUnits) {
    if (heap_ == nullptr || capacity_ < size + 1) {
      char* fresh = new (std::nothrow) char[static_cast<std::size_t>(size) + 1];
      if (fresh == nullptr) return false;
      delete[] heap_;
      heap_ = fresh;
      capacity_ = size + 1;
    }
  }
  char* target = Data();
  std::memcpy(target, static_cast<const char*>(source) + offset, static_cast<std::size_t>(size));
  // Keep the text terminated at its length, and the buffer at its end.
  target[size] = 0;
  // For example, with size 6 and length 4, bytes 0..5 are copied, then bytes 6 and 4 are set to 0
  // and length_ becomes 4. The bytes past the text stay in the buffer.
  target[length] = 0;
  length_ = length;
  return true;
}

int C_String::_reserve(int capacity) { return detail::reserve(StringAccess::storage(*this), capacity); }

int C_String::_appendchar(char c) { return detail::append_unit(StringAccess::storage(*this), c); }

char C_String::CharAt(int index) const {
  // An out-of-range index returns char -1, which is the same value a stored 0xFF byte reads back
  // as.
  if (index < 0 || index >= length_) return static_cast<char>(-1);
  return GetString()[index];
}

bool C_String::operator==(const C_String& other) const {
  // Lengths are compared first, then every unit, so embedded NULs take part in equality.
  return length_ == other.length_ && detail::equal_units(GetString(), other.GetString(), length_);
}

bool C_String::operator==(const char* text) const {
  // A null text never matches. Since strlen stops at the first NUL, a string holding an embedded
  // NUL never equals a char* text.
  if (text == nullptr) return false;
  return std::strlen(text) == static_cast<std::size_t>(length_) &&
         detail::equal_units(GetString(), text, length_);
}

// All four relational operators share detail::order over both full lengths and only test the sign
// of its result.
bool C_String::operator<(const C_String& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) < 0;
}
bool C_String::operator<=(const C_String& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) <= 0;
}
bool C_String::operator>(const C_String& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) > 0;
}
bool C_String::operator>=(const C_String& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) >= 0;
}

int C_String::CompareTo(const C_String& other) const {
  // With an empty operand the result is a length, not ±1. "abc" against "" gives 3, "" against
  // "ab" gives -2, and two empty strings give 0.
  if (other.length_ == 0) return length_;
  if (length_ == 0) return -other.length_;
  const int n = length_ < other.length_ ? length_ : other.length_;
  const char* a = GetString();
  const char* b = other.GetString();
  for (int i = 0; i < n; ++i) {
    // Bytes compare as signed values here, unlike the relational operators.
    const int x = static_cast<signed char>(a[i]);
    const int y = static_cast<signed char>(b[i]);
    // For example, 'a' (97) against 'c' (99) returns -2, and a byte 0x80 reads as -128, so it
    // orders before every ASCII byte.
    if (x != y) return x - y;
  }
  // When one string is a prefix of the other, only the sign is returned. "ab" against "abc" gives
  // -1.
  return length_ == other.length_ ? 0 : (length_ > other.length_ ? 1 : -1);
}

C_WString C_String::ToByteWString() const {
  // The bytes are read in pairs, and an odd trailing byte is dropped. A length of 5 gives 2 units,
  // and a length of 0 or 1 gives an empty wide string.
  const int units = length_ / 2;
  if (units == 0) return C_WString();
  detail::ResultBuilder<char16_t> result(units);
  const auto* bytes = reinterpret_cast<const unsigned char*>(GetString());
  for (int i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + 2 * i, sizeof unit);  // memory order, as stored
    result.push(unit);
  }
  return result.take();
}

int C_String::ToCharArray(char* buffer) const {
  if (buffer == nullptr) return 0;
  // length_+1 bytes are written, terminator included. No size is passed, so the buffer must
  // already hold that many.
  std::memcpy(buffer, GetString(), static_cast<std::size_t>(length_) + 1);
  return length_ + 1;
}

int C_String::ToCharArrayEx(char* buffer, unsigned int size) const {
  const unsigned int needed = static_cast<unsigned int>(length_) + 1;
  // The needed size, length_+1, is returned even when nothing is copied. Calling with a null
  // buffer therefore reports the size: "abc" gives 4.
  if (buffer != nullptr && size > 0 && needed <= size) std::memcpy(buffer, GetString(), needed);
  return static_cast<int>(needed);
}

C_String C_String::Stringf(const char* format, ...) {
  if (format == nullptr) return C_String();
  // Formatting starts in a 1024-byte stack buffer. When nokra_safe_vsnprintf_a reports that it
  // allocated a larger block, the result adopts that block; otherwise the text is copied out of
  // the stack buffer.
  char buffer[1024] = {};
  int allocated = 0;
  int length = 0;
  va_list args;
  va_start(args, format);
  char* text = common::nokra_safe_vsnprintf_a(buffer, sizeof buffer, format, args, &allocated, &length);
  va_end(args);
  // When the formatter returns null, the result is an empty string.
  if (text == nullptr) return C_String();
  if (allocated) return StringAccess::adopt(text, length);
  return StringAccess::make(text, length);
}

namespace {

// vsnprintf into the caller's buffer; the text is cut to fit and always terminated.
C_String format_into(char* buffer, unsigned int size, const char* format, va_list args)
    NOKRA_PRINTF(3, 0);
C_String format_into(char* buffer, unsigned int size, const char* format, va_list args) {
  // A null format or buffer, or a zero size, returns an empty string without writing to the
  // buffer.
  if (format == nullptr || buffer == nullptr || size == 0) return C_String();
  std::vsnprintf(buffer, size, format, args);
  // The caller's buffer keeps the formatted text as well. The returned string is built from it by
  // the const char* constructor.
  return C_String(buffer);
}

}  // namespace

// The format is not checked here; format_into rejects a null format after va_start.
C_String C_String::StringfEx(char* buffer, unsigned int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  C_String result = format_into(buffer, size, format, args);
  va_end(args);
  return result;
}

C_String C_String::StringfEx(C_Memory* buffer, const char* format, ...) {
  if (buffer == nullptr) return C_String();
  va_list args;
  va_start(args, format);
  // The C_Memory size in bytes is used as the character count, since each char is one byte.
  C_String result = format_into(static_cast<char*>(buffer->GetMemory()),
                                static_cast<unsigned int>(buffer->GetSize()), format, args);
  va_end(args);
  return result;
}

}  // namespace nokra
