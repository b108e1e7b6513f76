// Listing a directory of 10,000 files with each entry's size and last write
// time: C_Find::Start beside std::filesystem, and readdir + statx as the floor.
//
// The directory is made in a fresh temporary directory at start and removed at
// the end. Files hold 0 to 999 bytes, so sizes differ.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <nokra/encoding/system.h>
#include <nokra/files/c_find.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;

// The directory's path and the sum of its file sizes, which Run uses as the expected total.
struct BenchDir {
  std::string path;
  std::int64_t total_size = 0;
};

// Filled by main before any benchmark runs; the listers read it through their lambdas.
BenchDir g_dir;

void MakeDirectory(BenchDir& dir) {
  std::string path = (fs::temp_directory_path() / "nokra-bench-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets the string's writable
  // buffer. Without a directory nothing can be listed, so the program aborts.
  if (mkdtemp(path.data()) == nullptr) std::abort();
  dir.path = path;
  const std::string bytes(1000, 'x');
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = path + "/file-" + std::to_string(i) + ".dat";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd == -1) std::abort();
    // (i * 7919) % 1000 gives sizes from 0 to 999: i = 1 gives 919 and i = 2 gives 838. The
    // largest product, 79181081, fits in an int.
    const std::size_t size = static_cast<std::size_t>(i * 7919) % bytes.size();
    // A short write aborts, so total_size always matches the bytes on disk.
    if (write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
    dir.total_size += static_cast<std::int64_t>(size);
  }
}

// What each lister gives per entry, so all of them do the same work.
struct Listed {
  std::int64_t entries = 0;
  std::int64_t size = 0;
  // Write times are XOR-folded, so every entry's time is read and the result does not depend on
  // listing order.
  std::int64_t time = 0;
};

Listed ListNokra(const nokra::C_WString& pattern) {
  Listed listed;
  nokra::C_Find find;
  // Any return other than 1 yields an empty result, which Run's check rejects.
  if (find.Start(pattern, 0) != 1) return listed;
  for (nokra::tag_FindInfo* e = find.GetFindInfoFirst(); e != nullptr; e = find.GetFindInfoNext()) {
    ++listed.entries;
    listed.size += e->size;
    listed.time ^= e->time_write;
  }
  return listed;
}

// The same with names kept, as C_Find keeps them.
Listed ListStdFilesystem(const std::string& path) {
  Listed listed;
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
    names.push_back(entry.path().filename());
    ++listed.entries;
    listed.size += static_cast<std::int64_t>(entry.file_size());
    // Times only feed the XOR; Run compares counts and sizes, never times.
    listed.time ^=
        std::chrono::duration_cast<std::chrono::seconds>(entry.last_write_time().time_since_epoch())
            .count();
  }
  benchmark::DoNotOptimize(names.data());
  return listed;
}

// One readdir pass and one statx per entry, names kept: the least any lister
// must do.
Listed ListPosix(const std::string& path) {
  Listed listed;
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return listed;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct statx record {};
    // statx is resolved relative to the open directory's descriptor, so no full path is built. An
    // entry that fails is skipped, which lowers the count and fails Run's check.
    if (statx(dirfd(dir), entry->d_name, 0, STATX_BASIC_STATS, &record) != 0) continue;
    names.emplace_back(name);
    ++listed.entries;
    listed.size += static_cast<std::int64_t>(record.stx_size);
    listed.time ^= record.stx_mtime.tv_sec;
  }
  closedir(dir);
  benchmark::DoNotOptimize(names.data());
  return listed;
}

template <typename Lister>
void Run(benchmark::State& state, Lister list) {
  // One untimed call is checked against kFiles and the total size; on a mismatch the benchmark is
  // skipped before any timing.
  const Listed reference = list();
  if (reference.entries != kFiles || reference.size != g_dir.total_size) {
    state.SkipWithError("wrong listing");
    return;
  }
  for (auto _ : state) {
    Listed listed = list();
    benchmark::DoNotOptimize(listed);
  }
  // Items are files, so the reported rate is files per second.
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void ListDirectoryNokra(benchmark::State& state) {
  const std::string pattern = g_dir.path + "/*";
  // The pattern is converted from UTF-8 to UTF-16 once, outside the timed loop.
  const nokra::C_WString wide =
      nokra::common::System::_utf8_to_utf16(pattern.data(), static_cast<int>(pattern.size()));
  Run(state, [&] { return ListNokra(wide); });
}

void ListDirectoryStdFilesystem(benchmark::State& state) {
  Run(state, [&] { return ListStdFilesystem(g_dir.path); });
}

void ListDirectoryPosix(benchmark::State& state) {
  Run(state, [&] { return ListPosix(g_dir.path); });
}

BENCHMARK(ListDirectoryNokra)->Name("ListDirectory/Nokra")->Unit(benchmark::kMillisecond);
BENCHMARK(ListDirectoryStdFilesystem)
    ->Name("ListDirectory/StdFilesystem")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ListDirectoryPosix)->Name("ListDirectory/ReaddirStatx")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The directory is made only after the arguments are accepted, so a bad flag leaves nothing
  // behind.
  MakeDirectory(g_dir);
  benchmark::AddCustomContext("directory", std::to_string(kFiles) + " files");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload reports failure instead of throwing, so exit proceeds either way.
  fs::remove_all(g_dir.path, ec);
  return 0;
}
