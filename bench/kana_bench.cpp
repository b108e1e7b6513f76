// mb_convert_kana on 1 MiB of Japanese text in Shift_JIS and in UTF-8, beside
// ICU's transliterators doing the same jobs on the UTF-16 form of that text.
// Bytes per second count each run's own input (the Shift_JIS text holds more
// characters than the UTF-8 text of the same size); items per second count
// characters, which is the fair comparison across encodings.
#include <benchmark/benchmark.h>
#include <nokra/encoding/system.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench_support.h"

namespace {

using nokra::C_String;
using nokra::common::System;

constexpr std::size_t kTextBytes = 1 << 20;

const std::string& Utf8Text() {
  static const std::string text = nokra::bench::JapaneseUtf8(kTextBytes);
  return text;
}
const std::string& SjisText() {
  static const std::string text = nokra::bench::JapaneseSjis(kTextBytes);
  return text;
}
const icu::UnicodeString& Utf16Text() {
  static const icu::UnicodeString text = icu::UnicodeString::fromUTF8(Utf8Text());
  return text;
}
// Characters of a text, stepping as the converters do.
std::int64_t Characters(const std::string& text, bool utf8) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const int c = static_cast<unsigned char>(text[i]);
    i += static_cast<std::size_t>(utf8 ? System::utf8_char_bytes_count(c)
                                       : System::sjis_char_bytes_count(c));
  }
  return count;
}

void Kana(benchmark::State& state, const char* options, const std::string& text,
          const char* charset) {
  const std::int64_t characters = Characters(text, &text == &Utf8Text());
  const C_String input(text.c_str());
  for (auto _ : state) {
    C_String out = System::mb_convert_kana(input, options, charset);
    benchmark::DoNotOptimize(out.GetString());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * characters);
}

void KanaSjis(benchmark::State& state, const char* options) {
  Kana(state, options, SjisText(), "SJIS");
}
void KanaUtf8(benchmark::State& state, const char* options) {
  Kana(state, options, Utf8Text(), "UTF-8");
}

void Icu(benchmark::State& state, const char* id) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !t) {
    state.SkipWithError("transliterator not available");
    return;
  }
  for (auto _ : state) {
    icu::UnicodeString text(Utf16Text());
    t->transliterate(text);
    benchmark::DoNotOptimize(text.getBuffer());
  }
  state.SetBytesProcessed(state.iterations() * Utf16Text().length() * 2);
  state.SetItemsProcessed(state.iterations() * Utf16Text().countChar32());
}

// The ICU jobs: K, KV and A widen, k and a narrow, C moves hiragana to
// katakana; KVa widens everything, then narrows the full-width ASCII forms.
constexpr const char kWiden[] = "Halfwidth-Fullwidth";
constexpr const char kNarrow[] = "Fullwidth-Halfwidth";
constexpr const char kHiraganaToKatakana[] = "Hiragana-Katakana";
constexpr const char kWidenThenNarrowAscii[] =
    "Halfwidth-Fullwidth; [\\uFF01-\\uFF5E] Fullwidth-Halfwidth";

BENCHMARK_CAPTURE(KanaSjis, KV, "KV")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KanaUtf8, KV, "KV")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Icu, KV_HalfwidthFullwidth, kWiden)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(KanaSjis, k, "k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KanaUtf8, k, "k")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Icu, k_FullwidthHalfwidth, kNarrow)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(KanaSjis, a, "a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KanaUtf8, a, "a")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(KanaSjis, A, "A")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KanaUtf8, A, "A")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(KanaSjis, C, "C")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KanaUtf8, C, "C")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Icu, C_HiraganaKatakana, kHiraganaToKatakana)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(KanaSjis, KVa, "KVa")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KanaUtf8, KVa, "KVa")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Icu, KVa_WidenThenNarrowAscii, kWidenThenNarrowAscii)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
