// The detector's byte counting: every instruction-set form gives what the
// portable form gives, at every length, offset and position of a breaking byte.
#include "encoding/detector_kernels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace nokra::detail {
namespace {

class DetectKernels : public testing::TestWithParam<DetectLevel> {};

std::string Counts(const tag_ByteCounts& c) {
  return std::to_string(c.lf) + " " + std::to_string(c.cr) + " " + std::to_string(c.crlf) + " " +
         std::to_string(c.controls) + " " + std::to_string(c.nuls);
}

TEST_P(DetectKernels, AgreeWithThePortableForm) {
  const tag_DetectKernels* k = detect_kernels_at(GetParam());
  if (k == nullptr) GTEST_SKIP() << "not built or not supported here";
  const tag_DetectKernels& scalar = *detect_kernels_at(DetectLevel::kScalar);
  // Plain text with CR LF pairs, one of them across every 16- and 32-byte edge.
  std::string base;
  for (int i = 0; base.size() < 3 * 64 + 1 + 64; ++i) base += i % 7 == 0 ? "ab\r\n" : "text ";
  // Bytes that end a plain or ASCII prefix, or count as control or NUL.
  const unsigned char breakers[] = {0x00, 0x01, 0x08, 0x0E, 0x1A, 0x1B, 0x1F, 0x7F, 0x80, 0xFF};
  int failures = 0;
  for (std::size_t len = 0; len <= 3 * 64 + 1 && failures < 5; ++len) {
    // Every offset within a vector for short lengths, a few beyond.
    std::vector<std::size_t> offsets = {0, 1, 15, 31, 63};
    if (len <= 33) {
      offsets.clear();
      for (std::size_t o = 0; o < 64; ++o) offsets.push_back(o);
    }
    for (std::size_t offset : offsets) {
      for (std::size_t at = 0; at <= len; at += len < 40 ? 1 : 7) {
        for (unsigned char b : breakers) {
          // An exact heap block, so that AddressSanitizer sees any overread.
          auto block = std::make_unique<unsigned char[]>(len == 0 ? 1 : len);
          for (std::size_t i = 0; i < len; ++i) {
            block[i] = static_cast<unsigned char>(base[offset + i]);
          }
          if (at < len) block[at] = b;
          const unsigned char* p = block.get();
          tag_ByteCounts want, got;
          scalar.count_bytes(p, len, &want);
          k->count_bytes(p, len, &got);
          if (scalar.plain_prefix(p, len) != k->plain_prefix(p, len) ||
              scalar.ascii_prefix(p, len) != k->ascii_prefix(p, len) ||
              Counts(want) != Counts(got)) {
            ADD_FAILURE() << "len " << len << " offset " << offset << " byte " << int{b} << " at "
                          << at << ": counts " << Counts(want) << " / " << Counts(got);
            ++failures;
          }
          if (at >= len) break;  // no breaking byte: one pass is enough
        }
      }
    }
  }
}

TEST(DetectKernelsScalar, CountsByHand) {
  const std::string text = std::string("a\r\nb\n\r\r\nc\x01\x00\x7F\x1A\x1B\t", 15);
  tag_ByteCounts c;
  detect_kernels_at(DetectLevel::kScalar)
      ->count_bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &c);
  EXPECT_EQ("3 3 2 3 1", Counts(c));  // LF, CR, CR LF, controls (01 00 7F), NUL
  const auto* p = reinterpret_cast<const unsigned char*>(
      "ab\tc\x1B"
      "d\x80");
  EXPECT_EQ(4u, detect_kernels_at(DetectLevel::kScalar)->plain_prefix(p, 7));
  EXPECT_EQ(6u, detect_kernels_at(DetectLevel::kScalar)->ascii_prefix(p, 7));
  // The chosen form is one of the forms.
  EXPECT_NE(nullptr, detect_kernels().count_bytes);
}

std::string LevelName(const testing::TestParamInfo<DetectLevel>& level) {
  static constexpr const char* kNames[] = {"Scalar", "Sse2", "Avx2"};
  return kNames[static_cast<int>(level.param)];
}

INSTANTIATE_TEST_SUITE_P(Levels, DetectKernels,
                         testing::Values(DetectLevel::kSse2, DetectLevel::kAvx2), LevelName);

}  // namespace
}  // namespace nokra::detail
