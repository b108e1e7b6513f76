// File names as UTF-8 path bytes.
#include "platform/path.h"

#include <algorithm>
#include <cstddef>

#include "platform/codepage.h"

namespace nokra::platform {

bool to_utf8_path(const C_WString& name, std::string& path) {
  const char16_t* units = name.GetString();
  const int length = name.Length();
  if (length <= 0 || std::find(units, units + length, u'\0') != units + length) return false;
  const int need = wide_char_to_multi_byte(kCodePageUtf8, units, length, nullptr, 0, nullptr);
  if (need <= 0) return false;
  path.assign(static_cast<std::size_t>(need), '\0');
  return wide_char_to_multi_byte(kCodePageUtf8, units, length, path.data(), need, nullptr) ==
         need;
}

}  // namespace nokra::platform
