// Code-page converters beside glibc iconv and ICU: CP932 and UTF-8 to and from
// UTF-16, on 1 MiB of Japanese text and on short texts. Nokra runs once per
// level of conversion kernels this machine has (Nokra_avx512, ..., Nokra_scalar),
// "Nokra" being the level it picks.
#include <benchmark/benchmark.h>
#include <nokra/strings/c_string.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/codepage.h"
#include "platform/kernels/kernels.h"

namespace {

using nokra::bench::IconvPeer;
using nokra::platform::kCodePage932;
using nokra::platform::kCodePageUtf8;
using nokra::platform::KernelLevel;
using nokra::platform::multi_byte_to_wide_char;
using nokra::platform::wide_char_to_multi_byte;

// Sizes at or above this are generated in full; smaller sizes are prefixes of a 4096-byte text.
constexpr std::size_t kLarge = 1 << 20;

// The first bytes of the text, cut on a character boundary.
std::string Prefix(const std::string& text, std::size_t bytes, bool sjis) {
  // Steps by the length of the character at each lead byte and stops before a character that would
  // end past `bytes`, so no character is split and the result may be shorter than `bytes`. For
  // example, with 3-byte UTF-8 characters and bytes 8, end goes 3, then 6, then 6 + 3 = 9 > 8
  // stops it, and 6 bytes are kept.
  std::size_t end = 0;
  while (end < text.size()) {
    const auto b = static_cast<unsigned char>(text[end]);
    std::size_t step = 1;
    if (sjis) {
      // Lead bytes 0x81 to 0x9F and 0xE0 to 0xFC open two-byte characters; every other byte counts
      // as one.
      step = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    } else {
      // Length from the UTF-8 lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
      // otherwise four. Continuation bytes are never read as leads because each step skips past
      // them.
      step = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    if (end + step > bytes) break;
    end += step;
  }
  return text.substr(0, end);
}

// The short sizes (8, 16, 40) all take a prefix from the start of the same text, so each short run
// converts the opening characters of the longer ones.
std::string Sjis(std::size_t bytes) {
  return bytes >= kLarge ? nokra::bench::JapaneseSjis(bytes)
                         : Prefix(nokra::bench::JapaneseSjis(4096), bytes, true);
}

std::string Utf8(std::size_t bytes) {
  return bytes >= kLarge ? nokra::bench::JapaneseUtf8(bytes)
                         : Prefix(nokra::bench::JapaneseUtf8(4096), bytes, false);
}

std::u16string Utf16From(unsigned code_page, const std::string& text) {
  // One UTF-16 unit per input byte is always enough. A Shift_JIS character takes one or two bytes
  // for one unit, and a UTF-8 character takes at least as many bytes as units. The string is then
  // cut to the count returned.
  std::u16string out(text.size(), u'\0');
  out.resize(static_cast<std::size_t>(
      multi_byte_to_wide_char(code_page, text.data(), static_cast<int>(text.size()), out.data(),
                              static_cast<int>(out.size()))));
  return out;
}

// Owns one ICU converter opened by name. Copying is deleted so the converter is closed exactly
// once.
class Icu {
 public:
  explicit Icu(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    cnv_ = ucnv_open(name, &error);
    if (U_FAILURE(error)) throw std::runtime_error("ucnv_open");
  }
  ~Icu() { ucnv_close(cnv_); }
  Icu(const Icu&) = delete;
  Icu& operator=(const Icu&) = delete;
  int ToUChars(const std::string& in, char16_t* out, int capacity) {
    // The error code is reset on each call and is not checked. The length returned is only passed
    // to DoNotOptimize.
    UErrorCode error = U_ZERO_ERROR;
    return ucnv_toUChars(cnv_, out, capacity, in.data(), static_cast<int32_t>(in.size()), &error);
  }
  int FromUChars(const std::u16string& in, char* out, int capacity) {
    UErrorCode error = U_ZERO_ERROR;
    return ucnv_fromUChars(cnv_, out, capacity, in.data(), static_cast<int32_t>(in.size()), &error);
  }

 private:
  UConverter* cnv_ = nullptr;
};

// kIcuString calls ICU's UTF-8 string functions, so it is registered only for the UTF-8
// directions.
enum class Peer { kNokra, kIconv, kIcu, kIcuString };

// The kernels nokra runs on while it lives: `level`, or the one the library
// picks for -1.
class Level {
 public:
  // A negative level leaves forced_ empty and the library's own choice stays in force. A Level
  // object must outlive every conversion it should govern.
  explicit Level(int level) {
    if (level >= 0) forced_.emplace(static_cast<KernelLevel>(level));
  }

 private:
  std::optional<nokra::platform::detail::ScopedKernelLevel> forced_;
};

// ---------------------------------------------------------------- to UTF-16

template <Peer kPeer>
void ToUtf16(benchmark::State& state, unsigned code_page, int level) {
  // Built first, so the forced level also covers input preparation through nokra, as in FromUtf16.
  const Level kernels(level);
  const bool sjis = code_page == kCodePage932;
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string in = sjis ? Sjis(size) : Utf8(size);
  // One unit per input byte, as in Utf16From, plus 16 units of slack.
  std::u16string out(in.size() + 16, u'\0');
  const int capacity = static_cast<int>(out.size());
  // Both peers are opened for every variant, so setup cost stays outside the loop and is the same
  // for each peer. ICU names CP932 after its table, ibm-943_P15A-2003.
  IconvPeer iconv_peer("UTF-16LE", sjis ? "CP932" : "UTF-8");
  Icu icu_peer(sjis ? "ibm-943_P15A-2003" : "UTF-8");
  for (auto _ : state) {
    int n = 0;
    if constexpr (kPeer == Peer::kNokra) {
      n = multi_byte_to_wide_char(code_page, in.data(), static_cast<int>(in.size()), out.data(),
                                  capacity);
    } else if constexpr (kPeer == Peer::kIconv) {
      // iconv counts bytes, so the room given is out.size() * 2, and n is in bytes here while the
      // other branches return units.
      n = static_cast<int>(iconv_peer.Convert(in.data(), in.size(), out.data(), out.size() * 2));
    } else if constexpr (kPeer == Peer::kIcu) {
      n = icu_peer.ToUChars(in, out.data(), capacity);
    } else {
      UErrorCode error = U_ZERO_ERROR;
      int32_t length = 0;
      u_strFromUTF8(out.data(), capacity, &length, in.data(), static_cast<int32_t>(in.size()),
                    &error);
      n = length;
    }
    // DoNotOptimize on n and ClobberMemory keep the compiler from dropping the conversion or its
    // writes to out.
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  // Throughput is counted in input bytes, so every peer is rated on the same amount of text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

// ---------------------------------------------------------------- from UTF-16

template <Peer kPeer>
void FromUtf16(benchmark::State& state, unsigned code_page, int level) {
  const Level kernels(level);
  const bool sjis = code_page == kCodePage932;
  const auto size = static_cast<std::size_t>(state.range(0));
  // The UTF-16 input is produced by nokra's own multi_byte_to_wide_char from the same Shift_JIS or
  // UTF-8 text.
  const std::u16string in =
      sjis ? Utf16From(kCodePage932, Sjis(size)) : Utf16From(kCodePageUtf8, Utf8(size));
  // Three bytes per unit covers UTF-8: a unit on its own takes at most three bytes, and a
  // surrogate pair takes four bytes for two units. Shift_JIS needs at most two bytes per unit.
  std::string out(in.size() * 3 + 16, '\0');
  const int capacity = static_cast<int>(out.size());
  IconvPeer iconv_peer(sjis ? "CP932" : "UTF-8", "UTF-16LE");
  Icu icu_peer(sjis ? "ibm-943_P15A-2003" : "UTF-8");
  for (auto _ : state) {
    int n = 0;
    if constexpr (kPeer == Peer::kNokra) {
      n = wide_char_to_multi_byte(code_page, in.data(), static_cast<int>(in.size()), out.data(),
                                  capacity, nullptr);
    } else if constexpr (kPeer == Peer::kIconv) {
      // iconv takes the input length in bytes, two per UTF-16 unit.
      n = static_cast<int>(iconv_peer.Convert(in.data(), in.size() * 2, out.data(), out.size()));
    } else if constexpr (kPeer == Peer::kIcu) {
      n = icu_peer.FromUChars(in, out.data(), capacity);
    } else {
      UErrorCode error = U_ZERO_ERROR;
      int32_t length = 0;
      u_strToUTF8(out.data(), capacity, &length, in.data(), static_cast<int32_t>(in.size()),
                  &error);
      n = length;
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  // Counted as UTF-16 input bytes, two per unit, so it matches what iconv was handed.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size() * 2));
}

// ---------------------------------------------------------------- string classes

// Short byte text into a C_WString, beside one iconv call on a cached descriptor.
void WStringFromSjis(benchmark::State& state, bool nokra) {
  const std::string in = Sjis(static_cast<std::size_t>(state.range(0)));
  IconvPeer iconv_peer("UTF-16LE", "CP932");
  // 64 units (128 bytes, the room passed to iconv) hold the result of each registered size, which
  // is at most 40 bytes.
  char16_t out[64];
  for (auto _ : state) {
    if (nokra) {
      const nokra::C_WString text(in.c_str());
      benchmark::DoNotOptimize(text.GetString());
    } else {
      benchmark::DoNotOptimize(iconv_peer.Convert(in.data(), in.size(), out, sizeof out));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void WStringToString(benchmark::State& state, bool nokra) {
  const std::string sjis = Sjis(static_cast<std::size_t>(state.range(0)));
  // The C_WString is built once outside the loop, so only ToString is timed on the nokra side;
  // `in` holds the same characters for iconv.
  const nokra::C_WString text(sjis.c_str());
  const std::u16string in = Utf16From(kCodePage932, sjis);
  IconvPeer iconv_peer("CP932", "UTF-16LE");
  char out[128];
  for (auto _ : state) {
    if (nokra) {
      const nokra::C_String bytes = text.ToString();
      benchmark::DoNotOptimize(bytes.GetString());
    } else {
      benchmark::DoNotOptimize(iconv_peer.Convert(in.data(), in.size() * 2, out, sizeof out));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size() * 2));
}

// Each direction runs on 8, 16 and 40 bytes and on kLarge. A level of -1 leaves the kernel choice
// to the library.
void Register(const std::string& name, void (*run)(benchmark::State&, unsigned, int),
              unsigned code_page, int level = -1) {
  benchmark::RegisterBenchmark(name.c_str(), run, code_page, level)
      ->Arg(8)
      ->Arg(16)
      ->Arg(40)
      ->Arg(kLarge);
}

// Nokra at the level it picks and at each level this machine has.
void RegisterNokra(const std::string& direction, void (*run)(benchmark::State&, unsigned, int),
                   unsigned code_page) {
  Register(direction + "/Nokra", run, code_page);
  // Walks the levels from the highest index down and skips those for which kernels_at has no table
  // on this machine, so only runnable levels get a name of their own.
  for (int level = nokra::platform::kKernelLevelCount - 1; level >= 0; --level) {
    if (nokra::platform::kernels_at(static_cast<KernelLevel>(level)) == nullptr) continue;
    Register(
        direction + "/Nokra_" + nokra::platform::kernel_level_name(static_cast<KernelLevel>(level)),
        run, code_page, level);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterNokra("Cp932ToUtf16", ToUtf16<Peer::kNokra>, kCodePage932);
  Register("Cp932ToUtf16/Iconv", ToUtf16<Peer::kIconv>, kCodePage932);
  Register("Cp932ToUtf16/Icu", ToUtf16<Peer::kIcu>, kCodePage932);
  RegisterNokra("Utf16ToCp932", FromUtf16<Peer::kNokra>, kCodePage932);
  Register("Utf16ToCp932/Iconv", FromUtf16<Peer::kIconv>, kCodePage932);
  Register("Utf16ToCp932/Icu", FromUtf16<Peer::kIcu>, kCodePage932);
  RegisterNokra("Utf8ToUtf16", ToUtf16<Peer::kNokra>, kCodePageUtf8);
  Register("Utf8ToUtf16/Iconv", ToUtf16<Peer::kIconv>, kCodePageUtf8);
  Register("Utf8ToUtf16/Icu", ToUtf16<Peer::kIcu>, kCodePageUtf8);
  Register("Utf8ToUtf16/IcuStrFromUTF8", ToUtf16<Peer::kIcuString>, kCodePageUtf8);
  RegisterNokra("Utf16ToUtf8", FromUtf16<Peer::kNokra>, kCodePageUtf8);
  Register("Utf16ToUtf8/Iconv", FromUtf16<Peer::kIconv>, kCodePageUtf8);
  Register("Utf16ToUtf8/Icu", FromUtf16<Peer::kIcu>, kCodePageUtf8);
  Register("Utf16ToUtf8/IcuStrToUTF8", FromUtf16<Peer::kIcuString>, kCodePageUtf8);
  // The string-class cases are run only at short sizes, and only beside iconv.
  for (bool nokra : {true, false}) {
    benchmark::RegisterBenchmark(nokra ? "WStringFromSjis/Nokra" : "WStringFromSjis/Iconv",
                                 WStringFromSjis, nokra)
        ->Arg(8)
        ->Arg(16)
        ->Arg(40);
    benchmark::RegisterBenchmark(nokra ? "WStringToString/Nokra" : "WStringToString/Iconv",
                                 WStringToString, nokra)
        ->Arg(8)
        ->Arg(16)
        ->Arg(40);
  }
  // Every benchmark is registered above before Initialize reads the command line, so filters see
  // all of them.
  benchmark::Initialize(&argc, argv);
  // Exits with status 1 when an argument is not a benchmark flag.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
