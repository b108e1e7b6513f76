// The AVX-512 level: the AVX2 forms but where a wider one is here.
#include "platform/kernels/x86/avx512/forms.h"

namespace nokra::platform {
namespace avx2 {
// Declared here so the table below can start from the AVX2 one.
const Kernels* table();
}

const Kernels* avx512::table() {
  // Built once, on the first call, as a copy of the AVX2 table, so any entry not set below keeps
  // its AVX2 form.
  static const Kernels forms = [] {
    Kernels k = *avx2::table();
    // Marks the copy as the AVX-512 level.
    k.level = KernelLevel::kAvx512;
    k.ascii_prefix = ascii_prefix;
    k.widen = widen;
    k.narrow = narrow;
    k.count_bytes = count_bytes;
    k.find_line_end = find_line_end;
    k.classify_utf8 = classify_utf8;
    k.classify_utf16 = classify_utf16;
    k.utf8_to_utf16 = utf8_to_utf16;
    k.utf16_to_utf8 = utf16_to_utf8;
    k.utf16_to_cp932 = utf16_to_cp932;
    k.count_cp932 = count_cp932;
    k.cp932_to_utf16 = cp932_to_utf16;
    k.cp932_to_utf8 = cp932_to_utf8;
    k.cp932_to_euc = cp932_to_euc;
    k.euc_to_cp932 = euc_to_cp932;
    k.utf8_to_cp932 = utf8_to_cp932;
    return k;
  }();
  return &forms;
}

}  // namespace nokra::platform
