// Fuzz target: System::sjis_to_utf8 on any bytes.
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
  const C_String utf8 = System::sjis_to_utf8(text);
  Check(utf8.Length() <= 3 * static_cast<int>(UpToNul(text)));
  // Whatever came in, what goes out is UTF-8 that converts on without loss.
  const C_WString wide = System::utf8_to_utf16(utf8);
  Check(System::utf16_to_utf8(wide) == utf8);
  // The same as through UTF-16 with the buffer conversions.
  using namespace nokra::fuzz;
  const std::u16string units =
      ReferenceDecode(nokra::platform::kCodePage932, text.GetString(), UpToNul(text));
  Check(BytesOf(utf8) == ReferenceEncode(nokra::platform::kCodePageUtf8, units));
  Check(UnitsOf(System::sjis_to_utf16(text)) == units);
  return 0;
}
