// Shift_JIS <-> ISO-2022-JP and EUC-JP: byte classes, the JIS X 0208 arithmetic
// and the string conversions.
#include <nokra/encoding/system.h>

#include "encoding/jis_internal.h"
#include "encoding/buffer_internal.h"

namespace nokra::detail {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// Runs of double-byte characters are entered with ESC $ B (JIS X 0208) and left
// with ESC ( J (JIS X 0201 Roman).
constexpr unsigned char kEnterKanji[] = {kEsc, 0x24, 0x42};
constexpr unsigned char kLeaveKanji[] = {kEsc, 0x28, 0x4A};

inline unsigned char* put3(unsigned char* out, const unsigned char (&bytes)[3]) {
  out[0] = bytes[0];
  out[1] = bytes[1];
  out[2] = bytes[2];
  return out + 3;
}

inline unsigned char* put_code(unsigned char* out, int code) {
  out[0] = static_cast<unsigned char>(code >> 8);
  out[1] = static_cast<unsigned char>(code);
  return out + 2;
}

}  // namespace

std::size_t sjis_to_jis_bytes(const unsigned char* in, std::size_t n, unsigned char* out,
                              bool keep_cr) {
  unsigned char* const start = out;
  bool in_kanji = false;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = in[i];
    if (is_sjis_lead(c) && i + 1 < n) {
      if (!in_kanji) {
        out = put3(out, kEnterKanji);
        in_kanji = true;
      }
      out = put_code(out, sjis_to_jis_code(c, in[i + 1]));
      i += 2;
      // A run goes on only while whole double-byte characters follow; a lead byte
      // cut by the end is copied below, in single-byte mode.
      if (!(i + 1 < n && is_sjis_lead(in[i]))) {
        out = put3(out, kLeaveKanji);
        in_kanji = false;
      }
      continue;
    }
    if (c != kCr || keep_cr) *out++ = c;
    ++i;
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t jis_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  unsigned char* const start = out;
  bool in_kanji = false;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = in[i];
    if (c == kEsc && i + 2 < n) {
      const unsigned char a = in[i + 1];
      const unsigned char b = in[i + 2];
      if (a == 0x24 && (b == 0x42 || b == 0x40)) {  // ESC $ B, ESC $ @
        in_kanji = true;
        i += 3;
        continue;
      }
      if (a == 0x28 && (b == 0x42 || b == 0x4A)) {  // ESC ( B, ESC ( J
        in_kanji = false;
        i += 3;
        continue;
      }
    }
    if (in_kanji && is_jis_kanji(c) && i + 1 < n) {
      out = put_code(out, jis_to_sjis_code(c, in[i + 1]));
      i += 2;
      continue;
    }
    if (c == kLf && (i == 0 || in[i - 1] != kCr)) {
      *out++ = kCr;
      *out++ = kLf;
      ++i;
      continue;
    }
    *out++ = c;
    ++i;
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t euc_to_sjis_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  unsigned char* const start = out;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = in[i];
    if (i + 1 < n) {
      if (c == 0x8E) {  // single shift 2: the half-width katakana byte as it is
        *out++ = in[i + 1];
        i += 2;
        continue;
      }
      if (is_euc_kanji(c)) {
        out = put_code(out, jis_to_sjis_code(c ^ 0x80, in[i + 1] ^ 0x80));
        i += 2;
        continue;
      }
    }
    *out++ = c;
    ++i;
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t sjis_to_euc_bytes(const unsigned char* in, std::size_t n, unsigned char* out) {
  unsigned char* const start = out;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = in[i];
    if (is_sjis_lead(c) && i + 1 < n) {
      const int code = sjis_to_jis_code(c, in[i + 1]);
      *out++ = static_cast<unsigned char>((code >> 8) | 0x80);
      *out++ = static_cast<unsigned char>(code | 0x80);
      i += 2;
      continue;
    }
    if (is_sjis_kana(c)) *out++ = 0x8E;
    *out++ = c;
    ++i;
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace nokra::detail

namespace nokra::common {
namespace {

// The text's first `n` bytes walked into a scratch buffer of `bound` bytes; the
// result is the written text up to its first NUL.
template <class Walk>
C_String convert(const char* text, std::size_t n, std::size_t bound, Walk walk) {
  if (n == 0) return C_String();
  detail::Scratch<unsigned char> scratch(bound);
  unsigned char* out = scratch.data();
  const std::size_t written = walk(reinterpret_cast<const unsigned char*>(text), n, out);
  return detail::result_string(reinterpret_cast<const char*>(out), written);
}

}  // namespace

int System::is_sjis_kanji(unsigned char c) { return detail::is_sjis_lead(c) ? 1 : 0; }
int System::is_sjis_kanji2(unsigned char c) { return detail::is_sjis_trail(c) ? 1 : 0; }
int System::is_sjis_kana(unsigned char c) { return detail::is_sjis_kana(c) ? 1 : 0; }
int System::is_euc_kana(unsigned char c) { return detail::is_euc_kana(c) ? 1 : 0; }
int System::is_euc_kanji(unsigned char c) { return detail::is_euc_kanji(c) ? 1 : 0; }
int System::is_jis_kanji(unsigned char c) { return detail::is_jis_kanji(c) ? 1 : 0; }

int System::jis_to_sjis_char(int j1, int j2) { return detail::jis_to_sjis_code(j1, j2); }
int System::sjis_to_jis_char(int s1, int s2) { return detail::sjis_to_jis_code(s1, s2); }

C_String System::sjis_to_jis(const C_String& text, int keep_cr) {
  const std::size_t n = detail::text_length(text);
  return convert(text.GetString(), n, detail::sjis_to_jis_bound(n),
                 [keep_cr](const unsigned char* in, std::size_t size, unsigned char* out) {
                   return detail::sjis_to_jis_bytes(in, size, out, keep_cr != 0);
                 });
}

C_String System::jis_to_sjis(const C_String& text) {
  const std::size_t n = detail::text_length(text);
  return convert(text.GetString(), n, detail::jis_to_sjis_bound(n), detail::jis_to_sjis_bytes);
}

C_String System::euc_to_sjis(const C_String& text) {
  // The whole byte count, NUL bytes included; the result still ends at the first NUL.
  const std::size_t n = text.Length() > 0 ? static_cast<std::size_t>(text.Length()) : 0;
  return convert(text.GetString(), n, detail::euc_to_sjis_bound(n), detail::euc_to_sjis_bytes);
}

C_String System::sjis_to_euc(const C_String& text) {
  const std::size_t n = detail::text_length(text);
  return convert(text.GetString(), n, detail::sjis_to_euc_bound(n), detail::sjis_to_euc_bytes);
}

}  // namespace nokra::common
