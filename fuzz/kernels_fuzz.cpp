// Fuzz target: every level of conversion kernels this machine runs gives the
// portable level's result, byte for byte, for the input read as UTF-8, as
// CP932, as EUC-JP and as UTF-16 units, through every converter (the
// used-default flag included), and the same scan results. The CP932 to UTF-8
// kernel, on its own into exactly the room of the whole text's UTF-8, writes
// the start of it and takes what the UTF-16 kernel takes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "encoding/jis_internal.h"
#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/kernels/kernels.h"
#include "support/exact_room.h"

namespace {

using nokra::fuzz::Check;
using namespace nokra::platform;

template <class T>
using Buffer = nokra::test::ExactRoom<T>;

// Every conversion of the input and its scans, joined into one string.
std::string Everything(const char* bytes, std::size_t size, const char16_t* units,
                       std::size_t count) {
  std::string all;
  const auto add16 = [&all](const std::u16string& text) {
    all.append(reinterpret_cast<const char*>(text.data()), 2 * text.size());
    all += '|';
  };
  Buffer<char16_t> a, b;
  Buffer<char> c, d, e, f;
  add16(a.Text(convert_utf8_to_utf16(bytes, size, a)));
  add16(b.Text(convert_cp932_to_utf16(bytes, size, b)));
  bool defaulted = false;
  all += c.Text(convert_utf16_to_cp932(units, count, c, &defaulted)) + char('0' + defaulted);
  all += d.Text(convert_utf16_to_utf8(units, count, d)) + '|';
  all += e.Text(convert_utf8_to_cp932(bytes, size, e, &defaulted)) + char('0' + defaulted);
  all += f.Text(convert_cp932_to_utf8(bytes, size, f)) + '|';
  // Shift_JIS <-> EUC-JP, straight into room of exactly their bound.
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  const auto euc = std::make_unique<unsigned char[]>(2 * size + 1);
  nokra::detail::Walk walk;
  all.append(reinterpret_cast<const char*>(euc.get()),
             nokra::detail::sjis_to_euc_bytes(in, size, euc.get(), walk));
  all += '|';
  const auto sjis = std::make_unique<unsigned char[]>(size + 1);
  all.append(reinterpret_cast<const char*>(sjis.get()),
             nokra::detail::euc_to_sjis_bytes(in, size, sjis.get()));
  all += '|';
  const Kernels& k = kernels();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const ByteCounts counts = k.count_bytes(p, size, 0x1B, true);
  const Utf8Classes classes = k.classify_utf8(p, size);
  const Utf16Classes classes16 = k.classify_utf16(units, count);
  const Cp932Counts cp932 = k.count_cp932(p, size);
  for (const std::size_t v :
       {k.ascii_prefix(p, size, 0x80, 0x80), k.ascii_prefix(p, size, '\r', 0x1B),
        k.find_line_end(p, size), k.find_line_end16(p, size / 2), k.ascii_prefix16(units, count),
        k.find_nul16(units, count), counts.bytes, counts.lf, counts.lf_after_cr,
        classes.continuation, classes.lead, classes.lead4, classes16.below_80, classes16.below_800,
        classes16.surrogates, classes16.half_width_kana, cp932.pairs, cp932.ascii, cp932.kana}) {
    all += std::to_string(v) + ',';
  }
  return all;
}

// The CP932 to UTF-8 kernel of the level in use against the whole text's
// UTF-8 (`whole`), written into exactly that room.
void CheckCp932ToUtf8(const char* bytes, std::size_t size, const std::string& whole) {
  const Kernels& k = kernels();
  if (k.cp932_to_utf8 == nullptr) return;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  const auto room = std::make_unique<unsigned char[]>(whole.size() + whole.empty());
  const KernelRun r = k.cp932_to_utf8(in, size, room.get());
  Check(r.in <= size && r.out <= whole.size() && std::memcmp(room.get(), whole.data(), r.out) == 0);
  if (k.cp932_to_utf16 != nullptr) {
    const auto units = std::make_unique<char16_t[]>(size + 1);
    Check(k.cp932_to_utf16(in, size, units.get()).in == r.in);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= (1u << 20)) return 0;
  // Heap blocks of exactly the input's size, so that a read past it is seen.
  const auto bytes = std::make_unique<char[]>(size + (size == 0));
  if (size > 0) std::memcpy(bytes.get(), data, size);
  const std::size_t count = size / 2;
  const auto units = std::make_unique<char16_t[]>(count + (count == 0));
  if (count > 0) std::memcpy(units.get(), data, 2 * count);
  std::string expected;
  std::string utf8;
  {
    detail::ScopedKernelLevel scalar(KernelLevel::kScalar);
    expected = Everything(bytes.get(), size, units.get(), count);
    Buffer<char> room;
    utf8 = room.Text(convert_cp932_to_utf8(bytes.get(), size, room));
  }
  for (int level = 1; level < kKernelLevelCount; ++level) {
    if (kernels_at(static_cast<KernelLevel>(level)) == nullptr) continue;
    detail::ScopedKernelLevel forced(static_cast<KernelLevel>(level));
    Check(Everything(bytes.get(), size, units.get(), count) == expected);
    CheckCp932ToUtf8(bytes.get(), size, utf8);
  }
  return 0;
}
