// The SSSE3 level: the SSE2 forms but for UTF-16 to UTF-8.
#include "platform/kernels/x86/ssse3/forms.h"

namespace nokra::platform {
namespace sse2 {
const Kernels* table();
}

const Kernels* ssse3::table() {
  static const Kernels forms = [] {
    Kernels k = *sse2::table();
    k.level = KernelLevel::kSsse3;
    k.utf16_to_utf8 = utf16_to_utf8;
    return k;
  }();
  return &forms;
}

}  // namespace nokra::platform
