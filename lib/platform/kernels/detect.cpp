// Which level's forms the encoding detector uses: the level kernels() picked
// (or a test chose), so the detector has no choice point of its own.
#include "platform/kernels/detect_forms.h"
#include "platform/kernels/kernels.h"

namespace nokra::platform {

const DetectKernels* detect_scans_at(KernelLevel level) {
  if (kernels_at(level) == nullptr) return nullptr;
  switch (level) {
#if NOKRA_KERNELS_X86
    case KernelLevel::kSse2:
    case KernelLevel::kSsse3:
      return sse2::detect_table();
    case KernelLevel::kAvx2:
      return avx2::detect_table();
    case KernelLevel::kAvx512:
      return avx512::detect_table();
#endif
    default:
      return scalar::detect_table();
  }
}

const DetectKernels& detect_scans() { return *detect_scans_at(kernels().level); }

}  // namespace nokra::platform
