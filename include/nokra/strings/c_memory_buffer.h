// Growable buffers: byte text (C_StringMemory), UTF-16 text (C_WStringMemory)
// and raw bytes (C_BinaryMemory), behind the interface I_Memory.
#pragma once

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

namespace nokra {

// A block of memory and the number of elements in use.
class NOKRA_EXPORT I_Memory {
 public:
  I_Memory() = default;
  I_Memory(const I_Memory&) {}
  I_Memory& operator=(const I_Memory&) { return *this; }
  virtual ~I_Memory() = default;

  // The start of the storage; null when there is none.
  virtual void* GetPointer() = 0;
  // Elements in use.
  virtual unsigned long Length() const = 0;
};

// Sizes (the sizing constructor, Create, ReCreate, Capacity) count bytes in all
// three buffers; lengths and the counts given to Add and Insert count elements:
// bytes, or UTF-16 units for C_WStringMemory. Copies never share storage.
//
// The text buffers keep their text zero-terminated. Add and Insert grow the
// storage to half again what is needed, so a run of them reallocates rarely;
// assignment sizes it exactly. Add and Insert return the storage after the
// operation (null when there never was any); a null source or a count below 1
// changes nothing. Sources must not point into the buffer itself.
class NOKRA_EXPORT C_StringMemory : public I_Memory {
 public:
  C_StringMemory();
  // Length 0 and `size` zero bytes of storage (none for 0).
  explicit C_StringMemory(const unsigned long& size);
  C_StringMemory(const C_StringMemory& other);
  ~C_StringMemory() override;

  // Length 0 and fresh storage of `size` zero bytes: 1. For 0: result 0, the
  // length is 0 and the old storage stays as it was.
  int Create(const unsigned long& size);
  // Resizes to `size` bytes keeping the text; a size that can't hold the text
  // and its terminator cuts the text to size - 1 bytes. 0 for size 0 (nothing
  // changes), else 1.
  int ReCreate(const unsigned long& size);
  // Zeroes the whole storage, length 0. 1.
  int Clear();
  // Frees the storage, length 0. 1 when there was storage, else 0.
  int Delete();

  void* GetPointer() override;
  char* Get();
  unsigned long Length() const override;
  unsigned long Capacity() const;

  // Appends the zero-terminated text.
  char* Add(const char* text);
  // Appends `count` bytes from text + offset.
  char* Add(const char* text, const int& offset, const int& count);
  // Appends the string's whole text (NUL bytes included).
  char* Add(const C_String& text);
  // The same, put in front of the current text.
  char* Insert(const char* text);
  char* Insert(const char* text, const int& offset, const int& count);
  char* Insert(const C_String& text);

  C_StringMemory& operator=(const C_StringMemory& other);
  // Replaces the text; a null or empty text clears the buffer.
  C_StringMemory& operator=(const char* text);
  C_StringMemory& operator=(const C_String& text);
  C_StringMemory& operator+=(const C_String& text);
  C_StringMemory& operator+=(const char* text);
  C_StringMemory& operator<<(const C_String& text);
  C_StringMemory& operator<<(const char* text);

 private:
  C_Memory memory_;
  unsigned long length_;
};

// C_StringMemory for UTF-16 text: lengths and counts in units, sizes in bytes.
// ReCreate to fewer than 2 bytes (no room for a terminator) gives 0 and
// changes nothing.
class NOKRA_EXPORT C_WStringMemory : public I_Memory {
 public:
  C_WStringMemory();
  explicit C_WStringMemory(const unsigned long& size);
  C_WStringMemory(const C_WStringMemory& other);
  ~C_WStringMemory() override;

  int Create(const unsigned long& size);
  int ReCreate(const unsigned long& size);
  int Clear();
  int Delete();

  void* GetPointer() override;
  char16_t* Get();
  unsigned long Length() const override;
  unsigned long Capacity() const;

  char16_t* Add(const char16_t* text);
  char16_t* Add(const char16_t* text, const int& offset, const int& count);
  char16_t* Add(const C_WString& text);
  char16_t* Insert(const char16_t* text);
  char16_t* Insert(const char16_t* text, const int& offset, const int& count);
  char16_t* Insert(const C_WString& text);

  C_WStringMemory& operator=(const C_WStringMemory& other);
  C_WStringMemory& operator=(const char16_t* text);
  C_WStringMemory& operator=(const C_WString& text);
  C_WStringMemory& operator+=(const C_WString& text);
  C_WStringMemory& operator+=(const char16_t* text);
  C_WStringMemory& operator<<(const C_WString& text);
  C_WStringMemory& operator<<(const char16_t* text);

 private:
  C_Memory memory_;
  unsigned long length_;
};

// Raw bytes with no terminator of their own. Add grows the storage to exactly
// what is needed, so callers adding many small pieces start with a size.
class NOKRA_EXPORT C_BinaryMemory : public I_Memory {
 public:
  C_BinaryMemory();
  explicit C_BinaryMemory(const unsigned long& size);
  C_BinaryMemory(const C_BinaryMemory& other);
  ~C_BinaryMemory() override;

  // As C_StringMemory::Create.
  int Create(const unsigned long& size);
  // Resizes to `size` bytes keeping the bytes that fit; the length is cut to
  // the size. For 0: length 0, the storage stays, result 0; else 1.
  int ReCreate(const unsigned long& size);
  // Zeroes the storage, length 0. 1 when there is storage, else 0.
  int Clear();
  int Delete();

  void* GetPointer() override;
  unsigned char* Get();
  unsigned long Length() const override;
  unsigned long Capacity() const;

  // Appends `count` bytes (a null source or a count below 1 changes nothing).
  unsigned char* Add(const void* data, const int& count);
  // Appends `count` bytes from data + offset.
  unsigned char* Add(const unsigned char* data, const int& offset, const int& count);

  C_BinaryMemory& operator=(const C_BinaryMemory& other);
  // Equal when the lengths and the bytes in use are equal; capacity does not matter.
  bool operator==(const C_BinaryMemory& other) const;
  bool operator!=(const C_BinaryMemory& other) const { return !(*this == other); }

  // The storage as zero-terminated byte text (ending early at a zero byte of
  // the content), growing it by one byte when it is full.
  char* GetStringA();
  // The storage as zero-terminated UTF-16 text: the content (an odd last byte
  // makes a unit with a zero high byte) and then a zero unit, growing the
  // storage when there is no room for them.
  char16_t* GetStringW();
  char16_t* GetString();

 private:
  C_Memory memory_;
  unsigned long length_;
};

}  // namespace nokra
