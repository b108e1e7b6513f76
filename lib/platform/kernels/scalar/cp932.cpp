// The portable count of the CP932 parse.
#include "platform/kernels/scalar/cp932_steps.h"
#include "platform/kernels/scalar/forms.h"

namespace nokra::platform::scalar {

Cp932Counts count_cp932(const unsigned char* p, std::size_t n) {
  Cp932Counts counts;
  std::size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (steps::cp932_lead(b) && n - i >= 2 && steps::cp932_trail(p[i + 1])) {
      ++counts.pairs;
      i += 2;
      continue;
    }
    counts.ascii += b < 0x80;
    counts.kana += steps::half_width_kana(b);
    ++i;
  }
  return counts;
}

}  // namespace nokra::platform::scalar
