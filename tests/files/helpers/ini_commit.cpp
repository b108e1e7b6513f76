// A settings commit as its own process, for the crash tests to kill or fail:
//   nokra_ini_commit byte|wide FILE set KEY VALUE
//   nokra_ini_commit byte|wide FILE delete KEY
//   nokra_ini_commit byte|wide FILE lock
// Keys and values are ASCII. Prints the commit's result ("1" or "0") and exits
// with 0 when it was 1, else 1; 2 for bad usage. `lock` only takes the lock
// (which undoes a change cut short) and prints Lock's result.
#include <nokra/files/c_ini_file.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

nokra::C_WString widen(const char* ascii) {
  nokra::C_WString text;
  for (; *ascii != 0; ++ascii) text._appendchar(static_cast<char16_t>(*ascii));
  return text;
}

template <class Ini, class Text>
int commit(const char* file, int argc, char** argv, Text (*text)(const char*)) {
  Ini ini(widen(file));
  if (std::strcmp(argv[3], "lock") == 0 && argc == 4) {
    const int locked = ini.Lock(0);
    std::printf("%d\n", locked);
    return locked == 0 ? 0 : 1;
  }
  if (std::strcmp(argv[3], "set") == 0 && argc == 6) {
    ini.SetStr(text(argv[4]), text(argv[5]));
  } else if (std::strcmp(argv[3], "delete") == 0 && argc == 5) {
    ini.DeleteStr(text(argv[4]));
  } else {
    return 2;
  }
  const int result = ini.Commit();
  std::printf("%d\n", result);
  std::fflush(stdout);
  return result == 1 ? 0 : 1;
}

nokra::C_String bytes(const char* ascii) { return nokra::C_String(ascii); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  if (std::strcmp(argv[1], "byte") == 0)
    return commit<nokra::C_IniFile, nokra::C_String>(argv[2], argc, argv, bytes);
  if (std::strcmp(argv[1], "wide") == 0)
    return commit<nokra::C_WIniFile, nokra::C_WString>(argv[2], argc, argv, widen);
  return 2;
}
