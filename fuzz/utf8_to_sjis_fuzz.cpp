// Fuzz target: System::utf8_to_sjis on any bytes.
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "codepage_reference.h"
#include "fuzz_support.h"

using nokra::C_String;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;
using nokra::fuzz::UpToNul;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  // Seeded with -1 so the next check fails if utf8_to_sjis never sets the flag.
  int used_default = -1;
  const C_String sjis = System::utf8_to_sjis(text, &used_default);
  Check(used_default == 0 || used_default == 1);
  // Each input byte before the NUL may give at most two Shift_JIS bytes, so 5 bytes allow at most
  // 10.
  Check(sjis.Length() <= 2 * static_cast<int>(UpToNul(text)));
  // The same as through UTF-16 with the buffer conversions.
  using namespace nokra::fuzz;
  // Seeded the same way, so the flags from both paths can be compared below.
  int reference_default = -1;
  const std::string reference = ReferenceEncode(
      nokra::platform::kCodePage932,
      ReferenceDecode(nokra::platform::kCodePageUtf8, text.GetString(), UpToNul(text)),
      &reference_default);
  // The direct conversion must give exactly the bytes of the reference path: decode as UTF-8, then
  // encode in code page 932.
  Check(BytesOf(sjis) == reference);
  Check(used_default == reference_default);
  return 0;
}
