// Byte text (C_String), UTF-16 text (C_WString), the owned scratch buffer C_Memory,
// the reference-counted array holders and the growing formatters.
#pragma once

#include <nokra/export.h>

#include <cstdarg>
#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)
#define NOKRA_PRINTF(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define NOKRA_PRINTF(format_index, first_arg)
#endif

namespace nokra {

class C_String;
class C_WString;
class C_Memory;

namespace detail {
struct StringAccess;  // the library's internal access to the string classes
}

namespace common {

// Shared count of one converted array: element width, element count and whether
// the memory is released with the last holder.
class NOKRA_EXPORT Reference {
 public:
  Reference(unsigned int width, unsigned int count, bool owns)
      : count_(1), width_(width), elements_(count), owns_(owns) {}
  virtual ~Reference() = default;
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // Frees the held memory.
  virtual void Release() = 0;

  void AddRef() { ++count_; }
  // Drops one holder; returns the holders left.
  unsigned int DropRef() { return --count_; }
  unsigned int RefCount() const { return count_; }
  unsigned int Width() const { return width_; }
  unsigned int Count() const { return elements_; }
  bool Owns() const { return owns_; }

 private:
  unsigned int count_;
  unsigned int width_;
  unsigned int elements_;
  bool owns_;
};

// Memory allocated with new[]; released with delete[].
template <class T>
class ArrayMemory : public Reference {
 public:
  ArrayMemory(T* memory, unsigned int count, bool owns)
      : Reference(sizeof(T), count, owns), memory_(memory) {}
  void Release() override {
    delete[] memory_;
    memory_ = nullptr;
  }

 private:
  T* memory_;
};

// Memory allocated with new; released with delete.
template <class T>
class NonArrayMemory : public Reference {
 public:
  NonArrayMemory(T* memory, unsigned int count, bool owns)
      : Reference(sizeof(T), count, owns), memory_(memory) {}
  void Release() override {
    delete memory_;
    memory_ = nullptr;
  }

 private:
  T* memory_;
};

// Reference-counted holder of a converted array: copies share it, and the last
// holder releases it (when it was attached as owned).
template <class T>
class Pointer {
 public:
  Pointer() = default;
  // Holds an array from new[] of `count` elements.
  explicit Pointer(T* memory, unsigned int count = 0, bool owns = true) { Attach(memory, count, owns); }
  Pointer(const Pointer& other) : memory_(other.memory_), ref_(other.ref_) {
    if (ref_ != nullptr) ref_->AddRef();
  }
  Pointer& operator=(const Pointer& other) {
    if (ref_ != other.ref_) {
      if (other.ref_ != nullptr) other.ref_->AddRef();
      Detach();
      memory_ = other.memory_;
      ref_ = other.ref_;
    }
    return *this;
  }
  virtual ~Pointer() { Detach(); }

  // Lets go of the current memory, then holds an array from new[].
  void Attach(T* memory, unsigned int count, bool owns = true) {
    Detach();
    if (memory == nullptr) return;
    ref_ = new ArrayMemory<T>(memory, count, owns);
    memory_ = memory;
  }
  // Lets go of the current memory, then holds a single object from new.
  void AttachNonArray(T* memory, unsigned int count = 1, bool owns = true) {
    Detach();
    if (memory == nullptr) return;
    ref_ = new NonArrayMemory<T>(memory, count, owns);
    memory_ = memory;
  }
  // Drops this holder's share; the last one releases the memory.
  void Detach() {
    if (ref_ != nullptr && ref_->DropRef() == 0) {
      if (ref_->Owns()) ref_->Release();
      delete ref_;
    }
    ref_ = nullptr;
    memory_ = nullptr;
  }

  T* Get() const { return memory_; }
  T& operator[](int index) const { return memory_[index]; }
  explicit operator bool() const { return memory_ != nullptr; }
  unsigned int Count() const { return ref_ != nullptr ? ref_->Count() : 0; }
  unsigned int RefCount() const { return ref_ != nullptr ? ref_->RefCount() : 0; }

 private:
  T* memory_ = nullptr;
  Reference* ref_ = nullptr;
};

// printf into `buffer` (`size` bytes); when the text does not fit, into a new
// buffer (new[]) that the caller deletes, with *allocated set to 1. *length gets
// the text's length. Returns the text, or null when an allocation failed or the
// format is bad (an unknown conversion), with *allocated 0.
NOKRA_EXPORT char* nokra_safe_vsnprintf_a(char* buffer, unsigned int size, const char* format,
                                          va_list arguments, int* allocated, int* length)
    NOKRA_PRINTF(3, 0);
// The same for UTF-16 text; sizes in units. %s takes char16_t text, %hs byte text.
NOKRA_EXPORT char16_t* nokra_safe_vsnprintf_w(char16_t* buffer, unsigned int size,
                                              const char16_t* format, va_list arguments,
                                              int* allocated, int* length);
// nokra_safe_vsnprintf_w under its second name.
NOKRA_EXPORT char16_t* nokra_safe_vsnprintf(char16_t* buffer, unsigned int size,
                                            const char16_t* format, va_list arguments,
                                            int* allocated, int* length);

}  // namespace common

// Byte text (Shift_JIS, UTF-8 or any bytes). Up to 31 bytes live inside the
// object; longer text moves to a heap buffer with room to spare. Every operation
// that returns a string leaves the object unchanged. Out-of-range indices and
// null pointers give -1, false or empty results, never a fault.
class NOKRA_EXPORT C_String {
 public:
  C_String();
  C_String(const C_String& other);
  C_String(const char* text);  // NOLINT: converting by design
  virtual ~C_String();

  C_String& operator=(const C_String& other);
  C_String& operator=(const char* text);
  C_String& operator=(const int& value);
  C_String& operator=(const char& value);
  C_String& operator+=(const C_String& other);
  C_String& operator+=(const char* text);
  C_String& operator+=(const int& value);
  C_String& operator+=(const char& value);
  // Appends the other's text up to its first NUL.
  C_String& operator<<(const C_String& other);
  C_String operator+(const C_String& other) const;
  C_String operator+(const char* text) const;
  C_String operator+(const int& value) const;
  C_String operator+(const char& value) const;

  // Empties the text; a heap buffer stays for reuse.
  void Clear();
  // Copies `size` bytes from source + offset and sets the length to `length`;
  // writes no terminator of its own. False (nothing changed) for bad arguments.
  bool SetBytes(const void* source, int offset, int size, int length);
  // Makes room for `capacity` bytes: 1 grown, 0 nothing to do, -1 no memory.
  int _reserve(int capacity);
  // Appends one byte; returns the new length, or -1 when out of memory.
  int _appendchar(char c);

  int Length() const { return length_; }
  int ByteLength() const { return length_; }
  bool Empty() const { return length_ == 0; }
  const char* GetString() const { return heap_ != nullptr ? heap_ : text_; }
  // The byte at index, or -1 (0xFF) out of range.
  char CharAt(int index) const;

  bool operator==(const C_String& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const C_String& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  // Unsigned byte order; a prefix is the lesser.
  bool operator<(const C_String& other) const;
  bool operator<=(const C_String& other) const;
  bool operator>(const C_String& other) const;
  bool operator>=(const C_String& other) const;
  bool Equals(const C_String& other) const { return *this == other; }
  // Difference of the first differing bytes taken as signed; else by length.
  int CompareTo(const C_String& other) const;

  C_String ToString() const { return *this; }
  // The bytes taken in pairs as UTF-16 units in memory order; an odd last byte is dropped.
  C_WString ToByteWString() const;
  // Copies the text and its terminator; returns length + 1, or 0 for a null buffer.
  int ToCharArray(char* buffer) const;
  // Copies only when it fits in `size`; returns length + 1 always.
  int ToCharArrayEx(char* buffer, unsigned int size) const;

  static C_String Stringf(const char* format, ...) NOKRA_PRINTF(1, 2);
  static C_String StringfEx(char* buffer, unsigned int size, const char* format, ...)
      NOKRA_PRINTF(3, 4);
  static C_String StringfEx(C_Memory* buffer, const char* format, ...) NOKRA_PRINTF(2, 3);

  // Scanning: characters are groups of `width` bytes.
  int IndexOfWhich(const C_String& set, int start, int width) const;
  int IndexOfSkip(const C_String& set, int start, int width) const;
  int IndexOfSkipQuote(const C_String& text, int start) const;
  std::int64_t EncloseInt64(int start, int* end, int flags, int* digits) const;
  int EncloseInt(int start, int* end, int flags, int* digits) const;

  // Editing.
  C_String Trim() const;
  C_String TrimChars(const char* chars, const int& width) const;
  C_String TrimFirstChars(const char* chars, const int& width) const;
  C_String TrimLastChars(const char* chars, const int& width) const;
  C_String Squeeze(const char* chars) const;
  C_String Replace(char from, char to) const;
  C_String ToUpper() const;
  C_String ToLower() const;
  bool IsSJIS_1(int index) const;
  bool IsSJIS_2(int index) const;

  // Search and extraction.
  int IndexOf(int c, int start = 0) const;
  int IndexOf(const char* text, int start = 0) const;
  int IndexOf(const C_String& text, int start = 0) const;
  int LastIndexOf(int c) const;
  int LastIndexOf(int c, int start) const;
  int LastIndexOf(const char* text) const;
  int LastIndexOf(const char* text, int start) const;
  int LastIndexOf(const C_String& text) const;
  int LastIndexOf(const C_String& text, int start) const;
  C_String SubString(int start) const;
  // `end` is inclusive.
  C_String SubString(int start, int end) const;
  bool StartsWith(const char* text, int position = 0) const;
  bool StartsWith(const C_String& text, int position = 0) const;
  bool EndsWith(const char* text) const;
  bool EndsWith(const C_String& text) const;
  // The text between `open` (searched from start) and the next `close`; *end gets
  // the index after `close`, or -1 when a delimiter is missing.
  C_String Enclose(const char* open, const char* close, int start, int* end,
                   const int& include) const;
  C_String Replace(const C_String& search, const C_String& replacement) const;
  C_String Replace(const char* search, const char* replacement) const;

 private:
  friend class C_WString;
  friend struct detail::StringAccess;
  // Takes `buffer` (length units and a terminator, from new[]) when `owns`, else copies it.
  C_String(char* buffer, const int& length, const bool& owns);
  void _InitString();
  void _SetString(char* buffer, int length);
  void _SetStringStack(const char* buffer, int length);
  void Assign(const char* text, int length);
  void Append(const char* text, int length);
  char* Data() { return heap_ != nullptr ? heap_ : text_; }

  char text_[32];
  char* heap_;
  int length_;
  int capacity_;
};

// UTF-16 text (char16_t units). Byte text operands are Shift_JIS (code page 932)
// and are converted first.
class NOKRA_EXPORT C_WString {
 public:
  C_WString();
  C_WString(const C_WString& other);
  C_WString(const char16_t* text);  // NOLINT: converting by design
  C_WString(const char* text);      // NOLINT
  C_WString(const C_String& text);  // NOLINT
  virtual ~C_WString();

  C_WString& operator=(const C_WString& other);
  C_WString& operator=(const char16_t* text);
  C_WString& operator=(const char* text);
  C_WString& operator=(const C_String& text);
  C_WString& operator=(const int& value);
  C_WString& operator=(const char& value);
  C_WString& operator=(const double& value);
  C_WString& operator+=(const C_WString& other);
  C_WString& operator+=(const char16_t* text);
  C_WString& operator+=(const char16_t& c);
  C_WString& operator+=(const char* text);
  C_WString& operator+=(const int& value);
  C_WString& operator+=(const char& value);
  C_WString& operator+=(const double& value);
  C_WString& operator<<(const C_WString& other);
  C_WString operator+(const C_WString& other) const;
  C_WString operator+(const char* text) const;
  C_WString operator+(const int& value) const;
  C_WString operator+(const char& value) const;
  C_WString operator+(const double& value) const;

  void Clear();
  int _reserve(int capacity);
  int _appendchar(char16_t c);

  int Length() const { return length_; }
  int WByteLength() const { return 2 * length_; }
  // Bytes in a double-byte encoding: units up to 0xFF count 1, others 2.
  int ByteLength() const;
  bool Empty() const { return length_ == 0; }
  const char16_t* GetString() const { return heap_ != nullptr ? heap_ : text_; }
  // The unit at index (0 to 65535), or -1 out of range.
  int CharAt(int index) const;

  bool operator==(const C_WString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const C_WString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  bool operator<(const C_WString& other) const;
  bool operator<=(const C_WString& other) const;
  bool operator>(const C_WString& other) const;
  bool operator>=(const C_WString& other) const;
  bool Equals(const C_WString& other) const { return *this == other; }
  int CompareTo(const C_WString& other) const;

  C_WString ToWString() const { return *this; }
  // Shift_JIS bytes of the text, up to the first NUL.
  C_String ToString() const;
  // The UTF-16 units as bytes in memory order (low byte first).
  C_String ToByteString() const;
  // Shift_JIS bytes and a terminator into `buffer` when they fit in `size`;
  // returns the size they need, terminator included.
  int ToCharArray(char* buffer, unsigned int size) const;

  // At most 1023 units; longer text is cut.
  static C_WString Stringf(const char16_t* format, ...);
  static C_WString StringfEx(char16_t* buffer, unsigned int count, const char16_t* format, ...);
  static C_WString StringfEx(C_Memory* buffer, const char16_t* format, ...);

  // Scanning.
  int IndexOfWhich(const C_WString& set, int start, int width) const;
  int IndexOfSkip(const C_WString& set, int start, int width) const;
  int IndexOfSkipQuote(const C_WString& text, int start) const;
  std::int64_t EncloseInt64(int start, int* end, int flags, int* digits) const;
  int EncloseInt(int start, int* end, int flags, int* digits) const;

  // Editing.
  C_WString Trim() const;
  C_WString TrimChars(const C_WString& chars, const int& width) const;
  C_WString TrimChars(const char* chars, const int& width) const;
  C_WString TrimFirstChars(const C_WString& chars, const int& width) const;
  C_WString TrimFirstChars(const char* chars, const int& width) const;
  C_WString TrimLastChars(const C_WString& chars, const int& width) const;
  C_WString TrimLastChars(const char* chars, const int& width) const;
  C_WString Squeeze(const C_WString& chars) const;
  C_WString Squeeze(const char* chars) const;
  C_WString Replace(char16_t from, char16_t to) const;
  C_WString ToUpper() const;
  C_WString ToLower() const;
  C_WString ConcatWChar(char16_t c) const;

  // Search and extraction.
  int IndexOf(int c, int start = 0) const;
  int IndexOf(const char* text, int start = 0) const;
  int IndexOf(const C_WString& text, int start = 0) const;
  int LastIndexOf(int c) const;
  int LastIndexOf(int c, int start) const;
  int LastIndexOf(const char* text) const;
  int LastIndexOf(const char* text, int start) const;
  int LastIndexOf(const C_WString& text) const;
  int LastIndexOf(const C_WString& text, int start) const;
  C_WString SubString(int start) const;
  C_WString SubString(int start, int end) const;
  bool StartsWith(const char* text, int position = 0) const;
  bool StartsWith(const C_WString& text, int position = 0) const;
  bool EndsWith(const char* text) const;
  bool EndsWith(const C_WString& text) const;
  C_WString Enclose(const char* open, const char* close, int start, int* end,
                    const int& include) const;
  C_WString Enclose(const C_WString& open, const C_WString& close, int start, int* end,
                    const int& include) const;
  C_WString Replace(const C_WString& search, const C_WString& replacement) const;
  C_WString Replace(const char* search, const char* replacement) const;

 private:
  friend class C_String;
  friend struct detail::StringAccess;
  C_WString(char16_t* buffer, const int& length, const bool& owns);
  void _InitString();
  void _SetString(char16_t* buffer, int length);
  void _SetStringStack(const char16_t* buffer, int length);
  void Assign(const char16_t* text, int length);
  void Append(const char16_t* text, int length);
  char16_t* Data() { return heap_ != nullptr ? heap_ : text_; }

  char16_t text_[32];
  char16_t* heap_;
  int length_;
  int capacity_;
};

// An owned, zero-filled byte buffer used as scratch space.
class NOKRA_EXPORT C_Memory {
 public:
  C_Memory() = default;
  explicit C_Memory(const unsigned long& size) { CreateBuffer(size); }
  virtual ~C_Memory() { DeleteBuffer(); }
  C_Memory(const C_Memory&) = delete;
  C_Memory& operator=(const C_Memory&) = delete;

  // Replaces the buffer with `size` zero bytes; 0 for size 0 (nothing changes).
  int CreateBuffer(const unsigned long& size);
  // Resizes, keeping the old bytes up to the smaller size; new bytes are zero.
  int ReCreateBuffer(const unsigned long& size);
  int DeleteBuffer();
  // Copies `count` bytes to the start; 0 when either side is null or count > size.
  int CopyBuffer(const void* source, const unsigned long& count);
  int CopyBuffer(const C_Memory& source, const unsigned long& count);
  int CopyBuffer(const C_Memory& source);
  int ZeroBuffer();
  unsigned long GetSize() const { return size_; }
  void* GetMemory() { return buffer_; }
  const void* GetMemoryEx() const { return buffer_; }
  char16_t* GetString() { return static_cast<char16_t*>(buffer_); }

 private:
  void* buffer_ = nullptr;
  unsigned long size_ = 0;
};

}  // namespace nokra
