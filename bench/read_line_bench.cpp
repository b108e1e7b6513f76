// Lines per second of C_FileStream::ReadLineA over a file of lines of about 80
// bytes, beside std::getline on an std::ifstream of the same file; and
// ReadLineW over the same text in UTF-16.
//
// The files are made in a fresh temporary directory at start and removed at
// the end. The byte file's size in MiB comes from NOKRA_READ_LINE_BENCH_MIB
// (default 4; 100 makes the large run); the UTF-16 file is twice as large.
// The counter peak_rss_mib is the process's peak resident memory so far: it
// stays the same whatever the file size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <nokra/files/c_file_stream.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

struct BenchFiles {
  std::string dir;
  std::string bytes_path;  // byte text
  std::string wide_path;   // the same text as UTF-16, native order
  std::int64_t bytes = 0;  // of the byte file
  std::int64_t lines = 0;
};

BenchFiles g_files;

std::size_t SizeInBytes() {
  const char* mib = std::getenv("NOKRA_READ_LINE_BENCH_MIB");
  long value = mib != nullptr ? std::strtol(mib, nullptr, 10) : 0;
  if (value <= 0) value = 4;
  return static_cast<std::size_t>(value) << 20;
}

// Lines of 40 to 120 bytes (about 80 on average), mostly ended by LF, some by
// CR LF, written a block at a time so making them takes little memory.
void MakeFiles(BenchFiles& files, std::size_t size) {
  std::string dir = (std::filesystem::temp_directory_path() / "nokra-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  files.dir = dir;
  files.bytes_path = dir + "/lines.txt";
  files.wide_path = dir + "/lines-utf16.txt";
  std::ofstream out(files.bytes_path, std::ios::binary | std::ios::trunc);
  std::ofstream wide_out(files.wide_path, std::ios::binary | std::ios::trunc);
  std::string block;
  std::u16string wide;
  std::uint32_t seed = 12345;
  while (static_cast<std::size_t>(files.bytes) < size) {
    block.clear();
    for (int i = 0; i < 1024; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t start = block.size();
      block += "entry ";
      block += std::to_string(files.lines % 100000);
      block += " = ";
      block.append(40 + (seed >> 16) % 81 - (block.size() - start), 'x');
      block += (seed & 0x700) == 0 ? "\r\n" : "\n";
      ++files.lines;
    }
    wide.assign(block.begin(), block.end());  // ASCII: each byte is one unit
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    wide_out.write(reinterpret_cast<const char*>(wide.data()),
                   static_cast<std::streamsize>(wide.size() * sizeof(char16_t)));
    files.bytes += static_cast<std::int64_t>(block.size());
  }
  if (!out || !wide_out) std::abort();
}

nokra::C_WString WidePath(const std::string& utf8) {
  using nokra::platform::kCodePageUtf8;
  const int units =
      nokra::platform::multi_byte_to_wide_char(kCodePageUtf8, utf8.c_str(), -1, nullptr, 0);
  std::vector<char16_t> wide(static_cast<std::size_t>(units > 0 ? units : 1));
  nokra::platform::multi_byte_to_wide_char(kCodePageUtf8, utf8.c_str(), -1, wide.data(), units);
  return nokra::C_WString(wide.data());
}

double PeakRssMib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void Report(benchmark::State& state, std::int64_t lines, std::int64_t file_bytes) {
  if (lines != g_files.lines * static_cast<std::int64_t>(state.iterations()))
    state.SkipWithError("wrong line count");
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(file_bytes * static_cast<std::int64_t>(state.iterations()));
  state.counters["peak_rss_mib"] = PeakRssMib();
}

// Reads the whole file line by line per iteration, through one string.
template <class Text, int (nokra::C_FileStream::*kReadLine)(Text*)>
void ReadLines(benchmark::State& state, const std::string& path, std::int64_t file_bytes) {
  nokra::C_FileStream stream(WidePath(path), nokra::file_open::_O_BINARY);
  if (!stream.IsOpen()) {
    state.SkipWithError("open failed");
    return;
  }
  Text line;
  std::int64_t lines = 0;
  for (auto _ : state) {
    stream.Seek64(0, 0);
    while ((stream.*kReadLine)(&line) >= 0) ++lines;
    benchmark::DoNotOptimize(line.GetString());
  }
  Report(state, lines, file_bytes);
}

void ReadLineA(benchmark::State& state) {
  ReadLines<nokra::C_String, &nokra::C_FileStream::ReadLineA>(state, g_files.bytes_path,
                                                              g_files.bytes);
}
BENCHMARK(ReadLineA)->Name("ReadLineA/Nokra")->Unit(benchmark::kMillisecond);

// Peer: buffered reading through the standard library (LF only; the CR of a
// CR LF stays in the line).
void StdGetline(benchmark::State& state) {
  std::ifstream in(g_files.bytes_path, std::ios::binary);
  std::string line;
  std::int64_t lines = 0;
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    while (std::getline(in, line)) ++lines;
    benchmark::DoNotOptimize(line.data());
  }
  Report(state, lines, g_files.bytes);
}
BENCHMARK(StdGetline)->Name("ReadLineA/StdGetline")->Unit(benchmark::kMillisecond);

// The same lines in UTF-16: bytes per second against ReadLineA's.
void ReadLineW(benchmark::State& state) {
  ReadLines<nokra::C_WString, &nokra::C_FileStream::ReadLineW>(state, g_files.wide_path,
                                                               2 * g_files.bytes);
}
BENCHMARK(ReadLineW)->Name("ReadLineW/Nokra")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakeFiles(g_files, SizeInBytes());
  benchmark::AddCustomContext("file", std::to_string(g_files.bytes) + " bytes, " +
                                          std::to_string(g_files.lines) + " lines");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_files.dir, ec);
  return 0;
}
