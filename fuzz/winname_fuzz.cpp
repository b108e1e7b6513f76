// Fuzz target: safe file names in every character set, byte and wide.
//
// Input: the first byte picks the character-set name (low 3 bits); the rest is
// the text (as bytes, and as UTF-16 units for the wide form). In Shift_JIS and
// UTF-8 no character a file name forbids may be left except as the trail
// byte of a whole double-byte character, and a second pass changes nothing.
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace {

using nokra::C_String;
using nokra::C_WString;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

constexpr const char* kNames[] = {"SJIS",  "CP932",  "EUC",         "JIS",
                                  "UTF-8", "UTF-16", "ISO-2022-JP", nullptr};
static_assert(std::size(kNames) == 8);

constexpr std::string_view kForbidden("\"\\/*<>:?|\t", 10);

std::string Bytes(const C_String& s) {
  return std::string(s.GetString(), static_cast<std::size_t>(s.Length()));
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Read as Shift_JIS: every lead byte starts a whole character, and no single
// byte is forbidden.
void CheckShiftJis(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (IsLead(c)) {
      Check(i + 1 < name.size() && IsTrail(static_cast<unsigned char>(name[i + 1])));
      ++i;
    } else {
      Check(c != 0 && kForbidden.find(static_cast<char>(c)) == std::string_view::npos);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  const char* charset = kNames[data[0] & 7];
  const C_String input = AsString(data + 1, size - 1);
  const C_String safe = System::to_create_winname(input, charset);
  const std::string name = Bytes(safe);

  const std::string_view set = charset != nullptr ? charset : "SJIS";
  if (set == "SJIS" || set == "CP932") {
    CheckShiftJis(name);
    Check(Bytes(System::to_create_winname(safe, charset)) == name);
  } else if (set == "UTF-8") {
    Check(name.find_first_of(kForbidden) == std::string::npos);
    Check(name.find('\0') == std::string::npos);
    Check(Bytes(System::to_create_winname(safe, charset)) == name);
  } else if (set == "UTF-16") {
    const C_WString units = safe.ToByteWString();
    for (int i = 0; i < units.Length(); ++i) {
      const char16_t u = units.GetString()[i];
      Check(u != 0 &&
            (u >= 0x80 || kForbidden.find(static_cast<char>(u)) == std::string_view::npos));
    }
  } else if (set == "ISO-2022-JP") {
    Check(name.empty());
  }

  // The wide form: same length up to the first NUL unit, nothing forbidden.
  std::u16string wide((size - 1) / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data + 1, 2 * wide.size());
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  const C_WString wide_safe = System::_to_create_winname_w(C_WString(wide.c_str()));
  Check(static_cast<std::size_t>(wide_safe.Length()) == wide.size());
  for (int i = 0; i < wide_safe.Length(); ++i) {
    const char16_t u = wide_safe.GetString()[i];
    Check(u >= 0x80 || kForbidden.find(static_cast<char>(u)) == std::string_view::npos);
  }
  return 0;
}
