// NOKRA_EXPORT marks what the library offers its users: every public class and
// every free function declared under include/nokra/. The library is compiled with
// hidden visibility, so anything without the mark (the platform layer, the detail
// helpers) stays inside the shared library and out of its ABI. Static builds keep
// the mark too, so a program that links the whole library in and exports its
// symbols (the encoding setter) exports exactly this API.
//
// Class templates and inline functions need no mark: users compile them. See
// docs/abi.md for adding a public function and for the ABI baseline.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define NOKRA_EXPORT __attribute__((visibility("default")))
#else
#define NOKRA_EXPORT
#endif
