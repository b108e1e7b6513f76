// Fuzz target: System::sjis_to_euc on any bytes.
#include <nokra/encoding/system.h>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using nokra::C_String;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;
using nokra::fuzz::UpToNul;
using nokra::fuzz::RoundTrips;

// The bound and the round trip below both use n from UpToNul, not the raw fuzzer size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const C_String text = AsString(data, size);
  const std::size_t n = UpToNul(text);
  const C_String euc = System::sjis_to_euc(text);
  // Each input byte may become at most two EUC bytes, so a 3-byte input allows up to 6 output
  // bytes.
  Check(euc.Length() <= 2 * static_cast<int>(n));
  // Only text that RoundTrips accepts must convert back exactly: same length n and the same bytes.
  if (RoundTrips(text.GetString(), n)) {
    const C_String back = System::euc_to_sjis(euc);
    Check(back.Length() == static_cast<int>(n) && std::memcmp(back.GetString(), text.GetString(), n) == 0);
  }
  return 0;
}
