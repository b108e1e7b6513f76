// The portable level: scans only; the converters' own loops convert.
#include "platform/kernels/scalar/forms.h"

namespace nokra::platform::scalar {

const Kernels* table() {
  static const Kernels forms = {
      KernelLevel::kScalar,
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
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      count_cp932,
      nullptr,
      nullptr,
      nullptr,
  };
  return &forms;
}

}  // namespace nokra::platform::scalar
