// nokra_strtotime on each of the three header date layouts, beside the plain
// libc way of reading the same text: strptime with the layout's format, then
// timegm. Before timing, each peer must give nokra's instant for the text.
#include <benchmark/benchmark.h>
#include <nokra/system/c_time.h>
#include <time.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace {

using nokra::C_String;
using nokra::C_Time;
using nokra::common::nokra_strtotime;

struct Layout {
  const char* name;
  const char* text;
  const char* format;  // strptime's format for the same layout
};

constexpr Layout kLayouts[] = {
    {"Comma", "Sun, 06 Nov 1994 08:49:37 GMT", "%a, %d %b %Y %H:%M:%S GMT"},
    {"Hyphenated", "Sunday, 06-Nov-94 08:49:37 GMT", "%A, %d-%b-%y %H:%M:%S GMT"},
    {"NoComma", "Sun Nov  6 08:49:37 1994", "%a %b %e %H:%M:%S %Y"},
};

std::int64_t Libc(const Layout& layout) {
  std::tm fields{};
  if (strptime(layout.text, layout.format, &fields) == nullptr) return -1;
  return timegm(&fields);
}

void Nokra(benchmark::State& state, const Layout& layout) {
  const C_String text(layout.text);
  for (auto _ : state) {
    C_Time time(0);
    benchmark::DoNotOptimize(nokra_strtotime(text, &time));
    benchmark::DoNotOptimize(time.GetTime());
  }
  state.SetItemsProcessed(state.iterations());
}

void StrptimeTimegm(benchmark::State& state, const Layout& layout) {
  C_Time expected(0);
  if (nokra_strtotime(C_String(layout.text), &expected) != 1 ||
      Libc(layout) != expected.GetTime()) {
    state.SkipWithError("strptime + timegm gives another instant than nokra");
    return;
  }
  for (auto _ : state) {
    std::tm fields{};
    benchmark::DoNotOptimize(strptime(layout.text, layout.format, &fields));
    benchmark::DoNotOptimize(timegm(&fields));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
  for (const Layout& layout : kLayouts) {
    benchmark::RegisterBenchmark((std::string("StrToTime") + layout.name + "/Nokra").c_str(), Nokra,
                                 layout);
    benchmark::RegisterBenchmark(
        (std::string("StrToTime") + layout.name + "/StrptimeTimegm").c_str(), StrptimeTimegm,
        layout);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
