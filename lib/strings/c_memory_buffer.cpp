// The growable buffers: text buffers that stay zero-terminated, and raw bytes.
#include <nokra/strings/c_memory_buffer.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace nokra {
namespace {

// C_StringMemory and C_WStringMemory differ only in their element type, Char:
// their work is done here, on the buffer's storage and length, and each of
// their members makes one call.

template <class Char>
using Units = std::basic_string_view<Char>;

// What a source gives: a zero-terminated text (nothing for null), a counted
// piece of one (nothing for a null text, an offset below 0 or a count below 1),
// or a string's whole text, NULs included.
template <class Char>
Units<Char> units_of(const Char* text) {
  return text == nullptr ? Units<Char>() : Units<Char>(text);
}

template <class Char>
Units<Char> units_of(const Char* text, int offset, int count) {
  if (text == nullptr || offset < 0 || count < 1) return {};
  return Units<Char>(text + offset, static_cast<std::size_t>(count));
}

std::string_view units_of(const C_String& text) {
  return {text.GetString(), static_cast<std::size_t>(text.Length())};
}

std::u16string_view units_of(const C_WString& text) {
  return {text.GetString(), static_cast<std::size_t>(text.Length())};
}

template <class Char>
Char* data_of(C_Memory& memory) {
  return static_cast<Char*>(memory.GetMemory());
}

template <class Char>
unsigned long capacity_of(const C_Memory& memory) {
  return memory.GetSize() / sizeof(Char);
}

// Makes room for `count` more elements and a terminator; growing takes half
// again what is needed, so a run of appends reallocates only now and then.
template <class Char>
void grow_for(C_Memory& memory, unsigned long length, unsigned long count) {
  const unsigned long need = length + count + 1;
  if (capacity_of<Char>(memory) < need) memory.ReCreateBuffer((need + need / 2) * sizeof(Char));
}

// Add and Insert: the storage afterwards; nothing to add changes nothing.
template <class Char>
Char* append(C_Memory& memory, unsigned long& length, Units<Char> text) {
  if (text.empty()) return data_of<Char>(memory);
  const unsigned long count = text.size();
  grow_for<Char>(memory, length, count);
  Char* data = data_of<Char>(memory);
  std::memcpy(data + length, text.data(), count * sizeof(Char));
  length += count;
  data[length] = 0;
  return data;
}

template <class Char>
Char* prepend(C_Memory& memory, unsigned long& length, Units<Char> text) {
  if (text.empty()) return data_of<Char>(memory);
  const unsigned long count = text.size();
  grow_for<Char>(memory, length, count);
  Char* data = data_of<Char>(memory);
  // The whole current text moves, NUL elements included, so the length stays
  // true to the content.
  std::memmove(data + count, data, length * sizeof(Char));
  std::memcpy(data, text.data(), count * sizeof(Char));
  length += count;
  data[length] = 0;
  return data;
}

// Zeroes the whole storage (what there is of it), length 0.
int clear_text(C_Memory& memory, unsigned long& length) {
  memory.ZeroBuffer();
  length = 0;
  return 1;
}

// Replaces the content by the text and a terminator; no text clears it. Storage
// that is too small is replaced by exactly what is needed; no extra room is kept.
template <class Char>
void assign_text(C_Memory& memory, unsigned long& length, Units<Char> text) {
  if (text.empty()) {
    clear_text(memory, length);
    return;
  }
  const unsigned long count = text.size();
  if (capacity_of<Char>(memory) < count + 1) memory.CreateBuffer((count + 1) * sizeof(Char));
  Char* data = data_of<Char>(memory);
  std::memcpy(data, text.data(), count * sizeof(Char));
  // Everything past the text is zero, as in freshly made storage.
  std::memset(data + count, 0, memory.GetSize() - count * sizeof(Char));
  length = count;
}

template <class Char>
void assign_buffer(C_Memory& memory, unsigned long& length, const C_Memory& source,
                   unsigned long count) {
  if (capacity_of<Char>(memory) < count + 1) {
    memory.CreateBuffer((count + 1) * sizeof(Char));
  } else {
    memory.ZeroBuffer();
  }
  if (source.GetMemoryEx() != nullptr && count > 0)
    std::memcpy(memory.GetMemory(), source.GetMemoryEx(), count * sizeof(Char));
  length = count;
}

template <class Char>
int recreate_text(C_Memory& memory, unsigned long& length, unsigned long size) {
  // A size without room for one element and a terminator would leave no text.
  if (size == 0 || size < sizeof(Char)) return 0;
  if (size >= memory.GetSize()) return memory.ReCreateBuffer(size) != 0 ? 1 : 0;
  const unsigned long room = size / sizeof(Char) - 1;
  if (length > room) length = room;
  memory.ReCreateBuffer(size);
  data_of<Char>(memory)[length] = 0;
  return 1;
}

// Create and Delete of all three buffers.
int create_storage(C_Memory& memory, unsigned long& length, unsigned long size) {
  length = 0;
  return memory.CreateBuffer(size) != 0 ? 1 : 0;
}

int delete_storage(C_Memory& memory, unsigned long& length) {
  length = 0;
  const bool had = memory.GetMemory() != nullptr;
  memory.DeleteBuffer();
  return had ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- C_StringMemory

C_StringMemory::C_StringMemory() : length_(0) {}
C_StringMemory::C_StringMemory(const unsigned long& size) : memory_(size), length_(0) {}
C_StringMemory::C_StringMemory(const C_StringMemory& other) : I_Memory(other), length_(0) {
  *this = other;
}
C_StringMemory::~C_StringMemory() = default;

int C_StringMemory::Create(const unsigned long& size) {
  return create_storage(memory_, length_, size);
}
int C_StringMemory::ReCreate(const unsigned long& size) {
  return recreate_text<char>(memory_, length_, size);
}
int C_StringMemory::Clear() { return clear_text(memory_, length_); }
int C_StringMemory::Delete() { return delete_storage(memory_, length_); }

void* C_StringMemory::GetPointer() { return memory_.GetMemory(); }
char* C_StringMemory::Get() { return data_of<char>(memory_); }
unsigned long C_StringMemory::Length() const { return length_; }
unsigned long C_StringMemory::Capacity() const { return memory_.GetSize(); }

char* C_StringMemory::Add(const char* text) { return append(memory_, length_, units_of(text)); }
char* C_StringMemory::Add(const char* text, const int& offset, const int& count) {
  return append(memory_, length_, units_of(text, offset, count));
}
char* C_StringMemory::Add(const C_String& text) { return append(memory_, length_, units_of(text)); }
char* C_StringMemory::Insert(const char* text) { return prepend(memory_, length_, units_of(text)); }
char* C_StringMemory::Insert(const char* text, const int& offset, const int& count) {
  return prepend(memory_, length_, units_of(text, offset, count));
}
char* C_StringMemory::Insert(const C_String& text) {
  return prepend(memory_, length_, units_of(text));
}

C_StringMemory& C_StringMemory::operator=(const C_StringMemory& other) {
  if (this != &other) assign_buffer<char>(memory_, length_, other.memory_, other.length_);
  return *this;
}
C_StringMemory& C_StringMemory::operator=(const char* text) {
  assign_text(memory_, length_, units_of(text));
  return *this;
}
C_StringMemory& C_StringMemory::operator=(const C_String& text) {
  assign_text(memory_, length_, units_of(text));
  return *this;
}
C_StringMemory& C_StringMemory::operator+=(const C_String& text) { return *this << text; }
C_StringMemory& C_StringMemory::operator+=(const char* text) { return *this << text; }
C_StringMemory& C_StringMemory::operator<<(const C_String& text) {
  Add(text);
  return *this;
}
C_StringMemory& C_StringMemory::operator<<(const char* text) {
  Add(text);
  return *this;
}

// ---------------------------------------------------------------- C_WStringMemory

C_WStringMemory::C_WStringMemory() : length_(0) {}
C_WStringMemory::C_WStringMemory(const unsigned long& size) : memory_(size), length_(0) {}
C_WStringMemory::C_WStringMemory(const C_WStringMemory& other) : I_Memory(other), length_(0) {
  *this = other;
}
C_WStringMemory::~C_WStringMemory() = default;

int C_WStringMemory::Create(const unsigned long& size) {
  return create_storage(memory_, length_, size);
}
int C_WStringMemory::ReCreate(const unsigned long& size) {
  return recreate_text<char16_t>(memory_, length_, size);
}
int C_WStringMemory::Clear() { return clear_text(memory_, length_); }
int C_WStringMemory::Delete() { return delete_storage(memory_, length_); }

void* C_WStringMemory::GetPointer() { return memory_.GetMemory(); }
char16_t* C_WStringMemory::Get() { return data_of<char16_t>(memory_); }
unsigned long C_WStringMemory::Length() const { return length_; }
unsigned long C_WStringMemory::Capacity() const { return memory_.GetSize(); }

char16_t* C_WStringMemory::Add(const char16_t* text) {
  return append(memory_, length_, units_of(text));
}
char16_t* C_WStringMemory::Add(const char16_t* text, const int& offset, const int& count) {
  return append(memory_, length_, units_of(text, offset, count));
}
char16_t* C_WStringMemory::Add(const C_WString& text) {
  return append(memory_, length_, units_of(text));
}
char16_t* C_WStringMemory::Insert(const char16_t* text) {
  return prepend(memory_, length_, units_of(text));
}
char16_t* C_WStringMemory::Insert(const char16_t* text, const int& offset, const int& count) {
  return prepend(memory_, length_, units_of(text, offset, count));
}
char16_t* C_WStringMemory::Insert(const C_WString& text) {
  return prepend(memory_, length_, units_of(text));
}

C_WStringMemory& C_WStringMemory::operator=(const C_WStringMemory& other) {
  if (this != &other) assign_buffer<char16_t>(memory_, length_, other.memory_, other.length_);
  return *this;
}
C_WStringMemory& C_WStringMemory::operator=(const char16_t* text) {
  assign_text(memory_, length_, units_of(text));
  return *this;
}
C_WStringMemory& C_WStringMemory::operator=(const C_WString& text) {
  assign_text(memory_, length_, units_of(text));
  return *this;
}
C_WStringMemory& C_WStringMemory::operator+=(const C_WString& text) { return *this << text; }
C_WStringMemory& C_WStringMemory::operator+=(const char16_t* text) { return *this << text; }
C_WStringMemory& C_WStringMemory::operator<<(const C_WString& text) {
  Add(text);
  return *this;
}
C_WStringMemory& C_WStringMemory::operator<<(const char16_t* text) {
  Add(text);
  return *this;
}

// ---------------------------------------------------------------- C_BinaryMemory

C_BinaryMemory::C_BinaryMemory() : length_(0) {}

C_BinaryMemory::C_BinaryMemory(const unsigned long& size) : memory_(size), length_(0) {}

C_BinaryMemory::C_BinaryMemory(const C_BinaryMemory& other) : I_Memory(other), length_(0) {
  *this = other;
}

C_BinaryMemory::~C_BinaryMemory() = default;

int C_BinaryMemory::Create(const unsigned long& size) {
  return create_storage(memory_, length_, size);
}

int C_BinaryMemory::ReCreate(const unsigned long& size) {
  if (size < length_) length_ = size;
  return memory_.ReCreateBuffer(size) != 0 ? 1 : 0;
}

int C_BinaryMemory::Clear() {
  length_ = 0;
  return memory_.ZeroBuffer() != 0 ? 1 : 0;
}

int C_BinaryMemory::Delete() { return delete_storage(memory_, length_); }

void* C_BinaryMemory::GetPointer() { return memory_.GetMemory(); }
unsigned char* C_BinaryMemory::Get() { return data_of<unsigned char>(memory_); }
unsigned long C_BinaryMemory::Length() const { return length_; }
unsigned long C_BinaryMemory::Capacity() const { return memory_.GetSize(); }

unsigned char* C_BinaryMemory::Add(const void* data, const int& count) {
  if (data == nullptr || count < 1) return Get();
  const unsigned long n = static_cast<unsigned long>(count);
  // Exactly what is needed: callers that add many pieces size the buffer first.
  if (memory_.GetSize() - length_ < n) memory_.ReCreateBuffer(memory_.GetSize() + n);
  unsigned char* bytes = Get();
  std::memcpy(bytes + length_, data, n);
  length_ += n;
  return bytes;
}

unsigned char* C_BinaryMemory::Add(const unsigned char* data, const int& offset,
                                   const int& count) {
  if (data == nullptr || offset < 0) return Get();
  return Add(data + offset, count);
}

C_BinaryMemory& C_BinaryMemory::operator=(const C_BinaryMemory& other) {
  if (this == &other) return *this;
  if (other.length_ == 0) {
    Clear();
    return *this;
  }
  memory_.CreateBuffer(other.length_);
  std::memcpy(memory_.GetMemory(), other.memory_.GetMemoryEx(), other.length_);
  length_ = other.length_;
  return *this;
}

bool C_BinaryMemory::operator==(const C_BinaryMemory& other) const {
  if (this == &other) return true;
  if (length_ != other.length_) return false;
  return length_ == 0 ||
         std::memcmp(memory_.GetMemoryEx(), other.memory_.GetMemoryEx(), length_) == 0;
}

char* C_BinaryMemory::GetStringA() {
  if (length_ == memory_.GetSize() && ReCreate(memory_.GetSize() + 1) == 0) return nullptr;
  char* text = static_cast<char*>(memory_.GetMemory());
  // Bytes past the length are normally zero already; not after ReCreate(0).
  text[length_] = 0;
  return text;
}

char16_t* C_BinaryMemory::GetStringW() {
  // The content padded to whole units, then one zero unit. Reading the text
  // must never run past the storage, also for an odd length or none.
  const unsigned long need = length_ + (length_ & 1u) + 2;
  if (memory_.GetSize() < need && ReCreate(need) == 0) return nullptr;
  unsigned char* bytes = Get();
  std::memset(bytes + length_, 0, need - length_);
  return reinterpret_cast<char16_t*>(bytes);
}

char16_t* C_BinaryMemory::GetString() { return GetStringW(); }

}  // namespace nokra
