// The array forms of System's Shift_JIS <-> UTF-16 conversions, on which every
// conversion between the two string classes rests.
#include <nokra/encoding/system.h>

#include <climits>
#include <cstddef>

#include "platform/codepage.h"
#include "strings/string_core_internal.h"

namespace nokra::common {
namespace {

// A new[] array sized for the conversion plus a terminator.
template <class T>
class ArrayFill final : public platform::Destination<T> {
 public:
  ArrayFill() = default;
  ArrayFill(const ArrayFill&) = delete;
  ArrayFill& operator=(const ArrayFill&) = delete;
  ~ArrayFill() { delete[] data_; }

  T* Room(std::size_t units, std::size_t kept) override {
    if (units >= INT_MAX) return nullptr;
    T* fresh = new T[units + 1];
    detail::copy_units(fresh, data_, static_cast<int>(kept));
    delete[] data_;
    data_ = fresh;
    return fresh;
  }

  // The terminated array of `n` units, or null for none; the caller owns it.
  T* Take(std::size_t n, int* produced) {
    if (n == 0) return nullptr;
    data_[n] = 0;
    if (produced != nullptr) *produced = static_cast<int>(n);
    T* array = data_;
    data_ = nullptr;
    return array;
  }

 private:
  T* data_ = nullptr;
};

}  // namespace

char16_t* System::sjis_to_utf16(const char* text, const int& length, int* produced) {
  if (text == nullptr || length <= 0) return nullptr;
  ArrayFill<char16_t> units;
  return units.Take(platform::convert_cp932_to_utf16(text, static_cast<std::size_t>(length), units),
                    produced);
}

char* System::utf16_to_sjis(const char16_t* text, const int& count, int* produced) {
  if (text == nullptr || count <= 0) return nullptr;
  ArrayFill<char> bytes;
  return bytes.Take(
      platform::convert_utf16_to_cp932(text, static_cast<std::size_t>(count), bytes, nullptr),
      produced);
}

}  // namespace nokra::common
