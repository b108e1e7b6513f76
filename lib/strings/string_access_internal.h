// Internal access to the string classes' storage for the library's own code:
// builds results without a second copy and exposes the fields to the shared
// algorithms of string_core_internal.h.
#pragma once

#include <nokra/strings/c_string.h>

#include "strings/string_core_internal.h"

namespace nokra::detail {

template <class T>
struct StringOf;
template <>
struct StringOf<char> {
  using type = C_String;
};
template <>
struct StringOf<char16_t> {
  using type = C_WString;
};

struct StringAccess {
  static Storage<char> storage(C_String& s) { return {s.text_, s.heap_, s.length_, s.capacity_}; }
  static Storage<char16_t> storage(C_WString& s) {
    return {s.text_, s.heap_, s.length_, s.capacity_};
  }

  // A string of n units copied from `units` (which need not be terminated):
  // inline when short, else one exact heap buffer.
  template <class T>
  static typename StringOf<T>::type make(const T* units, int n) {
    typename StringOf<T>::type result;
    if (n > 0) copy_exact(storage(result), units, n);
    return result;
  }

  // A string that takes over `buffer` (new[], n units and a terminator).
  template <class T>
  static typename StringOf<T>::type adopt(T* buffer, int n) {
    return typename StringOf<T>::type(buffer, n, true);
  }
};

// Result builder: collects units in a 32-unit local buffer and moves to one
// heap buffer only when the result outgrows it; the result string takes the
// heap buffer over without copying.
template <class T>
class ResultBuilder {
 public:
  ResultBuilder() = default;
  explicit ResultBuilder(int expected) {
    if (expected >= kInlineUnits) grow(expected + 1);
  }
  ResultBuilder(const ResultBuilder&) = delete;
  ResultBuilder& operator=(const ResultBuilder&) = delete;
  ~ResultBuilder() {
    if (data_ != local_) delete[] data_;
  }

  void push(T c) {
    if (length_ + 1 >= capacity_) grow(2 * capacity_);
    data_[length_++] = c;
  }
  void append(const T* units, int n) {
    if (n <= 0) return;
    if (length_ + n >= capacity_) grow(length_ + n + 1 > 2 * capacity_ ? length_ + n + 1 : 2 * capacity_);
    copy_units(data_ + length_, units, n);
    length_ += n;
  }
  int length() const { return length_; }

  typename StringOf<T>::type take() {
    if (data_ == local_) return StringAccess::make(local_, length_);
    data_[length_] = 0;
    T* buffer = data_;
    data_ = local_;
    capacity_ = kInlineUnits;
    const int n = length_;
    length_ = 0;
    return StringAccess::adopt(buffer, n);
  }

 private:
  void grow(int capacity) {
    T* fresh = new T[static_cast<std::size_t>(capacity)];
    copy_units(fresh, data_, length_);
    if (data_ != local_) delete[] data_;
    data_ = fresh;
    capacity_ = capacity;
  }

  T local_[kInlineUnits];
  T* data_ = local_;
  int length_ = 0;
  int capacity_ = kInlineUnits;
};

}  // namespace nokra::detail
