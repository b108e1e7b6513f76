// The operating-system description as a function of a version record, apart
// from where the record comes from.
#pragma once

#include <nokra/strings/c_string.h>

#include <cstdint>

namespace nokra::detail {

// Platform ids of the version record.
inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows = 1;  // the 95 family
inline constexpr std::uint32_t kPlatformNt = 2;
// Any system outside the three families above.
inline constexpr std::uint32_t kPlatformOther = 0xFFFFFFFF;

// What the description is worked out from.
struct OsVersionRecord {
  std::uint32_t platform_id = kPlatformOther;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  char16_t service_pack_first = 0;  // first unit of the service-pack text
  bool product_found = false;       // the edition lookup gave a product type
  std::uint32_t product_type = 0;   // read only when product_found
  C_WString other_name;             // text for kPlatformOther; empty: "Unknown OS"
};

// The version code for `record` (0 to 11 or 13; see nokra_GetOsVersion), with
// its text into *text when `text` is not null, cut to 127 units.
int describe_os_version(const OsVersionRecord& record, C_WString* text);

// The edition name of a product type: "PRODUCT_..." or "Unknown(n)".
C_WString product_name(std::uint32_t type);

}  // namespace nokra::detail
