// C_Memory: an owned, zero-filled byte buffer.
#include <nokra/strings/c_string.h>

#include <cstring>

namespace nokra {

int C_Memory::CreateBuffer(const unsigned long& size) {
  // Size 0 is refused and the current buffer is kept.
  if (size == 0) return 0;
  void* fresh = ::operator new(size);
  std::memset(fresh, 0, size);
  // The old buffer is released only after the new one is allocated, so a throwing allocation
  // leaves it in place.
  DeleteBuffer();
  buffer_ = fresh;
  size_ = size;
  return 1;
}

int C_Memory::ReCreateBuffer(const unsigned long& size) {
  if (size == 0) return 0;
  if (buffer_ == nullptr) return CreateBuffer(size);
  void* fresh = ::operator new(size);
  std::memset(fresh, 0, size);
  // The smaller size is kept: going from 8 to 12 bytes copies 8 and leaves 4 zero, while going
  // from 12 to 8 keeps the first 8.
  std::memcpy(fresh, buffer_, size < size_ ? size : size_);
  ::operator delete(buffer_);
  buffer_ = fresh;
  size_ = size;
  return 1;
}

int C_Memory::DeleteBuffer() {
  if (buffer_ == nullptr) return 0;
  ::operator delete(buffer_);
  buffer_ = nullptr;
  size_ = 0;
  return 1;
}

int C_Memory::CopyBuffer(const void* source, const unsigned long& count) {
  if (source == nullptr || buffer_ == nullptr || count > size_) return 0;
  // memmove allows the source to overlap the buffer.
  if (count > 0) std::memmove(buffer_, source, count);
  return 1;
}

int C_Memory::CopyBuffer(const C_Memory& source, const unsigned long& count) {
  return CopyBuffer(source.buffer_, count);
}

int C_Memory::CopyBuffer(const C_Memory& source) { return CopyBuffer(source.buffer_, source.size_); }

int C_Memory::ZeroBuffer() {
  if (buffer_ == nullptr) return 0;
  std::memset(buffer_, 0, size_);
  return 1;
}

}  // namespace nokra
