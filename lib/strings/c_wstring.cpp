// C_WString: storage, assignment, appending, comparison, conversion to and from
// Shift_JIS byte text, and formatting.
#include <nokra/encoding/system.h>
#include <nokra/strings/c_string.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/wide_format.h"
#include "strings/string_access_internal.h"

namespace nokra {

using detail::StringAccess;
using platform::kCodePageAnsi;

namespace {

// Shift_JIS bytes converted into the string `result`, which must be empty.
void convert_into(C_WString& result, const char* text, std::size_t n) {
  detail::convert_into_string<char16_t>(result, false, [&](platform::Destination<char16_t>& out) {
    return platform::convert_cp932_to_utf16(text, n, out);
  });
}

// Converts n Shift_JIS bytes and hands the units to `use(units, count)`. Text
// that converts to an inline string (up to 64 bytes, at most 64 units) converts
// on the stack: CP932 never yields more units than bytes.
constexpr int kStackBytes = 2 * detail::kInlineUnits;

template <class Use>
void with_converted(const char* text, int n, Use use) {
  if (n <= 0) {
    use(static_cast<const char16_t*>(u""), 0);
    return;
  }
  if (n <= kStackBytes) {
    char16_t units[kStackBytes];
    // The output capacity is n units. For example, 10 bytes mixing ASCII and two-byte characters
    // give between 5 and 10 units.
    const int count = platform::multi_byte_to_wide_char(kCodePageAnsi, text, n, units, n);
    // The units live on this stack frame only, so use must copy out whatever it keeps.
    use(static_cast<const char16_t*>(units), count);
    return;
  }
  C_WString units;
  convert_into(units, text, static_cast<std::size_t>(n));
  use(units.GetString(), units.Length());
}

}  // namespace

C_WString::C_WString() { _InitString(); }

C_WString::C_WString(const C_WString& other) : C_WString() { *this = other; }

C_WString::C_WString(const char16_t* text) : C_WString() { *this = text; }

C_WString::C_WString(const char* text) : C_WString() { *this = text; }

// Goes through operator=(const C_String&), so the C_String is converted from Shift_JIS up to its
// first NUL.
C_WString::C_WString(const C_String& text) : C_WString() { *this = text; }

// Same ownership rules as the C_String constructor: owns selects detail::adopt, otherwise the
// units are copied and the caller keeps the buffer.
C_WString::C_WString(char16_t* buffer, const int& length, const bool& owns) : C_WString() {
  if (buffer == nullptr) return;
  if (owns) {
    _SetString(buffer, length);
  } else {
    _SetStringStack(buffer, length);
  }
}

C_WString::~C_WString() {
  delete[] heap_;
  heap_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void C_WString::_InitString() {
  std::memset(text_, 0, sizeof text_);
  heap_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void C_WString::_SetString(char16_t* buffer, int length) {
  detail::adopt(StringAccess::storage(*this), buffer, length);
}

void C_WString::_SetStringStack(const char16_t* buffer, int length) {
  detail::copy_exact(StringAccess::storage(*this), buffer, length);
}

void C_WString::Assign(const char16_t* text, int length) {
  detail::assign(StringAccess::storage(*this), text, length);
}

void C_WString::Append(const char16_t* text, int length) {
  detail::append(StringAccess::storage(*this), text, length);
}

C_WString& C_WString::operator=(const C_WString& other) {
  // The copy covers other's whole length_, embedded NUL units included.
  if (this != &other) Assign(other.GetString(), other.length_);
  return *this;
}

C_WString& C_WString::operator=(const char16_t* text) {
  // A null pointer leaves the current text in place.
  if (text != nullptr) Assign(text, detail::measure(text));
  return *this;
}

C_WString& C_WString::operator=(const char* text) {
  if (text == nullptr) return *this;
  const std::size_t n = std::strlen(text);
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  const auto self = reinterpret_cast<std::uintptr_t>(this);
  // The direct path needs an empty string with no heap block, and a text that lies wholly before
  // or after this object. Text held in this object's own inline buffer fails the address test and
  // takes the path below.
  if (heap_ == nullptr && length_ == 0 && (at + n < self || at >= self + sizeof *this)) {
    convert_into(*this, text, n);  // an empty string (as in construction) takes the text directly
    return *this;
  }
  // Converted into a string of its own first: the text may be this string's.
  C_WString converted;
  convert_into(converted, text, n);
  // converted's contents become this string's through StringAccess::move_into.
  StringAccess::move_into(*this, converted);
  return *this;
}

C_WString& C_WString::operator=(const C_String& text) { return *this = text.GetString(); }

C_WString& C_WString::operator=(const int& value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return *this = buffer;
}

C_WString& C_WString::operator=(const char& value) {
  const char buffer[2] = {value, 0};
  return *this = buffer;
}

C_WString& C_WString::operator=(const double& value) {
  // "%f" of the largest double is about 317 characters, so 512 bytes hold any value.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return *this = buffer;
}

C_WString& C_WString::operator+=(const C_WString& other) {
  Append(other.GetString(), other.length_);
  return *this;
}

C_WString& C_WString::operator+=(const char16_t* text) {
  if (text != nullptr) Append(text, detail::measure(text));
  return *this;
}

C_WString& C_WString::operator+=(const char16_t& c) {
  // A zero unit is ignored, so no NUL is ever counted in the length by this operator.
  if (c != 0) Append(&c, 1);
  return *this;
}

C_WString& C_WString::operator+=(const char* text) {
  if (text == nullptr) return *this;
  with_converted(text, static_cast<int>(std::strlen(text)),
                 [this](const char16_t* units, int count) { Append(units, count); });
  return *this;
}

C_WString& C_WString::operator+=(const int& value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return *this += buffer;
}

C_WString& C_WString::operator+=(const char& value) {
  const char buffer[2] = {value, 0};
  return *this += buffer;
}

C_WString& C_WString::operator+=(const double& value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return *this += buffer;
}

// Unlike C_String::operator<<, this appends other whole, embedded NULs included.
C_WString& C_WString::operator<<(const C_WString& other) { return *this += other; }

C_WString C_WString::operator+(const C_WString& other) const {
  const int total = length_ + other.length_;
  // Two empty operands give a new empty string without using the builder.
  if (total == 0) return C_WString();
  // Both texts whole, embedded NULs included.
  detail::ResultBuilder<char16_t> result(total);
  result.append(GetString(), length_);
  result.append(other.GetString(), other.length_);
  return result.take();
}

C_WString C_WString::operator+(const char* text) const {
  if (text == nullptr) return *this;
  return *this + C_WString(text);
}

C_WString C_WString::operator+(const int& value) const {
  // The number is formatted with snprintf, converted, and appended to a copy, leaving this string
  // unchanged.
  C_WString result(*this);
  return result += value;
}

C_WString C_WString::operator+(const char& value) const {
  C_WString result(*this);
  return result += value;
}

C_WString C_WString::operator+(const double& value) const {
  C_WString result(*this);
  return result += value;
}

void C_WString::Clear() {
  // Like C_String::Clear, this keeps any heap block and capacity_.
  Data()[0] = 0;
  length_ = 0;
}

int C_WString::_reserve(int capacity) {
  return detail::reserve(StringAccess::storage(*this), capacity);
}

int C_WString::_appendchar(char16_t c) {
  return detail::append_unit(StringAccess::storage(*this), c);
}

int C_WString::ByteLength() const {
  int bytes = 0;
  const char16_t* text = GetString();
  for (int i = 0; i < length_; ++i) bytes += text[i] <= 0xFF ? 1 : 2;
  return bytes;
}

int C_WString::CharAt(int index) const {
  // The return type is int, so -1 cannot collide with any char16_t value, which runs 0..65535.
  if (index < 0 || index >= length_) return -1;
  return GetString()[index];
}

bool C_WString::operator==(const C_WString& other) const {
  return length_ == other.length_ && detail::equal_units(GetString(), other.GetString(), length_);
}

bool C_WString::operator==(const char* text) const {
  if (text == nullptr) return false;
  bool equal = false;
  // The text is converted from Shift_JIS first; the result is equal only when the unit count and
  // every unit match.
  with_converted(text, static_cast<int>(std::strlen(text)), [&](const char16_t* units, int count) {
    equal = count == length_ && detail::equal_units(GetString(), units, count);
  });
  return equal;
}

bool C_WString::operator<(const C_WString& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) < 0;
}
bool C_WString::operator<=(const C_WString& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) <= 0;
}
bool C_WString::operator>(const C_WString& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) > 0;
}
bool C_WString::operator>=(const C_WString& other) const {
  return detail::order(GetString(), length_, other.GetString(), other.length_) >= 0;
}

int C_WString::CompareTo(const C_WString& other) const {
  if (other.length_ == 0) return length_;
  if (length_ == 0) return -other.length_;
  const int n = length_ < other.length_ ? length_ : other.length_;
  const char16_t* a = GetString();
  const char16_t* b = other.GetString();
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return length_ == other.length_ ? 0 : (length_ > other.length_ ? 1 : -1);
}

C_String C_WString::ToString() const {
  // The text up to its first NUL, straight into the result: inline when it fits.
  C_String result;
  const char16_t* text = GetString();
  // find_nul gives the count of units before the first NUL, which is all that gets converted.
  const std::size_t n = detail::find_nul(text, static_cast<std::size_t>(length_));
  detail::convert_into_string<char>(result, false, [&](platform::Destination<char>& out) {
    return platform::convert_utf16_to_cp932(text, n, out, nullptr);
  });
  return result;
}

C_String C_WString::ToByteString() const {
  C_String result;
  // Reads length_+1 units, the text and its terminating zero unit, but records 2*length_ bytes.
  // For example, 3 units copy 8 bytes and give length 6.
  if (length_ > 0) result.SetBytes(GetString(), 0, 2 * length_ + 2, 2 * length_);
  return result;
}

int C_WString::ToCharArray(char* buffer, unsigned int size) const {
  // The whole text converts, NUL units included.
  C_String bytes;
  detail::convert_into_string<char>(bytes, false, [&](platform::Destination<char>& out) {
    return platform::convert_utf16_to_cp932(GetString(), static_cast<std::size_t>(length_), out,
                                            nullptr);
  });
  const int n = bytes.Length();
  // Bytes are copied only when n < size, which leaves room for the terminator. The return value is
  // n+1 either way, so a null buffer reports the size needed: 5 bytes need size 6.
  if (buffer != nullptr && static_cast<unsigned int>(n) < size) {
    if (n > 0) std::memcpy(buffer, bytes.GetString(), static_cast<std::size_t>(n));
    buffer[n] = 0;
  }
  return n + 1;
}

namespace {

C_WString format_wide(char16_t* buffer, unsigned int count, const char16_t* format, va_list args) {
  // A null format or buffer, or a zero count, returns an empty string without writing.
  if (format == nullptr || buffer == nullptr || count == 0) return C_WString();
  platform::vsnprintf_u16(buffer, count, format, args);
  return C_WString(buffer);
}

}  // namespace

C_WString C_WString::Stringf(const char16_t* format, ...) {
  // Output goes into a fixed 1024-unit stack buffer, and the result copies it.
  char16_t buffer[1024] = {};
  va_list args;
  va_start(args, format);
  C_WString result = format_wide(buffer, 1024, format, args);
  va_end(args);
  return result;
}

C_WString C_WString::StringfEx(char16_t* buffer, unsigned int count, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  C_WString result = format_wide(buffer, count, format, args);
  va_end(args);
  return result;
}

C_WString C_WString::StringfEx(C_Memory* buffer, const char16_t* format, ...) {
  if (buffer == nullptr) return C_WString();
  va_list args;
  va_start(args, format);
  C_WString result = format_wide(buffer->GetString(),
                                 static_cast<unsigned int>(buffer->GetSize() / 2), format, args);
  va_end(args);
  return result;
}

}  // namespace nokra
