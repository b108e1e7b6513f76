// Fuzz target: System::utf8_to_utf16 and _utf8_to_utf16 on any bytes.
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codepage_reference.h"
#include "fuzz_support.h"

using nokra::C_String;
using nokra::C_WString;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;
using nokra::fuzz::UpToNul;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  const std::size_t n = UpToNul(text);
  const C_WString wide = System::utf8_to_utf16(text);
  Check(wide.Length() <= static_cast<int>(n));
  // Up to the first NUL both forms agree.
  Check(System::_utf8_to_utf16(text.GetString(), static_cast<int>(n)) == wide);
  // Both agree with the buffer conversion.
  using namespace nokra::fuzz;
  Check(UnitsOf(wide) == ReferenceDecode(nokra::platform::kCodePageUtf8, text.GetString(), n));
  // The same bytes read as UTF-16 units, to UTF-8 and to Shift_JIS.
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, 2 * units.size());
  const std::u16string until_nul = units.substr(0, units.find(u'\0'));
  const C_String utf8 = System::_utf16_to_utf8(units.data(), static_cast<int>(units.size()));
  Check(BytesOf(utf8) == ReferenceEncode(nokra::platform::kCodePageUtf8, until_nul));
  const C_WString wide_text(until_nul.c_str());
  Check(BytesOf(System::utf16_to_sjis(wide_text)) ==
        ReferenceEncode(nokra::platform::kCodePage932, until_nul));
  Check(BytesOf(wide_text.ToString()) == ReferenceEncode(nokra::platform::kCodePage932, until_nul));
  return 0;
}
