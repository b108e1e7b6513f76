// Fuzz target: every level of the encoding detector's scans this machine runs
// gives the portable level's result for the input, at each offset of its
// first 64 bytes; and the detector's whole answer (name, line ends, error
// offsets, confidence) is the same on every level.
#include <nokra/encoding/c_encoding_detector.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/kernels/kernels.h"

namespace {

using nokra::fuzz::Check;
using namespace nokra::platform;

// Every scan of the bytes, joined into one string.
std::string Scans(const DetectKernels& k, const unsigned char* p, std::size_t n) {
  // Each value is written in decimal and followed by a comma, so "1,23," and "12,3," stay
  // different and two levels match only when every value matches.
  std::string all;
  DetectByteCounts b;
  k.count_bytes(p, n, &b);
  // Each scan gets its own struct, so no scan can reuse counts that an earlier scan left behind.
  DetectTextCounts s, e, u, le, be, lines;
  DetectByteCounts lines_bytes;
  // The elements of a braced list are evaluated left to right, so each call such as sjis_blocks
  // fills its struct before that struct's fields are read. Both utf16_plain calls get n / 2 units,
  // once with the flag true and once false, so an odd last byte is left out.
  for (const std::uint64_t v : {std::uint64_t{k.plain_prefix(p, n)},
                                b.lf,
                                b.cr,
                                b.crlf,
                                b.controls,
                                b.nuls,
                                std::uint64_t{k.sjis_blocks(p, n, &s)},
                                s.wide,
                                std::uint64_t{k.euc_blocks(p, n, &e)},
                                e.wide,
                                std::uint64_t{k.utf8_blocks(p, n, &u)},
                                u.wide,
                                std::uint64_t{k.utf8_lines(p, n, &lines, &lines_bytes)},
                                lines.wide,
                                lines_bytes.lf,
                                lines_bytes.cr,
                                lines_bytes.crlf,
                                lines_bytes.controls,
                                lines_bytes.nuls,
                                std::uint64_t{k.utf16_plain(p, n / 2, true, &le)},
                                le.wide,
                                le.lf,
                                le.controls,
                                le.nuls,
                                std::uint64_t{k.utf16_plain(p, n / 2, false, &be)},
                                be.wide,
                                be.lf,
                                be.controls,
                                be.nuls}) {
    all += std::to_string(v) + ',';
  }
  return all;
}

// The detector's whole answer for one Write of the bytes: name, line-end name, confidence and the
// error offset for five types, all in one string.
std::string Answer(const unsigned char* p, std::size_t n) {
  nokra::C_EncodingDetector d;
  d.Write(p, n);
  std::string all = std::string(d.GetName()) + ' ' +
                    nokra::C_EncodingDetector::GetLineEndName(d.GetLineEnd()) + ' ' +
                    std::to_string(d.GetConfidence());
  for (const auto type : {nokra::CharCode::UTF8, nokra::CharCode::SJIS, nokra::CharCode::EUC,
                          nokra::CharCode::UTF16LE, nokra::CharCode::UTF16BE}) {
    all += ' ' + std::to_string(d.GetErrorOffset(type));
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs of a mebibyte or more are skipped.
  if (size >= (1u << 20)) return 0;
  // A heap block of exactly the input's size, so that a read past it is seen.
  const auto block = std::make_unique<unsigned char[]>(size + (size == 0));
  // An empty input gets a one-byte block that is never read, and the copy is skipped for it.
  if (size > 0) std::memcpy(block.get(), data, size);
  const unsigned char* p = block.get();
  // The scalar scans are taken straight from the table, so they need no forced level.
  const DetectKernels& scalar = *detect_scans_at(KernelLevel::kScalar);
  std::string answer;
  {
    // The forced level ends at the closing brace, so the expected answer comes only from the
    // scalar path.
    detail::ScopedKernelLevel forced(KernelLevel::kScalar);
    answer = Answer(p, size);
  }
  for (int level = 1; level < kKernelLevelCount; ++level) {
    const DetectKernels* k = detect_scans_at(static_cast<KernelLevel>(level));
    // Levels with no scans on this machine are skipped.
    if (k == nullptr) continue;
    // Starting at each of the first 64 offsets varies the alignment. The offset may equal size, so
    // a 10-byte input tries offsets 0 to 10, and the last one scans nothing.
    for (std::size_t offset = 0; offset < 64 && offset <= size; ++offset) {
      Check(Scans(*k, p + offset, size - offset) == Scans(scalar, p + offset, size - offset));
    }
    // The level is forced only after the scan checks, which pass their tables in directly, and it
    // stays forced until this loop pass ends.
    detail::ScopedKernelLevel forced(static_cast<KernelLevel>(level));
    Check(Answer(p, size) == answer);
  }
  return 0;
}
