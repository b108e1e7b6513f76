// The AVX2 level: the SSSE3 forms but where a wider one is here.
#include "platform/kernels/x86/avx2/forms.h"

namespace nokra::platform {
namespace ssse3 {
const Kernels* table();
}

const Kernels* avx2::table() {
  static const Kernels forms = [] {
    Kernels k = *ssse3::table();
    k.level = KernelLevel::kAvx2;
    k.ascii_prefix = ascii_prefix;
    k.ascii_prefix16 = ascii_prefix16;
    k.widen = widen;
    k.find_nul16 = find_nul16;
    k.find_line_end = find_line_end;
    k.find_line_end16 = find_line_end16;
    k.classify_utf8 = classify_utf8;
    k.utf8_to_utf16 = utf8_to_utf16;
    k.utf16_to_utf8 = utf16_to_utf8;
    k.count_cp932 = count_cp932;
    k.cp932_to_euc = cp932_to_euc;
    k.euc_to_cp932 = euc_to_cp932;
    return k;
  }();
  return &forms;
}

}  // namespace nokra::platform
