// Storage and search logic shared by C_String (char) and C_WString (char16_t):
// both keep the same four fields, so one template serves both.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

namespace nokra::detail {

inline constexpr int kInlineUnits = 32;
// Spare room left by assignment and appending beyond the terminator.
inline constexpr int kSpareUnits = 255;

// A view of one string's fields, so the algorithms can update them.
template <class T>
struct Storage {
  T* inline_text;
  T*& heap;
  int& length;
  int& capacity;

  T* data() const { return heap != nullptr ? heap : inline_text; }
};

template <class T>
inline void copy_units(T* dest, const T* source, int count) {
  if (count > 0) std::memmove(dest, source, static_cast<std::size_t>(count) * sizeof(T));
}

template <class T>
inline int measure(const T* text) {
  if constexpr (std::is_same_v<T, char>) {
    return static_cast<int>(std::strlen(text));
  } else {
    const T* p = text;
    while (*p != 0) ++p;
    return static_cast<int>(p - text);
  }
}

// Index of the first NUL unit below `length`, or `length`.
template <class T>
inline int text_end(const T* text, int length) {
  if (length <= 0) return 0;
  if constexpr (std::is_same_v<T, char>) {
    const void* nul = std::memchr(text, 0, static_cast<std::size_t>(length));
    return nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
  } else {
    for (int i = 0; i < length; ++i)
      if (text[i] == 0) return i;
    return length;
  }
}

// Replaces the text by n units. `source` may point into the string itself.
template <class T>
void assign(Storage<T> s, const T* source, int n) {
  if (s.heap == nullptr && n < kInlineUnits) {
    copy_units(s.inline_text, source, n);
    s.inline_text[n] = 0;
  } else {
    if (s.capacity < n + 1) {
      T* fresh = new T[static_cast<std::size_t>(n) + kSpareUnits + 1];
      copy_units(fresh, source, n);
      delete[] s.heap;
      s.heap = fresh;
      s.capacity = n + kSpareUnits + 1;
    } else {
      copy_units(s.heap, source, n);
    }
    s.heap[n] = 0;
  }
  s.length = n;
}

// Appends n units. `source` may be the string's own text: it is read before
// the old buffer is freed.
template <class T>
void append(Storage<T> s, const T* source, int n) {
  if (n <= 0) return;
  const int total = s.length + n;
  if (s.heap == nullptr && total + 1 < kInlineUnits) {
    copy_units(s.inline_text + s.length, source, n);
    s.inline_text[total] = 0;
  } else if (s.capacity < total + 1) {
    T* fresh = new T[static_cast<std::size_t>(total) + kSpareUnits + 1];
    copy_units(fresh, s.data(), s.length);
    copy_units(fresh + s.length, source, n);
    fresh[total] = 0;
    delete[] s.heap;
    s.heap = fresh;
    s.capacity = total + kSpareUnits + 1;
  } else {
    copy_units(s.heap + s.length, source, n);
    s.heap[total] = 0;
  }
  s.length = total;
}

// Appends one unit; the new length, or -1 when out of memory.
template <class T>
int append_unit(Storage<T> s, T c) {
  if (s.heap == nullptr && s.length + 1 < kInlineUnits) {
    s.inline_text[s.length] = c;
    s.inline_text[s.length + 1] = 0;
  } else {
    if (s.capacity < s.length + 2) {
      const int capacity = s.length + kSpareUnits + 2;
      T* fresh = new (std::nothrow) T[static_cast<std::size_t>(capacity)];
      if (fresh == nullptr) return -1;
      copy_units(fresh, s.data(), s.length);
      delete[] s.heap;
      s.heap = fresh;
      s.capacity = capacity;
    }
    s.heap[s.length] = c;
    s.heap[s.length + 1] = 0;
  }
  return ++s.length;
}

// 1 grown to n units, 0 nothing to do, -1 out of memory.
template <class T>
int reserve(Storage<T> s, int n) {
  if (n <= kInlineUnits || s.capacity >= n) return 0;
  T* fresh = new (std::nothrow) T[static_cast<std::size_t>(n)];
  if (fresh == nullptr) return -1;
  copy_units(fresh, s.data(), s.length);
  fresh[s.length] = 0;
  delete[] s.heap;
  s.heap = fresh;
  s.capacity = n;
  return 1;
}

// Takes a buffer from new[] holding n units and a terminator.
template <class T>
void adopt(Storage<T> s, T* buffer, int n) {
  delete[] s.heap;
  s.heap = buffer;
  s.capacity = n + 1;
  s.length = n;
}

// Copies n units: inline when they fit with the terminator, else into a heap
// buffer of exactly n + 1 units.
template <class T>
void copy_exact(Storage<T> s, const T* buffer, int n) {
  if (s.heap == nullptr && n + 1 < kInlineUnits) {
    copy_units(s.inline_text, buffer, n);
    s.inline_text[n] = 0;
  } else {
    if (s.capacity < n + 1) {
      T* fresh = new T[static_cast<std::size_t>(n) + 1];
      delete[] s.heap;
      s.heap = fresh;
      s.capacity = n + 1;
    }
    copy_units(s.heap, buffer, n);
    s.heap[n] = 0;
  }
  s.length = n;
}

// Unsigned unit order; a prefix is the lesser.
template <class T>
int order(const T* a, int la, const T* b, int lb) {
  using U = std::make_unsigned_t<T>;
  const int n = la < lb ? la : lb;
  for (int i = 0; i < n; ++i) {
    const U x = static_cast<U>(a[i]), y = static_cast<U>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

template <class T>
bool equal_units(const T* a, const T* b, int n) {
  return n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(T)) == 0;
}

// ---- search and extraction ----

template <class T>
int index_of_unit(const T* text, int length, int c, int start) {
  using U = std::make_unsigned_t<T>;
  if (start < 0 || start >= length || c < 0) return -1;
  for (int i = start; i < length && text[i] != 0; ++i)
    if (static_cast<U>(text[i]) == static_cast<unsigned>(c)) return i;
  return -1;
}

// First position at or after start (below the first NUL) where the n units of
// `what` stand; an empty `what` matches at start.
template <class T>
int index_of(const T* text, int length, const T* what, int n, int start) {
  if (start < 0 || start >= length) return -1;
  if (n == 0) return start;
  for (int i = start; i < length && text[i] != 0; ++i) {
    if (length - i < n) return -1;
    if (text[i] == what[0] && equal_units(text + i, what, n)) return i;
  }
  return -1;
}

// LastIndexOf's clamp: a start at or past the end means the last unit.
inline int clamp_last(int start, int length) { return start >= length ? length - 1 : start; }

template <class T>
int last_index_of_unit(const T* text, int length, int c, int start) {
  using U = std::make_unsigned_t<T>;
  start = clamp_last(start, length);
  if (c < 0) return -1;
  for (int i = start; i >= 0; --i)
    if (static_cast<U>(text[i]) == static_cast<unsigned>(c)) return i;
  return -1;
}

template <class T>
int last_index_of(const T* text, int length, const T* what, int n, int start) {
  start = clamp_last(start, length);
  if (start < 0) return -1;
  for (int i = start; i >= 0; --i)
    if (length - i >= n && equal_units(text + i, what, n)) return i;
  return -1;
}

template <class T>
bool starts_with(const T* text, int length, const T* what, int n, int position) {
  if (position < 0 || length < position + n) return false;
  return equal_units(text + position, what, n);
}

template <class T>
bool ends_with(const T* text, int length, const T* what, int n) {
  if (n > length) return false;
  return equal_units(text + length - n, what, n);
}

}  // namespace nokra::detail
