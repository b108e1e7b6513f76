// Fuzz target: the settings-file line format and a settings file of any bytes.
// - Every line, as bytes and as UTF-16 units, reads either as no entry or as a
//   key without space or '=' and a value offset behind a '='.
// - A key and value the classes accept (the input split at its first NUL),
//   written as "key = value", read back as themselves unless the value begins
//   with a space or '=', which the format passes over.
// - The input as a whole file: a value set and committed reads back, through
//   a change that moves the rest of the file and one that does not.
#include <nokra/files/c_ini_file.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/ini_format_internal.h"
#include "fuzz_support.h"

namespace {

using nokra::C_IniFile;
using nokra::C_String;
using nokra::C_WString;
using nokra::detail::IniEntry;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

template <class Unit>
void CheckLine(const Unit* line, int length) {
  IniEntry entry{-1, -1};
  if (!nokra::detail::parse_ini_line(line, length, &entry)) return;
  Check(length > 0 && line[0] != Unit('#') && line[0] != Unit(' '));
  Check(entry.key_length >= 0 && entry.key_length <= entry.value_offset &&
        entry.value_offset <= length);
  bool equals = false;
  for (int i = 0; i < entry.key_length; ++i) Check(line[i] != Unit(' ') && line[i] != Unit('='));
  for (int i = entry.key_length; i < entry.value_offset; ++i) equals |= line[i] == Unit('=');
  Check(equals);
  if (entry.value_offset < length)
    Check(line[entry.value_offset] != Unit(' ') && line[entry.value_offset] != Unit('='));
}

template <class Unit>
void CheckRoundTrip(const Unit* key, int key_length, const Unit* value, int value_length) {
  using nokra::detail::is_ini_key;
  using nokra::detail::is_ini_value;
  if (!is_ini_key(key, key_length) || !is_ini_value(value, value_length)) return;
  if (value_length > 0 && (value[0] == Unit(' ') || value[0] == Unit('='))) return;
  std::vector<Unit> line(key, key + key_length);
  for (const char c : {' ', '=', ' '}) line.push_back(Unit(c));
  line.insert(line.end(), value, value + value_length);
  IniEntry entry{-1, -1};
  Check(nokra::detail::parse_ini_line(line.data(), static_cast<int>(line.size()), &entry));
  Check(entry.key_length == key_length && entry.value_offset == key_length + 3);
}

template <class Unit>
void CheckUnits(const Unit* units, int count) {
  // Each line between CR and LF units.
  int start = 0;
  for (int i = 0; i <= count; ++i) {
    if (i == count || units[i] == Unit('\r') || units[i] == Unit('\n')) {
      CheckLine(units + start, i - start);
      start = i + 1;
    }
  }
  int split = 0;
  while (split < count && units[split] != 0) ++split;
  if (split < count) CheckRoundTrip(units, split, units + split + 1, count - split - 1);
}

// A directory of its own for the whole run, removed when the process ends.
struct ScratchDir {
  ScratchDir() {
    dir = (std::filesystem::temp_directory_path() / "nokra-ini-fuzz-XXXXXX").string();
    Check(mkdtemp(dir.data()) != nullptr);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

const std::string& ScratchFile() {
  static const ScratchDir scratch;
  static const std::string path = scratch.dir + "/fuzz.ini";
  return path;
}

void CheckFile(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ScratchFile();
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(size == 0 || std::fwrite(data, 1, size, file) == size);
  std::fclose(file);
  {
    C_IniFile ini{C_WString(path.c_str())};
    Check(ini.IsOpen() == 1);
    for (const char* value : {"1", "a longer value", "22"}) {
      ini.SetStr("fz", value);
      Check(ini.Commit() == 1);
      Check(ini.GetStr("fz") == value);
    }
    Check(ini.DeleteStr("fz") == 1);
    Check(ini.Commit() == 1);
  }
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const C_String bytes = AsString(data, size);
  CheckUnits(bytes.GetString(), bytes.Length());
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  CheckUnits(units.data(), static_cast<int>(units.size()));
  CheckFile(data, size);
  return 0;
}
