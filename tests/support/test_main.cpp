// The main of every test binary. NOKRA_TEST_KERNELS=<level> (scalar, sse2,
// ssse3, avx2, avx512) runs the whole binary on that level's conversion
// kernels; a level this machine cannot run makes the binary exit with 77,
// which ctest counts as skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/kernels/kernels.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  using nokra::platform::KernelLevel;
  std::optional<nokra::platform::detail::ScopedKernelLevel> forced;
  if (const char* name = std::getenv("NOKRA_TEST_KERNELS"); name != nullptr && *name != '\0') {
    std::optional<KernelLevel> level;
    for (int i = 0; i < nokra::platform::kKernelLevelCount; ++i) {
      const auto candidate = static_cast<KernelLevel>(i);
      if (std::strcmp(name, nokra::platform::kernel_level_name(candidate)) == 0) level = candidate;
    }
    if (!level) {
      std::fprintf(stderr, "NOKRA_TEST_KERNELS: unknown level %s\n", name);
      return 2;
    }
    if (nokra::platform::kernels_at(*level) == nullptr) {
      std::printf("kernel level %s is not available here: skipped\n", name);
      return 77;
    }
    forced.emplace(*level);
    std::printf("conversion kernels: %s\n", name);
  }
  return RUN_ALL_TESTS();
}
