// Converts Shift_JIS to UTF-16 and back, and takes a path apart, with an installed nokra.
#include <nokra/nokra.h>

#include <cstdio>

int main() {
  const nokra::C_WString text(
      "\x82\xA0"
      "bc");
  const nokra::C_String back = text.ToString();
  const nokra::C_String name = nokra::common::nokra_GetLastNameA("dir/file.txt");
  std::printf("%d units, %d bytes, %s\n", text.Length(), back.Length(), name.GetString());
  return text.Length() == 3 &&
                 back ==
                     "\x82\xA0"
                     "bc" &&
                 name == "file.txt"
             ? 0
             : 1;
}
