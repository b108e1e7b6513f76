// Internal access to the string classes' storage for the library's own code:
// builds results without a second copy and exposes the fields to the shared
// algorithms of string_core_internal.h.
#pragma once

#include <nokra/strings/c_string.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/codepage.h"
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

  // Moves the text of `from` into `to` (whose own text is released) and leaves
  // `from` empty: a heap buffer changes hands without a copy.
  template <class S>
  static void move_into(S& to, S& from) {
    if (&to == &from) return;
    delete[] to.heap_;
    std::memcpy(to.text_, from.text_, sizeof to.text_);
    to.heap_ = from.heap_;
    to.length_ = from.length_;
    to.capacity_ = from.capacity_;
    from.heap_ = nullptr;
    from.length_ = 0;
    from.capacity_ = 0;
    from.text_[0] = 0;
  }
};

// Index of the first NUL among n units, or n.
inline std::size_t find_nul(const char* text, std::size_t n) {
  return platform::find_nul(text, n);
}
inline std::size_t find_nul(const char16_t* text, std::size_t n) {
  return platform::find_nul(text, n);
}

// The destination of a conversion into an empty string's own storage: its
// inline text when the result fits there, else one heap buffer of the size the
// conversion asks for, which is exact for common text; a buffer left with more
// than a page unused is trimmed when the text is finished.
template <class T>
class StringFill final : public platform::Destination<T> {
 public:
  explicit StringFill(typename StringOf<T>::type& result) : s_(StringAccess::storage(result)) {}
  StringFill(const StringFill&) = delete;
  StringFill& operator=(const StringFill&) = delete;

  T* Room(std::size_t units, std::size_t kept) override {
    if (units >= INT_MAX) return nullptr;
    if (s_.heap == nullptr && units < kInlineUnits) return s_.inline_text;
    T* fresh = new T[units + 1];
    copy_units(fresh, s_.data(), static_cast<int>(kept));
    delete[] s_.heap;
    s_.heap = fresh;
    s_.capacity = static_cast<int>(units + 1);
    return fresh;
  }

  // Ends the text after the first `written` units, or at the first NUL among
  // them when `cut_at_nul`.
  void Finish(std::size_t written, bool cut_at_nul) {
    const int n = static_cast<int>(cut_at_nul ? find_nul(s_.data(), written) : written);
    if (s_.heap != nullptr) {
      const auto slack = static_cast<std::size_t>(s_.capacity - n - 1);
      if (n < kInlineUnits) {
        copy_units(s_.inline_text, s_.heap, n);
        delete[] s_.heap;
        s_.heap = nullptr;
        s_.capacity = 0;
      } else if (slack * sizeof(T) > 4096 && slack > static_cast<std::size_t>(n) / 8) {
        T* exact = new T[static_cast<std::size_t>(n) + 1];
        copy_units(exact, s_.heap, n);
        delete[] s_.heap;
        s_.heap = exact;
        s_.capacity = n + 1;
      }
    }
    s_.data()[n] = 0;
    s_.length = n;
  }

 private:
  Storage<T> s_;
};

// Fills the empty string `result` with what `convert(destination)` writes (it
// returns the units written), cut at the first NUL when `cut_at_nul`.
template <class T, class Convert>
void convert_into_string(typename StringOf<T>::type& result, bool cut_at_nul, Convert&& convert) {
  StringFill<T> fill(result);
  fill.Finish(convert(static_cast<platform::Destination<T>&>(fill)), cut_at_nul);
}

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
    if (length_ + n >= capacity_)
      grow(length_ + n + 1 > 2 * capacity_ ? length_ + n + 1 : 2 * capacity_);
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
