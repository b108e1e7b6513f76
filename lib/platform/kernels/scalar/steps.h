// One-character steps that every level's conversion kernels take between their
// vector blocks. Defined here, outside any wider target region, and inlined.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nokra::platform::steps {

// One well-formed UTF-8 character of one to three bytes at p (`left` bytes
// there) as one unit: the bytes taken, or 0 for anything else (a four-byte
// sequence, an ill-formed one, a cut one).
static inline std::size_t utf8_char(const unsigned char* p, std::size_t left, char16_t& unit) {
  const unsigned b = p[0];
  if (b < 0x80) {
    unit = static_cast<char16_t>(b);
    return 1;
  }
  if (b >= 0xC2 && b < 0xE0 && left >= 2 && (p[1] & 0xC0) == 0x80) {
    unit = static_cast<char16_t>((b & 0x1F) << 6 | (p[1] & 0x3F));
    return 2;
  }
  if (b >= 0xE0 && b < 0xF0 && left >= 3) {
    const unsigned c1 = p[1];
    const unsigned c2 = p[2];
    const unsigned cp = (b & 0x0F) << 12 | (c1 & 0x3F) << 6 | (c2 & 0x3F);
    if ((((c1 & 0xC0) ^ 0x80) | ((c2 & 0xC0) ^ 0x80)) == 0 && cp >= 0x800 && cp - 0xD800 >= 0x800) {
      unit = static_cast<char16_t>(cp);
      return 3;
    }
  }
  return 0;
}

// One unit that is not a surrogate as UTF-8 at out: the bytes written, or 0
// (nothing written) for a surrogate.
static inline std::size_t utf16_unit(unsigned u, unsigned char* out) {
  if (u < 0x80) {
    out[0] = static_cast<unsigned char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | u >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u - 0xD800 < 0x800) return 0;
  out[0] = static_cast<unsigned char>(0xE0 | u >> 12);
  out[1] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  return 3;
}

// utf8_char at p[i], the unit written at out[o]: false (nothing taken) at a
// character it does not take.
static inline bool take_utf8_char(const unsigned char* p, std::size_t n, std::size_t& i,
                                  char16_t* out, std::size_t& o) {
  char16_t unit;
  const std::size_t taken = utf8_char(p + i, n - i, unit);
  if (taken == 0) return false;
  out[o++] = unit;
  i += taken;
  return true;
}

// utf16_unit on p[i], written at out + o: false (nothing taken) at a surrogate.
static inline bool take_utf16_unit(const char16_t* p, std::size_t& i, unsigned char* out,
                                   std::size_t& o) {
  const std::size_t written = utf16_unit(p[i], out + o);
  if (written == 0) return false;
  o += written;
  ++i;
  return true;
}

}  // namespace nokra::platform::steps
