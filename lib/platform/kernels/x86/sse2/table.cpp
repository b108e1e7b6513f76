// The SSE2 level.
#include "platform/kernels/x86/sse2/forms.h"

namespace nokra::platform::sse2 {

// The table is a function-local static built once on first call and shared by every caller. Its
// designated initializers have to follow the member order of Kernels.
const Kernels* table() {
  // A null slot: the converters take those characters themselves.
  static const Kernels forms = {
      .level = KernelLevel::kSse2,
      .ascii_prefix = ascii_prefix,
      .ascii_prefix16 = ascii_prefix16,
      .widen = widen,
      .narrow = narrow,
      .count_bytes = count_bytes,
      .find_nul16 = find_nul16,
      .find_line_end = find_line_end,
      .find_line_end16 = find_line_end16,
      .classify_utf8 = classify_utf8,
      .classify_utf16 = classify_utf16,
      .utf8_to_utf16 = utf8_to_utf16,
      .utf16_to_utf8 = utf16_to_utf8,
      .utf16_to_cp932 = nullptr,
      .utf8_to_cp932 = nullptr,
      .count_cp932 = count_cp932,
      .cp932_to_utf16 = nullptr,
      .cp932_to_utf8 = nullptr,
      .cp932_to_euc = nullptr,
      .euc_to_cp932 = nullptr,
  };
  return &forms;
}

}  // namespace nokra::platform::sse2
