// The one choice point: which level's forms the converters and scans use.
#include <atomic>
#include <cassert>
#include <cstring>

#include "platform/cp932_table.h"
#include "platform/kernels/kernels.h"
#include "platform/kernels/scalar/forms.h"

namespace nokra::platform {

#if NOKRA_KERNELS_X86
namespace sse2 {
// Chooses the one table of kernel forms the process converts with. kernels() reads the atomic
// `active` pointer; while it is null, pick() walks the levels from widest to narrowest, takes the
// first table kernels_at gives (kernels_at answers null for a level supported() rules out), and
// installs it by compare-exchange, so two first callers agree on one table. ScopedKernelLevel
// swaps `active` for a test and puts the earlier table back. cp932_encode_entries builds its flat
// array once, in a function-local static.
const Kernels* table();
}
namespace ssse3 {
const Kernels* table();
}
namespace avx2 {
const Kernels* table();
}
namespace avx512 {
const Kernels* table();
}
#endif

namespace {

// Null until the first use picks; a test may swap it.
std::atomic<const Kernels*> active{nullptr};

bool supported(KernelLevel level) {
#if NOKRA_KERNELS_X86
  // Static initializers may convert before the runtime has filled in the
  // processor's features.
  __builtin_cpu_init();
  // On x86 builds SSE2 counts as always present; the AVX2 level also demands BMI2, and AVX-512
  // demands every feature of AVX2 as well.
  switch (level) {
    case KernelLevel::kScalar:
    case KernelLevel::kSse2:
      return true;
    case KernelLevel::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case KernelLevel::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    case KernelLevel::kAvx512:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
             __builtin_cpu_supports("avx512vbmi2");
  }
  return false;
#else
  return level == KernelLevel::kScalar;
#endif
}

const Kernels* pick() {
  const Kernels* best = nullptr;
  // Counts down from kAvx512 (4) and stops at the first level with a table.
  for (int level = kKernelLevelCount - 1; best == nullptr; --level) {
    best = kernels_at(static_cast<KernelLevel>(level));
  }
  const Kernels* expected = nullptr;
  // A test's choice, made meanwhile, stays.
  return active.compare_exchange_strong(expected, best, std::memory_order_acq_rel) ? best
                                                                                   : expected;
}

}  // namespace

const char* kernel_level_name(KernelLevel level) {
  static constexpr const char* kNames[kKernelLevelCount] = {"scalar", "sse2", "ssse3", "avx2",
                                                            "avx512"};
  // The enum value indexes the array directly, so the names follow the enum order: kAvx2 (3) gives
  // "avx2".
  return kNames[static_cast<int>(level)];
}

const Kernels* kernels_at(KernelLevel level) {
  if (!supported(level)) return nullptr;
  switch (level) {
    case KernelLevel::kScalar:
      return scalar::table();
#if NOKRA_KERNELS_X86
    case KernelLevel::kSse2:
      return sse2::table();
    case KernelLevel::kSsse3:
      return ssse3::table();
    case KernelLevel::kAvx2:
      return avx2::table();
    case KernelLevel::kAvx512:
      return avx512::table();
#endif
    default:
      return nullptr;
  }
}

const Kernels& kernels() {
  const Kernels* forms = active.load(std::memory_order_acquire);
  return forms != nullptr ? *forms : *pick();
}

const std::uint16_t* cp932_encode_entries() {
  static const struct Flat {
    Flat() {
      for (unsigned u = 0; u < 0x10000; ++u) {
        // Unit u reads two bytes from the block of its high byte at offset 2 * low byte: u =
        // 0x3042 reads block 0x30 at byte 0x84. The final entry keeps its zero initializer.
        std::memcpy(&entries[u], detail::kCp932EncodeBlockOf[u >> 8] + 2 * (u & 0xFF), 2);
      }
    }
    std::uint16_t entries[0x10000 + 1] = {};
  } flat;
  return flat.entries;
}

// Calling kernels() first forces a pick, so previous_ is a real table, never null.
detail::ScopedKernelLevel::ScopedKernelLevel(KernelLevel level) : previous_(&kernels()) {
  const Kernels* forms = kernels_at(level);
  assert(forms != nullptr);
  active.store(forms, std::memory_order_release);
}

detail::ScopedKernelLevel::~ScopedKernelLevel() {
  active.store(previous_, std::memory_order_release);
}

}  // namespace nokra::platform
