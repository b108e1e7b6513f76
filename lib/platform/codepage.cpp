// Temporary stand-in for the code-page service, replaced by the table-driven one.
#include "platform/codepage.h"
#include <iconv.h>
#include <cstring>
#include <cerrno>
#include <vector>
namespace nokra::platform {
static int conv(const char* to, const char* from, const char* src, size_t n, char* dst, size_t cap) {
  iconv_t cd = iconv_open(to, from);
  char* in = const_cast<char*>(src); size_t inl = n; char* out = dst; size_t outl = cap;
  while (inl > 0) {
    if (iconv(cd, &in, &inl, &out, &outl) == (size_t)-1) {
      if (errno == E2BIG) { iconv_close(cd); return -1; }
      // skip one unit
      size_t step = strcmp(from, "UTF-16LE") == 0 ? 2 : 1;
      if (inl < step) break;
      in += step; inl -= step;
      if (strcmp(to, "UTF-16LE") == 0) { if (outl < 2) { iconv_close(cd); return -1; } out[0] = (char)0xFB; out[1] = 0x30; out += 2; outl -= 2; }
      else { if (outl < 1) { iconv_close(cd); return -1; } *out++ = '?'; outl--; }
    }
  }
  iconv_close(cd);
  return (int)(cap - outl);
}
int multi_byte_to_wide_char(unsigned cp, const char* s, int len, char16_t* d, int cap) {
  if (!s || len == 0) return 0;
  size_t n = len < 0 ? strlen(s) + 1 : (size_t)len;
  std::vector<char> buf(n * 4 + 8);
  int r = conv("UTF-16LE", cp == 65001 ? "UTF-8" : "CP932", s, n, buf.data(), buf.size());
  if (r <= 0) return 0;
  int units = r / 2;
  if (cap == 0) return units;
  if (units > cap) return 0;
  memcpy(d, buf.data(), r);
  return units;
}
int wide_char_to_multi_byte(unsigned cp, const char16_t* s, int len, char* d, int cap, int* ud) {
  if (ud) *ud = 0;
  if (!s || len == 0) return 0;
  size_t n = 0; if (len < 0) { while (s[n]) ++n; ++n; } else n = len;
  std::vector<char> buf(n * 4 + 8);
  int r = conv(cp == 65001 ? "UTF-8" : "CP932", "UTF-16LE", (const char*)s, n * 2, buf.data(), buf.size());
  if (r <= 0) return 0;
  if (cap == 0) return r;
  if (r > cap) return 0;
  memcpy(d, buf.data(), r);
  return r;
}
}
