// The SSE2 level.
#include "platform/kernels/x86/sse2/forms.h"

namespace nokra::platform::sse2 {

const Kernels* table() {
  static const Kernels forms = {
      KernelLevel::kSse2,
      ascii_prefix,
      ascii_prefix16,
      widen,
      narrow,
      count_bytes,
      find_nul16,
      find_line_end,
      find_line_end16,
      classify_utf8,
      classify_utf16,
      utf8_to_utf16,
      utf16_to_utf8,
      nullptr,
      nullptr,
      count_cp932,
      nullptr,
      nullptr,
      nullptr,
  };
  return &forms;
}

}  // namespace nokra::platform::sse2
