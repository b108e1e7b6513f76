// The portable count of the CP932 parse, and the pair units the kernels read.
#include "platform/kernels/scalar/cp932_steps.h"
#include "platform/kernels/scalar/forms.h"

namespace nokra::platform {

const char16_t* steps::cp932_pair_units() {
  static const struct Units {
    Units() {
      int k = 0;
      for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!cp932_lead(lead)) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
          if (!cp932_trail(trail)) continue;
          const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                         static_cast<unsigned char>(trail)};
          const char16_t unit = cp932_pair(pair);
          units[k++] = unit != 0 ? unit : u'\x30FB';
        }
      }
    }
    // Four slots more, so that a row may be read 192 units at a time.
    char16_t units[detail::kCp932LeadCount * detail::kCp932TrailCount + 4] = {};
  } table;
  return table.units;
}

namespace scalar {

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
    counts.nuls += b == 0;
    ++i;
  }
  return counts;
}

}  // namespace scalar
}  // namespace nokra::platform
