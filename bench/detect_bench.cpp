// Encoding detection on 64 MiB of Japanese text (UTF-8, Shift_JIS, EUC-JP,
// UTF-16LE without mark) and of ASCII-heavy markup, beside uchardet (Debian
// libuchardet-dev) on the same bytes. Before timing, each detector must name
// the text's encoding, else the run is skipped with an error (uchardet names no
// BOM-less UTF-16). uchardet stops looking at the bytes once it is sure, so its
// rate here is that of handing it chunks; nokra checks every byte (a text that
// breaks late is still caught). bench/guess_speed.sh compares the two tools on
// a file, where both read every byte.
#include <benchmark/benchmark.h>
#include <nokra/encoding/c_encoding_detector.h>
#include <uchardet/uchardet.h>

#include <cstring>
#include <string>

#include "bench_support.h"

namespace {

using nokra::C_EncodingDetector;

constexpr std::size_t kTextBytes = 64 << 20;
// Both detectors are fed as a file reader would: 64 KiB at a time.
constexpr std::size_t kChunk = 64 << 10;

struct Sample {
  const char* name;
  const char* nokra;     // what nokra must answer
  const char* uchardet;  // what uchardet must answer
  std::string (*make)();
};

std::string From(const char* charset, const std::string& utf8) {
  return nokra::bench::IconvPeer(charset, "UTF-8").Convert(utf8);
}

const Sample kSamples[] = {
    {"Utf8", "UTF-8", "UTF-8", [] { return nokra::bench::JapaneseUtf8(kTextBytes); }},
    {"ShiftJis", "Shift_JIS", "SHIFT_JIS", [] { return nokra::bench::JapaneseSjis(kTextBytes); }},
    {"EucJp", "EUC-JP", "EUC-JP",
     [] { return From("EUC-JP", nokra::bench::JapaneseUtf8(kTextBytes)); }},
    {"Utf16Le", "UTF-16LE", "UTF-16",
     [] { return From("UTF-16LE", nokra::bench::JapaneseUtf8(kTextBytes / 2)); }},
    {"Markup", "UTF-8", "UTF-8", [] { return nokra::bench::JapaneseMarkupUtf8(kTextBytes); }},
};

const std::string& Text(const Sample& s) {
  static std::string texts[std::size(kSamples)];
  std::string& t = texts[&s - kSamples];
  if (t.empty()) t = s.make();
  return t;
}

std::string Nokra(const std::string& text) {
  C_EncodingDetector guess;
  for (std::size_t i = 0; i < text.size(); i += kChunk) {
    guess.Write(text.data() + i, std::min(kChunk, text.size() - i));
  }
  return guess.GetName();
}

std::string Uchardet(uchardet_t u, const std::string& text) {
  uchardet_reset(u);
  for (std::size_t i = 0; i < text.size(); i += kChunk) {
    if (uchardet_handle_data(u, text.data() + i, std::min(kChunk, text.size() - i)) != 0) break;
  }
  uchardet_data_end(u);
  return uchardet_get_charset(u);
}

void GuessNokra(benchmark::State& state, const Sample* s) {
  const std::string& text = Text(*s);
  if (Nokra(text) != s->nokra) {
    state.SkipWithError(("nokra says " + Nokra(text)).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Nokra(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void GuessUchardet(benchmark::State& state, const Sample* s) {
  const std::string& text = Text(*s);
  uchardet_t u = uchardet_new();
  const std::string got = Uchardet(u, text);
  if (got != s->uchardet) {
    state.SkipWithError(("uchardet says " + got).c_str());
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(Uchardet(u, text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  }
  uchardet_delete(u);
}

int Register() {
  for (const Sample& s : kSamples) {
    benchmark::RegisterBenchmark((std::string("Guess/nokra/") + s.name).c_str(), GuessNokra, &s)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Guess/uchardet/") + s.name).c_str(), GuessUchardet,
                                 &s)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
