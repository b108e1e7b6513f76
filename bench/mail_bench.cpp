// Mail encodings beside the plain loops a C++ user would write for the same
// job: Base64 encoding, decoding one long encoded word, decoding a header of
// many short words, and the CRC-16 beside a byte-table CRC-16/XMODEM loop.
// Bytes per second count each run's input; memcpy of the input is the floor.
#include <benchmark/benchmark.h>
#include <nokra/encoding/system.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nokra::C_String;
using nokra::common::System;

// The three input sizes, in bytes (64, 4 KiB and 1 MiB); main registers every benchmark once at
// each of them, so each contender pair is compared at equal sizes.
constexpr std::int64_t kSizes[] = {64, 4096, 1 << 20};

// Bytes of every value in no simple order.
std::string Binary(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 1;
  for (char& c : out) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32, and only the top byte is
    // kept because the low bits of such a step repeat with short periods. From the seed 1 the
    // first state is 1015568748, whose top byte is 60. The sequence is fixed, so every run and
    // both contenders get the same input.
    x = x * 1664525 + 1013904223;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// ---- the plain loops ----

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void PlainBase64Encode(const std::string& in, std::string* out) {
  out->clear();
  // Four characters per started group of three bytes: 64 bytes give (66 / 3) * 4 = 88 characters,
  // so the pushes below never reallocate.
  out->reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Whole groups only: for 64 bytes this takes 21 groups (63 bytes) and leaves one byte for the
  // tail below.
  for (; i + 3 <= in.size(); i += 3) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    const auto b1 = static_cast<unsigned char>(in[i + 1]);
    const auto b2 = static_cast<unsigned char>(in[i + 2]);
    out->push_back(kAlphabet[b0 >> 2]);
    // Each character takes six bits: the low 2 bits of b0 above the high 4 of b1, then the low 4
    // of b1 above the high 2 of b2.
    out->push_back(kAlphabet[(b0 & 3) << 4 | b1 >> 4]);
    out->push_back(kAlphabet[(b1 & 15) << 2 | b2 >> 6]);
    out->push_back(kAlphabet[b2 & 63]);
  }
  // One leftover byte gives two characters and "=="; two give three characters and "=". With 64
  // bytes, i ends at 63, so the first branch runs.
  if (i + 1 == in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    *out += {kAlphabet[b0 >> 2], kAlphabet[(b0 & 3) << 4], '=', '='};
  } else if (i + 2 == in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    const auto b1 = static_cast<unsigned char>(in[i + 1]);
    *out +=
        {kAlphabet[b0 >> 2], kAlphabet[(b0 & 3) << 4 | b1 >> 4], kAlphabet[(b1 & 15) << 2], '='};
  }
}

const std::array<int, 256>& DecodeTable() {
  // Built once on first use; -1 marks every byte outside the alphabet, which includes '=' and NUL,
  // so padding stops the decoder.
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    // The cast keeps the index in 0..255 even where char is signed.
    for (int v = 0; v < 64; ++v) t[static_cast<unsigned char>(kAlphabet[v])] = v;
    return t;
  }();
  return table;
}

// Decodes Base64 up to the first character outside the alphabet.
void PlainBase64Decode(const char* in, std::size_t n, std::string* out) {
  const std::array<int, 256>& t = DecodeTable();
  out->clear();
  out->reserve(n / 4 * 3);
  // A trailing group of fewer than four characters is dropped.
  for (std::size_t i = 0; i + 4 <= n; i += 4) {
    const int a = t[static_cast<unsigned char>(in[i])];
    const int b = t[static_cast<unsigned char>(in[i + 1])];
    const int c = t[static_cast<unsigned char>(in[i + 2])];
    const int d = t[static_cast<unsigned char>(in[i + 3])];
    // "QQ==" gives a = b = 16, which writes the single byte 0x41; then c is -1 for '=' and the
    // loop stops before writing a second byte.
    if (a < 0 || b < 0) break;
    out->push_back(static_cast<char>(a << 2 | b >> 4));
    if (c < 0) break;
    // b << 4 can pass 255; the cast to char keeps only the low eight bits, which are the wanted
    // ones.
    out->push_back(static_cast<char>(b << 4 | c >> 2));
    if (d < 0) break;
    out->push_back(static_cast<char>(c << 6 | d));
  }
}

const std::array<std::uint16_t, 256>& CrcTable() {
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
      // Each entry is the register after byte v has been shifted through eight steps of the
      // polynomial 0x1021, high bit first. For v = 1 the bit reaches 0x8000 after seven shifts,
      // and the eighth gives 0x11021, which the cast cuts to t[1] = 0x1021.
      unsigned crc = v << 8;
      for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
      t[v] = static_cast<std::uint16_t>(crc);
    }
    return t;
  }();
  return table;
}

unsigned PlainCrc16Xmodem(const unsigned char* p, std::size_t n) {
  const std::array<std::uint16_t, 256>& t = CrcTable();
  // The register starts at zero.
  unsigned crc = 0;
  // Shifting left by 8 grows crc past 16 bits, so the mask restores them; this also keeps crc >> 8
  // at most 0xFF, so the table index stays in range.
  for (std::size_t i = 0; i < n; ++i) crc = ((crc << 8) ^ t[(crc >> 8) ^ p[i]]) & 0xFFFF;
  return crc;
}

// ---- benchmarks ----

void SetBytes(benchmark::State& state, std::size_t n) {
  // Called after the timed loop, when iterations() holds the final count; the byte rate is
  // iterations times each run's input.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void Base64Encode(benchmark::State& state, bool nokra) {
  const std::string in = Binary(static_cast<std::size_t>(state.range(0)));
  const auto* data = reinterpret_cast<const unsigned char*>(in.data());
  const auto n = static_cast<unsigned>(in.size());
  std::string plain;
  // Before timing, both encoders must give the same text; on a mismatch the run is skipped and
  // reports no rate.
  PlainBase64Encode(in, &plain);
  const C_String ours = System::base64_encode(data, n, false, false);
  if (plain != std::string(ours.GetString(), static_cast<std::size_t>(ours.Length()))) {
    state.SkipWithError("the plain loop does not give nokra's text");
    return;
  }
  for (auto _ : state) {
    if (nokra) {
      C_String out = System::base64_encode(data, n, false, false);
      // Keeps the result alive so the call cannot be removed as dead code.
      benchmark::DoNotOptimize(out.GetString());
    } else {
      std::string out;
      PlainBase64Encode(in, &out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  SetBytes(state, in.size());
}

// One encoded word holding the whole input, as a long Subject would.
void Base64DecodeWord(benchmark::State& state, bool nokra) {
  // Three bytes per four characters, so the Base64 part is about range long: 4096 gives 3072 bytes
  // and 4096 characters.
  std::string bytes = Binary(static_cast<std::size_t>(state.range(0)) / 4 * 3);
  for (char& c : bytes) c = c == 0 ? 1 : c;  // a zero would end the decoded text
  const C_String word = System::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<unsigned>(bytes.size()), true, true);
  const std::string text(word.GetString(), static_cast<std::size_t>(word.Length()));
  // The plain loop is given only the Base64 between the encoded word's 16-character start and its
  // 2-character end, hence 16 skipped and 18 removed from the length.
  const char* base64 = text.c_str() + 16;
  const std::size_t base64_length = text.size() - 18;
  std::string plain;
  PlainBase64Decode(base64, base64_length, &plain);
  const C_String ours = System::base64_decode(word);
  // Both decoders must give back the exact source bytes, not merely agree with each other.
  if (plain != bytes ||
      std::string(ours.GetString(), static_cast<std::size_t>(ours.Length())) != bytes) {
    state.SkipWithError("the plain loop does not give nokra's bytes");
    return;
  }
  for (auto _ : state) {
    if (nokra) {
      C_String out = System::base64_decode(word);
      benchmark::DoNotOptimize(out.GetString());
    } else {
      // The plain loop is handed the Base64 alone; finding it is left out.
      std::string out;
      PlainBase64Decode(base64, base64_length, &out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The count is the whole encoded word, framing included: 4096 + 18 = 4114 bytes at the 4096
  // size.
  SetBytes(state, text.size());
}

// A header of many short words: each is decoded once, in one pass.
void Base64DecodeHeader(benchmark::State& state) {
  std::string text;
  // Each copy of the word is 35 bytes, so the text passes range by less than one word: 64 gives
  // two words (70 bytes), 4096 gives 118 words (4130 bytes). No plain peer exists and nothing is
  // checked before timing.
  while (text.size() < static_cast<std::size_t>(state.range(0))) {
    text += "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= ";
  }
  const C_String header(text.c_str());
  for (auto _ : state) {
    C_String out = System::base64_decode(header);
    benchmark::DoNotOptimize(out.GetString());
  }
  SetBytes(state, text.size());
}

void Crc16(benchmark::State& state, bool nokra) {
  const std::string in = Binary(static_cast<std::size_t>(state.range(0)));
  const auto* data = reinterpret_cast<const unsigned char*>(in.data());
  // The CRC of the data and two zero bytes is the XMODEM CRC of the data.
  const std::string padded = in + std::string(2, '\0');
  // The check alone uses the padded copy; the timed nokra call below runs on the unpadded bytes,
  // so both loops handle the same n bytes.
  if (System::crc16(reinterpret_cast<const unsigned char*>(padded.data()),
                    static_cast<int>(padded.size())) !=
      static_cast<int>(PlainCrc16Xmodem(data, in.size()))) {
    state.SkipWithError("the plain loop does not give nokra's CRC");
    return;
  }
  for (auto _ : state) {
    if (nokra) {
      benchmark::DoNotOptimize(System::crc16(data, static_cast<int>(in.size())));
    } else {
      benchmark::DoNotOptimize(PlainCrc16Xmodem(data, in.size()));
    }
  }
  SetBytes(state, in.size());
}

void Memcpy(benchmark::State& state) {
  const std::string in = Binary(static_cast<std::size_t>(state.range(0)));
  // The destination is allocated once outside the loop, so only the copy is timed.
  std::vector<char> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetBytes(state, in.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Each size registers eight benchmarks: the three nokra/plain pairs, the header decode and the
  // memcpy floor.
  for (std::int64_t size : kSizes) {
    for (bool nokra : {true, false}) {
      benchmark::RegisterBenchmark(nokra ? "Base64Encode/Nokra" : "Base64Encode/Plain",
                                   Base64Encode, nokra)
          ->Arg(size);
      benchmark::RegisterBenchmark(nokra ? "Base64DecodeWord/Nokra" : "Base64DecodeWord/Plain",
                                   Base64DecodeWord, nokra)
          ->Arg(size);
      benchmark::RegisterBenchmark(nokra ? "Crc16/Nokra" : "Crc16/PlainXmodem", Crc16, nokra)
          ->Arg(size);
    }
    benchmark::RegisterBenchmark("Base64DecodeHeader/Nokra", Base64DecodeHeader)->Arg(size);
    benchmark::RegisterBenchmark("Memcpy", Memcpy)->Arg(size);
  }
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows; any argument left over ends the program with status 1
  // before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
