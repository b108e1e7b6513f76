// Trace-log lines per second: C_Trace's Trace and Tracef beside spdlog's file
// sink flushed after every line, so both hand each line to the file before the
// call returns. Both write the same stamp layout and text; the trace log
// writes UTF-16, spdlog UTF-8.
#include <benchmark/benchmark.h>
#include <nokra/files/c_trace.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using nokra::C_Trace;
using nokra::C_WString;

// The same message in UTF-16 for the trace log and in UTF-8 for spdlog, so both write equal text.
constexpr char16_t kText[] = u"request handled: GET /index.html 200 (1532 bytes)";
constexpr char kTextUtf8[] = "request handled: GET /index.html 200 (1532 bytes)";
// Length of the stamp "[YYYY/MM/DD HH:MM:SS] ": 1 + 10 + 1 + 8 + 1 + 1 = 22 characters, skipped
// when comparing lines.
constexpr std::size_t kStampUnits = 22;

// One fresh directory for the run, removed at exit.
const std::string& WorkDir() {
  // Made on first call; the atexit handler can call WorkDir again because by then the static is
  // already set.
  static const std::string dir = [] {
    std::string path = (std::filesystem::temp_directory_path() / "nokra-trace-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(WorkDir()); });
    return path;
  }();
  return dir;
}

std::string Path(const char* name) { return WorkDir() + "/" + name; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<spdlog::logger> SpdlogFile(const std::string& path) {
  // A single-threaded file sink; true truncates an existing file.
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true);
  auto logger = std::make_shared<spdlog::logger>("bench", sink);
  logger->set_pattern("[%Y/%m/%d %H:%M:%S] %v");
  // Every message at trace level or above is flushed, which covers each line, so spdlog also
  // writes each line out before the call returns.
  logger->flush_on(spdlog::level::trace);
  return logger;
}

void StartTrace(C_Trace& trace, const char* name) {
  // The old file is removed first so that the check reads only this run's line.
  std::filesystem::remove(Path(name));
  const std::string bytes = Path(name);
  // Widening byte by byte keeps the path intact only for ASCII.
  const std::u16string path(bytes.begin(), bytes.end());  // an ASCII path
  trace.SetTraceName(C_WString(path.c_str()));
  trace.TraceON(0);
}

// Both loggers must give the same line (stamp shape and text) before timing.
bool SameLines(benchmark::State& state) {
  C_Trace trace;
  StartTrace(trace, "check.trc");
  trace.Tracef(u"%s %d", kText, 7);
  trace.TraceOFF();
  std::string ours;
  const std::string units = ReadAll(Path("check.trc"));
  // Keeps the low byte of each UTF-16 unit, which holds the whole character for ASCII text stored
  // little-endian.
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) ours += units[i];  // ASCII, LE
  {
    auto logger = SpdlogFile(Path("check.log"));
    logger->info("{} {}", kTextUtf8, 7);
  }
  const std::string theirs = ReadAll(Path("check.log"));
  // The stamps are skipped because the two clocks are read at different moments; the texts after
  // them must match each other and the expected message with " 7" and a newline.
  const bool same = ours.size() == theirs.size() && ours.size() > kStampUnits &&
                    ours.substr(kStampUnits) == theirs.substr(kStampUnits) &&
                    ours.substr(kStampUnits) == std::string(kTextUtf8) + " 7\n";
  if (!same) state.SkipWithError("spdlog and the trace log write different lines");
  return same;
}

void TraceNokra(benchmark::State& state) {
  // Each benchmark runs the check before timing, and a failed check skips only that benchmark.
  if (!SameLines(state)) return;
  C_Trace trace;
  StartTrace(trace, "trace.trc");
  for (auto _ : state) trace.Trace(kText);
  // One item per line written.
  state.SetItemsProcessed(state.iterations());
}

void TraceSpdlog(benchmark::State& state) {
  if (!SameLines(state)) return;
  auto logger = SpdlogFile(Path("trace.log"));
  for (auto _ : state) logger->info(kTextUtf8);
  state.SetItemsProcessed(state.iterations());
}

void TracefNokra(benchmark::State& state) {
  if (!SameLines(state)) return;
  C_Trace trace;
  StartTrace(trace, "tracef.trc");
  int i = 0;
  // ++i gives each line a different number, so each call formats new text.
  for (auto _ : state) trace.Tracef(u"request %d took %d ms from %s", ++i, 17, u"host-a");
  state.SetItemsProcessed(state.iterations());
}

void TracefSpdlog(benchmark::State& state) {
  if (!SameLines(state)) return;
  auto logger = SpdlogFile(Path("tracef.log"));
  int i = 0;
  for (auto _ : state) logger->info("request {} took {} ms from {}", ++i, 17, "host-a");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(TraceNokra)->Name("Trace/nokra");
BENCHMARK(TraceSpdlog)->Name("Trace/spdlog");
BENCHMARK(TracefNokra)->Name("Tracef/nokra");
BENCHMARK(TracefSpdlog)->Name("Tracef/spdlog");

}  // namespace

BENCHMARK_MAIN();
