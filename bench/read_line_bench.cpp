// Lines per second of C_FileStream::ReadLineA over a file of short lines,
// beside std::getline on an std::ifstream of the same file.
//
// The file is made in a fresh temporary directory at start and removed at the
// end. Its size in MiB comes from NOKRA_READ_LINE_BENCH_MIB (default 4; 100
// makes the large run).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <nokra/files/c_file_stream.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

struct BenchFile {
  std::string dir;
  std::string path;
  std::int64_t bytes = 0;
  std::int64_t lines = 0;
};

BenchFile g_file;

std::size_t SizeInBytes() {
  const char* mib = std::getenv("NOKRA_READ_LINE_BENCH_MIB");
  long value = mib != nullptr ? std::strtol(mib, nullptr, 10) : 0;
  if (value <= 0) value = 4;
  return static_cast<std::size_t>(value) << 20;
}

// Lines of 8 to 60 bytes, mostly ended by LF, some by CR LF.
void MakeFile(BenchFile& file, std::size_t size) {
  std::string dir = (std::filesystem::temp_directory_path() / "nokra-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  file.dir = dir;
  file.path = dir + "/lines.txt";
  std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
  std::string block;
  std::uint32_t seed = 12345;
  while (static_cast<std::size_t>(file.bytes) < size) {
    block.clear();
    for (int i = 0; i < 1024; ++i) {
      seed = seed * 1103515245u + 12345u;
      block += "entry ";
      block += std::to_string(file.lines % 100000);
      block.append((seed >> 16) % 48, 'x');
      block += (seed & 0x700) == 0 ? "\r\n" : "\n";
      ++file.lines;
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    file.bytes += static_cast<std::int64_t>(block.size());
  }
}

nokra::C_WString WidePath(const std::string& utf8) {
  using nokra::platform::kCodePageUtf8;
  const int units =
      nokra::platform::multi_byte_to_wide_char(kCodePageUtf8, utf8.c_str(), -1, nullptr, 0);
  std::vector<char16_t> wide(static_cast<std::size_t>(units > 0 ? units : 1));
  nokra::platform::multi_byte_to_wide_char(kCodePageUtf8, utf8.c_str(), -1, wide.data(), units);
  return nokra::C_WString(wide.data());
}

void ReadLineA(benchmark::State& state) {
  nokra::C_FileStream stream(WidePath(g_file.path), nokra::file_open::_O_BINARY);
  if (!stream.IsOpen()) {
    state.SkipWithError("open failed");
    return;
  }
  nokra::C_String line;
  std::int64_t lines = 0;
  for (auto _ : state) {
    stream.Seek64(0, 0);
    while (stream.ReadLineA(&line) >= 0) ++lines;
    benchmark::DoNotOptimize(line.GetString());
  }
  if (lines != g_file.lines * static_cast<std::int64_t>(state.iterations()))
    state.SkipWithError("wrong line count");
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(g_file.bytes * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(ReadLineA)->Unit(benchmark::kMillisecond);

// Peer: buffered reading through the standard library (LF only; the CR of a
// CR LF stays in the line).
void StdGetline(benchmark::State& state) {
  std::ifstream in(g_file.path, std::ios::binary);
  std::string line;
  std::int64_t lines = 0;
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(line.data());
  }
  if (lines != g_file.lines * static_cast<std::int64_t>(state.iterations()))
    state.SkipWithError("wrong line count");
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(g_file.bytes * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(StdGetline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakeFile(g_file, SizeInBytes());
  benchmark::AddCustomContext("file", std::to_string(g_file.bytes) + " bytes, " +
                                          std::to_string(g_file.lines) + " lines");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_file.dir, ec);
  return 0;
}
