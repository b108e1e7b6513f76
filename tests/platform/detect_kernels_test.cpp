// The encoding detector's scans: every level's forms give what the portable
// forms give, at every length, offset and position of a breaking byte.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernels/kernels.h"

namespace nokra::platform {
namespace {

class DetectKernelLevels : public testing::TestWithParam<KernelLevel> {};

std::string Counts(const DetectByteCounts& c) {
  return std::to_string(c.lf) + " " + std::to_string(c.cr) + " " + std::to_string(c.crlf) + " " +
         std::to_string(c.controls) + " " + std::to_string(c.nuls);
}

TEST_P(DetectKernelLevels, AgreeWithThePortableForm) {
  const DetectKernels* k = detect_scans_at(GetParam());
  if (k == nullptr) GTEST_SKIP() << "not built or not supported here";
  if (k == detect_scans_at(static_cast<KernelLevel>(static_cast<int>(GetParam()) - 1))) {
    GTEST_SKIP() << "the forms of the level below";
  }
  const DetectKernels& scalar = *detect_scans_at(KernelLevel::kScalar);
  // Plain text with CR LF pairs, one of them across every 16- and 32-byte edge.
  std::string base;
  for (int i = 0; base.size() < 3 * 64 + 1 + 64; ++i) base += i % 7 == 0 ? "ab\r\n" : "text ";
  // Bytes that end a plain or ASCII prefix, or count as control or NUL.
  const unsigned char breakers[] = {0x00, 0x01, 0x08, 0x0E, 0x1A, 0x1B, 0x1F, 0x7F, 0x80, 0xFF};
  int failures = 0;
  for (std::size_t len = 0; len <= 3 * 64 + 1 && failures < 5; ++len) {
    // Every offset within a vector for short lengths, a few beyond.
    // (At offset 7 a CR LF lies across the first 64-byte edge.)
    std::vector<std::size_t> offsets = {0, 1, 7, 15, 31, 63};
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
          DetectByteCounts want, got;
          scalar.count_bytes(p, len, &want);
          k->count_bytes(p, len, &got);
          if (scalar.plain_prefix(p, len) != k->plain_prefix(p, len) ||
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

std::string Counts(const DetectTextCounts& c) {
  return std::to_string(c.wide) + " " + std::to_string(c.lf) + " " + std::to_string(c.controls) +
         " " + std::to_string(c.nuls);
}

// Text made of the given characters, picked by a fixed sequence, so that runs
// of lead-class bytes of every length and parity meet every block edge.
std::string Mix(std::initializer_list<const char*> chars, std::size_t bytes) {
  const std::vector<std::string> pool(chars.begin(), chars.end());
  std::string out;
  std::uint32_t x = 12345;
  while (out.size() < bytes) {
    x = x * 1103515245u + 12345u;
    out += pool[(x >> 16) % pool.size()];
  }
  return out;
}

// One character-checking kernel at a level against its portable form: every
// length to 3 * 64 + 1 (units for UTF-16), every offset 0..63 into the text,
// and, at a few offsets, each breaking byte at each position.
struct TextKernelCase {
  const char* name;
  std::string text;
  std::vector<unsigned char> breakers;
  int unit;  // 1 for bytes, 2 for UTF-16 units
  std::size_t (*pick)(const DetectKernels& k, const unsigned char* p, std::size_t n,
                      DetectTextCounts* out, DetectByteCounts* bytes);
  // The two levels share the form.
  bool (*same)(const DetectKernels& a, const DetectKernels& b);
};

TEST_P(DetectKernelLevels, TextKernelsAgreeWithThePortableForm) {
  const DetectKernels* k = detect_scans_at(GetParam());
  if (k == nullptr) GTEST_SKIP() << "not built or not supported here";
  if (k == detect_scans_at(static_cast<KernelLevel>(static_cast<int>(GetParam()) - 1))) {
    GTEST_SKIP() << "the forms of the level below";
  }
  const DetectKernels& scalar = *detect_scans_at(KernelLevel::kScalar);
  const DetectKernels* below =
      detect_scans_at(static_cast<KernelLevel>(static_cast<int>(GetParam()) - 1));
  const auto same_sjis = [](const DetectKernels& a, const DetectKernels& b) {
    return a.sjis_blocks == b.sjis_blocks;
  };
  const auto same_euc = [](const DetectKernels& a, const DetectKernels& b) {
    return a.euc_blocks == b.euc_blocks;
  };
  const auto same_utf8 = [](const DetectKernels& a, const DetectKernels& b) {
    return a.utf8_blocks == b.utf8_blocks;
  };
  const auto same_lines = [](const DetectKernels& a, const DetectKernels& b) {
    return a.utf8_lines == b.utf8_lines;
  };
  const auto same_utf16 = [](const DetectKernels& a, const DetectKernels& b) {
    return a.utf16_plain == b.utf16_plain;
  };
  const auto sjis = [](const DetectKernels& f, const unsigned char* p, std::size_t n,
                       DetectTextCounts* out,
                       DetectByteCounts*) { return f.sjis_blocks(p, n, out); };
  const auto euc = [](const DetectKernels& f, const unsigned char* p, std::size_t n,
                      DetectTextCounts* out, DetectByteCounts*) { return f.euc_blocks(p, n, out); };
  const auto utf8 = [](const DetectKernels& f, const unsigned char* p, std::size_t n,
                       DetectTextCounts* out,
                       DetectByteCounts*) { return f.utf8_blocks(p, n, out); };
  const auto lines = [](const DetectKernels& f, const unsigned char* p, std::size_t n,
                        DetectTextCounts* out,
                        DetectByteCounts* bytes) { return f.utf8_lines(p, n, out, bytes); };
  const auto le = [](const DetectKernels& f, const unsigned char* p, std::size_t n,
                     DetectTextCounts* out,
                     DetectByteCounts*) { return f.utf16_plain(p, n, true, out); };
  const auto be = [](const DetectKernels& f, const unsigned char* p, std::size_t n,
                     DetectTextCounts* out,
                     DetectByteCounts*) { return f.utf16_plain(p, n, false, out); };
  const TextKernelCase cases[] = {
      // Kana (82 A0, 83 40), kanji whose second byte is a lead byte (88 9F,
      // E0 E0), half-width katakana, ASCII.
      {"Shift_JIS",
       Mix({"\x82\xA0", "\x83\x40", "\x83\x96", "\x88\x9F", "\xE0\xE0", "\x95\x81", "\xB1", "\xDF",
            "a", "\n"},
           400),
       {0x80, 0xA0, 0xFD, 0xFF, 0x20, 0x7F, 0x82},
       1,
       sjis,
       same_sjis},
      {"EUC-JP",
       Mix({"\xA4\xA2", "\xA5\xA2", "\xB0\xA1", "\xFE\xFE", "\x8E\xB1", "\x8E\xDF", "a", "\n"},
           400),
       {0x8F, 0x80, 0xFF, 0x8E, 0xE0, 0x20, 0xA1},
       1,
       euc,
       same_euc},
      // あ, ア, ー (E3 83 BC), 漢 (E6 BC A2), 、 (E3 80 81), ｱ (EF BD B1), ASCII.
      {"UTF-8",
       Mix({"\xE3\x81\x82", "\xE3\x82\xA2", "\xE3\x83\xBC", "\xE6\xBC\xA2", "\xE3\x80\x81",
            "\xEF\xBD\xB1", "a", "\n"},
           400),
       {0x80, 0xBF, 0xC3, 0xE0, 0xED, 0xF0, 0xE3, 0x41},
       1,
       utf8,
       same_utf8},
      // The same with CR LF and CR line ends, TAB and controls, counted too.
      {"UTF-8 and its bytes",
       Mix({"\xE3\x81\x82", "\xE6\xBC\xA2", "\xEF\xBD\xB1", "a", "\n", "\r\n", "\r", "\t", "\x1B",
            "\x7F"},
           400),
       {0x80, 0xE0, 0x0D, 0x0A, 0x00, 0x01, 0x1A},
       1,
       lines,
       same_lines},
      // Little-endian units: あ, ア, ｦ, ﾟ, 漢, U+00E9, LF, TAB, NUL, 0x01, 0x7F.
      {"UTF-16LE",
       Mix({"\x42\x30", "\xA2\x30", "\x66\xFF", "\x9F\xFF", "\x22\x6F", "\xE9\x00", "\n", "\t",
            "\x01", "\x7F", "a", "b", "c"},
           800),
       {0x0D, 0xD8, 0xDC, 0xFF, 0xFE, 0x00},
       2,
       le,
       same_utf16},
      {"UTF-16BE",
       Mix({"\x30\x42", "\x30\xA2", "\xFF\x66", "\xFF\x9F", "\x6F\x22", "\x00\xE9", "\n", "\t",
            "\x01", "\x7F", "a", "b", "c"},
           800),
       {0x0D, 0xD8, 0xDC, 0xFF, 0xFE, 0x00},
       2,
       be,
       same_utf16},
  };
  for (const TextKernelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A form this level takes from below or from the portable level was tested there.
    if (c.same(*k, scalar) || (below != nullptr && c.same(*k, *below))) continue;
    int failures = 0;
    for (std::size_t len = 0; len <= 3 * 64 + 1 && failures < 5; ++len) {
      const std::size_t bytes = len * static_cast<std::size_t>(c.unit);
      for (std::size_t offset = 0; offset < 64; ++offset) {
        // A breaking byte at each position at three offsets; the others whole.
        const bool breaking = offset == 0 || offset == 1 || offset == 63;
        for (std::size_t at = breaking ? 0 : bytes; at <= bytes; at += len < 70 ? 1 : 3) {
          for (unsigned char b : c.breakers) {
            // An exact heap block, so that AddressSanitizer sees any overread.
            auto block = std::make_unique<unsigned char[]>(bytes == 0 ? 1 : bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
              block[i] = static_cast<unsigned char>(c.text[offset + i]);
            }
            if (at < bytes) block[at] = b;
            DetectTextCounts want, got;
            DetectByteCounts want_bytes, got_bytes;
            const std::size_t n_want = c.pick(scalar, block.get(), len, &want, &want_bytes);
            const std::size_t n_got = c.pick(*k, block.get(), len, &got, &got_bytes);
            if (n_want != n_got || Counts(want) != Counts(got) ||
                Counts(want_bytes) != Counts(got_bytes)) {
              ADD_FAILURE() << "len " << len << " offset " << offset << " byte " << int{b} << " at "
                            << at << ": " << n_want << " " << Counts(want) << " "
                            << Counts(want_bytes) << " / " << n_got << " " << Counts(got) << " "
                            << Counts(got_bytes);
              ++failures;
            }
            if (at >= bytes) break;  // no breaking byte: one pass is enough
          }
        }
      }
    }
  }
}

TEST(DetectKernelsScalar, TextCountsByHand) {
  const DetectKernels& k = *detect_scans_at(KernelLevel::kScalar);
  // Shift_JIS: あ (82 A0) x 31, then 漢 (8A BF) across the first block edge.
  std::string sjis;
  for (int i = 0; i < 31; ++i) sjis += "\x82\xA0";
  sjis += "a\x8A\xBF";
  sjis += std::string(63, 'b');
  DetectTextCounts c;
  EXPECT_EQ(128u, k.sjis_blocks(reinterpret_cast<const unsigned char*>(sjis.data()), 128, &c));
  EXPECT_EQ("32 0 0 0", Counts(c));
  // Without its second block the character across the edge is left out.
  c = {};
  EXPECT_EQ(63u, k.sjis_blocks(reinterpret_cast<const unsigned char*>(sjis.data()), 127, &c));
  EXPECT_EQ("31 0 0 0", Counts(c));
  // A malformed block stops before it; 0x8F stops EUC-JP.
  sjis[100] = '\x80';
  c = {};
  EXPECT_EQ(63u, k.sjis_blocks(reinterpret_cast<const unsigned char*>(sjis.data()), 128, &c));
  std::string euc(64, 'a');
  euc += std::string("\xA4\xA2\x8E\xB1\x8F\xB0\xA1") + std::string(57, 'a');
  c = {};
  EXPECT_EQ(64u, k.euc_blocks(reinterpret_cast<const unsigned char*>(euc.data()), 128, &c));
  euc[68] = 'a';
  c = {};
  EXPECT_EQ(128u, k.euc_blocks(reinterpret_cast<const unsigned char*>(euc.data()), 128, &c));
  EXPECT_EQ("3 0 0 0", Counts(c));  // あ, ｱ, 亜
  // UTF-8 with its bytes counted: あ x 21 and CR, then LF and a character cut
  // by the end of the second block; the counts take both blocks whole.
  std::string utf8;
  for (int i = 0; i < 21; ++i) utf8 += "\xE3\x81\x82";
  utf8 += "\r\n" + std::string(61, 'b') + "\xE3\x81\x82";
  c = {};
  DetectByteCounts bytes;
  EXPECT_EQ(126u,
            k.utf8_lines(reinterpret_cast<const unsigned char*>(utf8.data()), 129, &c, &bytes));
  EXPECT_EQ("21 0 0 0", Counts(c));
  EXPECT_EQ("1 1 1 0 0", Counts(bytes));
  // UTF-16LE: あ, LF, NUL, 0x01, 漢, then CR stops the prefix.
  const std::string le("\x42\x30\x0A\x00\x00\x00\x01\x00\x22\x6F\x0D\x00\x41\x00", 14);
  c = {};
  EXPECT_EQ(5u, k.utf16_plain(reinterpret_cast<const unsigned char*>(le.data()), 7, true, &c));
  EXPECT_EQ("2 1 2 1", Counts(c));  // wide, LF, controls (NUL, 01), NUL
}

TEST(DetectKernelsScalar, CountsByHand) {
  const std::string text = std::string("a\r\nb\n\r\r\nc\x01\x00\x7F\x1A\x1B\t", 15);
  DetectByteCounts c;
  detect_scans_at(KernelLevel::kScalar)
      ->count_bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &c);
  EXPECT_EQ("3 3 2 3 1", Counts(c));  // LF, CR, CR LF, controls (01 00 7F), NUL
  const auto* p = reinterpret_cast<const unsigned char*>(
      "ab\tc\x1B"
      "d\x80");
  EXPECT_EQ(4u, detect_scans_at(KernelLevel::kScalar)->plain_prefix(p, 7));
  // The detector takes the level in use, a test's choice included.
  {
    detail::ScopedKernelLevel level(KernelLevel::kScalar);
    EXPECT_EQ(detect_scans_at(KernelLevel::kScalar), &detect_scans());
  }
  EXPECT_EQ(detect_scans_at(kernels().level), &detect_scans());
}

std::string LevelName(const testing::TestParamInfo<KernelLevel>& level) {
  return kernel_level_name(level.param);
}

INSTANTIATE_TEST_SUITE_P(Levels, DetectKernelLevels,
                         testing::Values(KernelLevel::kSse2, KernelLevel::kSsse3,
                                         KernelLevel::kAvx2, KernelLevel::kAvx512),
                         LevelName);

}  // namespace
}  // namespace nokra::platform
