// Converts Shift_JIS to UTF-16 and back, and takes a path apart, with an installed nokra.
#include <nokra/nokra.h>

#include <cstdio>

int main() {
  const char* const sjis = "\202\240bc";  // HIRAGANA LETTER A, then "bc"
  const nokra::C_WString text(sjis);
  const nokra::C_String back = text.ToString();
  const nokra::C_String name = nokra::common::nokra_GetLastNameA("dir/file.txt");
  std::printf("%d units, %d bytes, %s\n", text.Length(), back.Length(), name.GetString());
  const bool ok = text.Length() == 3 && back == sjis && name == "file.txt";
  return ok ? 0 : 1;
}
