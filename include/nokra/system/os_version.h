// nokra_GetOsVersion: a short text naming the operating system, and a number
// for its version family.
#pragma once

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

namespace nokra::common {

// Codes of nokra_GetOsVersion and the texts that go with them:
//   0 "Windows 3.1"            1 "Windows 95"           2 "Windows 95 OSR2"
//   3 "Windows 98", "Windows 98 Later"                  4 "Windows 98 Second Edition"
//   5 "Windows Me"             6 "Windows NT 40", "Windows NT 100", ... (major and
//                                minor version written together)
//   7 "Windows 2000"           8 "Windows XP"           9 "Windows Server 2003"
//  10 "Windows Vista"         11 "Windows 7", "Windows 7 Later"
//  13 any other system: here the system's name and release as the kernel
//     reports them ("Linux 6.1.0-18-amd64"), or "Unknown OS" when it can't tell;
//     also "Windows 5.0" and the like for unknown members of the 95 family.
// Versions 10 and 11 are followed by the edition when it is known, for example
// "Windows 7 PRODUCT_ULTIMATE" or "Windows 7 Unknown(28)". Code 12 never occurs.
//
// Returns the code; when `text` is not null it receives the description, at
// most 127 UTF-16 units. On this platform the result is always 13.
//
// Example:
//   C_WString name;
//   if (nokra::common::nokra_GetOsVersion(&name) == 13) { /* not a Windows */ }
NOKRA_EXPORT int nokra_GetOsVersion(C_WString* text);

}  // namespace nokra::common
