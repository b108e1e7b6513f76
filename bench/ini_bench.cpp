// Settings files of 10,000 entries: looking up the last key, and changing a
// middle key and saving, with C_IniFile beside inih (which parses the whole
// file on every lookup) and SimpleIni (which loads and writes the whole file).
//
// Every implementation works on its own copy of the file, made in a fresh
// temporary directory at start and removed at the end.
// SimpleIni header-only, without its UTF-8 conversion layer: byte text as is,
// its fastest form; the implementation comes from the header too.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>
#include <stdlib.h>

#include <nokra/files/c_ini_file.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kEntries = 10000;
constexpr const char* kLastKey = "key09999";
constexpr const char* kLastValue = "value of entry 9999";
constexpr const char* kMiddleKey = "key05000";
// Values of two lengths, so every change moves the rest of the file.
constexpr const char* kNewValues[2] = {"short", "a somewhat longer value"};

std::string g_dir;

std::string EntryText() {
  std::string text;
  char line[64];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(line, sizeof line, "key%05d = value of entry %d\r\n", i, i);
    text += line;
  }
  return text;
}

// A fresh copy of the settings file under `name`; its path.
std::string MakeFile(const char* name) {
  static const std::string text = EntryText();
  const std::string path = g_dir + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// The temporary directory's path is ASCII, which the byte-text conversion keeps.
nokra::C_WString WidePath(const std::string& path) { return nokra::C_WString(path.c_str()); }

// inih calls this for every entry; it keeps the value of the wanted key.
struct InihLookup {
  const char* key;
  std::string value;
};
int InihHandler(void* user, const char* section, const char* name, const char* value) {
  auto* lookup = static_cast<InihLookup*>(user);
  if (section[0] == 0 && std::strcmp(name, lookup->key) == 0) lookup->value = value;
  return 1;
}

void Lookup_Nokra(benchmark::State& state) {
  nokra::C_IniFile ini(WidePath(MakeFile("lookup-nokra.ini")));
  if (ini.GetStr(kLastKey) != kLastValue) {
    state.SkipWithError("wrong value");
    return;
  }
  for (auto _ : state) {
    nokra::C_String value = ini.GetStr(kLastKey);
    benchmark::DoNotOptimize(value.GetString());
  }
}
BENCHMARK(Lookup_Nokra)->Name("Lookup/Nokra")->Unit(benchmark::kMicrosecond);

void Lookup_Inih(benchmark::State& state) {
  const std::string path = MakeFile("lookup-inih.ini");
  InihLookup lookup{kLastKey, {}};
  if (ini_parse(path.c_str(), InihHandler, &lookup) != 0 || lookup.value != kLastValue) {
    state.SkipWithError("wrong value");
    return;
  }
  for (auto _ : state) {
    lookup.value.clear();
    ini_parse(path.c_str(), InihHandler, &lookup);
    benchmark::DoNotOptimize(lookup.value.data());
  }
}
BENCHMARK(Lookup_Inih)->Name("Lookup/Inih")->Unit(benchmark::kMicrosecond);

void Lookup_SimpleIni(benchmark::State& state) {
  const std::string path = MakeFile("lookup-simpleini.ini");
  for (auto _ : state) {
    CSimpleIniA ini;
    ini.LoadFile(path.c_str());
    const char* value = ini.GetValue("", kLastKey);
    if (value == nullptr || std::strcmp(value, kLastValue) != 0) {
      state.SkipWithError("wrong value");
      return;
    }
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(Lookup_SimpleIni)->Name("Lookup/SimpleIni")->Unit(benchmark::kMicrosecond);

void Change_Nokra(benchmark::State& state) {
  nokra::C_IniFile ini(WidePath(MakeFile("change-nokra.ini")));
  int turn = 0;
  for (auto _ : state) {
    ini.SetStr(kMiddleKey, kNewValues[turn ^= 1]);
    if (ini.Commit() != 1) {
      state.SkipWithError("commit failed");
      return;
    }
  }
  if (ini.GetStr(kMiddleKey) != kNewValues[turn] || ini.GetStr(kLastKey) != kLastValue)
    state.SkipWithError("wrong file");
}
BENCHMARK(Change_Nokra)->Name("ChangeAndSave/Nokra")->Unit(benchmark::kMicrosecond);

void Change_SimpleIni(benchmark::State& state) {
  const std::string path = MakeFile("change-simpleini.ini");
  int turn = 0;
  for (auto _ : state) {
    CSimpleIniA ini;
    ini.LoadFile(path.c_str());
    ini.SetValue("", kMiddleKey, kNewValues[turn ^= 1]);
    if (ini.SaveFile(path.c_str()) < 0) {
      state.SkipWithError("save failed");
      return;
    }
  }
  CSimpleIniA check;
  check.LoadFile(path.c_str());
  const char* middle = check.GetValue("", kMiddleKey);
  const char* last = check.GetValue("", kLastKey);
  if (middle == nullptr || std::strcmp(middle, kNewValues[turn]) != 0 || last == nullptr ||
      std::strcmp(last, kLastValue) != 0)
    state.SkipWithError("wrong file");
}
BENCHMARK(Change_SimpleIni)->Name("ChangeAndSave/SimpleIni")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_dir = (std::filesystem::temp_directory_path() / "nokra-bench-XXXXXX").string();
  if (mkdtemp(g_dir.data()) == nullptr) return 1;
  benchmark::AddCustomContext("file", std::to_string(kEntries) + " entries, " +
                                          std::to_string(EntryText().size()) + " bytes");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
  return 0;
}
