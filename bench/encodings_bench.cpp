// Japanese legacy and Unicode conversions of System beside glibc iconv, on 1 MiB
// of Japanese text.
#include <benchmark/benchmark.h>

#include <nokra/encoding/system.h>

#include <string>

#include "bench_support.h"

namespace {

using nokra::C_String;
using nokra::bench::IconvPeer;
using nokra::common::System;

constexpr std::size_t kTextBytes = 1 << 20;

// ISO-2022-JP has no half-width katakana: the texts for it leave them out.
std::string WithoutHalfWidthKana(const std::string& sjis) {
  std::string out;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (System::is_sjis_kanji(c) && i + 1 < sjis.size()) {
      out += sjis[i];
      out += sjis[++i];
    } else if (!System::is_sjis_kana(c)) {
      out += sjis[i];
    }
  }
  return out;
}

struct Texts {
  std::string sjis = nokra::bench::JapaneseSjis(kTextBytes);
  std::string utf8 = nokra::bench::JapaneseUtf8(kTextBytes);
  std::string euc = IconvPeer("EUC-JP", "SHIFT_JIS").Convert(sjis);
  std::string sjis_no_kana = WithoutHalfWidthKana(sjis);
  std::string jis = IconvPeer("ISO-2022-JP", "SHIFT_JIS").Convert(sjis_no_kana);
};

const Texts& GetTexts() {
  static const Texts texts;
  return texts;
}

template <class Convert>
void RunNokra(benchmark::State& state, const std::string& input, Convert convert) {
  const C_String text(input.c_str());
  for (auto _ : state) {
    C_String out = convert(text);
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void RunIconv(benchmark::State& state, const std::string& input, const char* to, const char* from) {
  IconvPeer peer(to, from);
  std::string out(input.size() * 4 + 16, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        peer.ConvertAndFlush(input.data(), input.size(), out.data(), out.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void SjisToEuc_nokra(benchmark::State& state) {
  RunNokra(state, GetTexts().sjis, [](const C_String& t) { return System::sjis_to_euc(t); });
}
void SjisToEuc_iconv(benchmark::State& state) {
  RunIconv(state, GetTexts().sjis, "EUC-JP", "SHIFT_JIS");
}
void EucToSjis_nokra(benchmark::State& state) {
  RunNokra(state, GetTexts().euc, [](const C_String& t) { return System::euc_to_sjis(t); });
}
void EucToSjis_iconv(benchmark::State& state) {
  RunIconv(state, GetTexts().euc, "SHIFT_JIS", "EUC-JP");
}
void SjisToJis_nokra(benchmark::State& state) {
  RunNokra(state, GetTexts().sjis_no_kana,
           [](const C_String& t) { return System::sjis_to_jis(t, 0); });
}
void SjisToJis_iconv(benchmark::State& state) {
  RunIconv(state, GetTexts().sjis_no_kana, "ISO-2022-JP", "SHIFT_JIS");
}
void JisToSjis_nokra(benchmark::State& state) {
  RunNokra(state, GetTexts().jis, [](const C_String& t) { return System::jis_to_sjis(t); });
}
void JisToSjis_iconv(benchmark::State& state) {
  RunIconv(state, GetTexts().jis, "SHIFT_JIS", "ISO-2022-JP");
}
void Utf8ToSjis_nokra(benchmark::State& state) {
  RunNokra(state, GetTexts().utf8,
           [](const C_String& t) { return System::utf8_to_sjis(t, nullptr); });
}
void Utf8ToSjis_iconv(benchmark::State& state) {
  RunIconv(state, GetTexts().utf8, "CP932", "UTF-8");
}
void SjisToUtf8_nokra(benchmark::State& state) {
  RunNokra(state, GetTexts().sjis, [](const C_String& t) { return System::sjis_to_utf8(t); });
}
void SjisToUtf8_iconv(benchmark::State& state) {
  RunIconv(state, GetTexts().sjis, "UTF-8", "CP932");
}

BENCHMARK(SjisToEuc_nokra);
BENCHMARK(SjisToEuc_iconv);
BENCHMARK(EucToSjis_nokra);
BENCHMARK(EucToSjis_iconv);
BENCHMARK(SjisToJis_nokra);
BENCHMARK(SjisToJis_iconv);
BENCHMARK(JisToSjis_nokra);
BENCHMARK(JisToSjis_iconv);
BENCHMARK(Utf8ToSjis_nokra);
BENCHMARK(Utf8ToSjis_iconv);
BENCHMARK(SjisToUtf8_nokra);
BENCHMARK(SjisToUtf8_iconv);

}  // namespace

BENCHMARK_MAIN();
