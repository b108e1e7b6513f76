// Converts Shift_JIS to UTF-16 and back with an installed nokra.
#include <nokra/nokra.h>

#include <cstdio>

int main() {
  const nokra::C_WString text("\x82\xA0" "bc");
  const nokra::C_String back = text.ToString();
  std::printf("%d units, %d bytes\n", text.Length(), back.Length());
  return text.Length() == 3 && back == "\x82\xA0" "bc" ? 0 : 1;
}
