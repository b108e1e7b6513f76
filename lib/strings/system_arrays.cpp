// The array forms of System's Shift_JIS <-> UTF-16 conversions, on which every
// conversion between the two string classes rests.
#include <nokra/encoding/system.h>

#include <new>

#include "platform/codepage.h"

namespace nokra::common {

char16_t* System::sjis_to_utf16(const char* text, const int& length, int* produced) {
  if (text == nullptr || length <= 0) return nullptr;
  auto* units = new char16_t[static_cast<std::size_t>(length) + 1];
  const int count =
      platform::multi_byte_to_wide_char(platform::kCodePageAnsi, text, length, units, length + 1);
  if (count == 0) {
    delete[] units;
    return nullptr;
  }
  units[count] = 0;
  if (produced != nullptr) *produced = count;
  return units;
}

char* System::utf16_to_sjis(const char16_t* text, const int& count, int* produced) {
  if (text == nullptr || count <= 0) return nullptr;
  const int capacity = 2 * count + 1;
  auto* bytes = new char[static_cast<std::size_t>(capacity)];
  const int n = platform::wide_char_to_multi_byte(platform::kCodePageAnsi, text, count, bytes,
                                                  capacity, nullptr);
  if (n == 0) {
    delete[] bytes;
    return nullptr;
  }
  bytes[n] = 0;
  if (produced != nullptr) *produced = n;
  return bytes;
}

}  // namespace nokra::common
