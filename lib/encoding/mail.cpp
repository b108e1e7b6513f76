// Mail encodings: Base64 and ISO-2022-JP encoded words, quoted-printable,
// the 16-bit CRC and content types by file-name extension.
#include <nokra/encoding/system.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "encoding/buffer_internal.h"
#include "platform/mime_types.h"
#include "strings/string_access_internal.h"

namespace nokra::common {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof kAlphabet == 64 + 1);

constexpr char kPrefix[] = "=?ISO-2022-JP?B?";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
static_assert(kPrefixLength == 16);
constexpr char kSuffix[] = "?=";
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;

// Base64 values by byte; kNotBase64 for every byte outside the alphabet.
constexpr std::uint8_t kNotBase64 = 0xFF;
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotBase64);
  for (std::uint8_t v = 0; v < 64; ++v) values[static_cast<unsigned char>(kAlphabet[v])] = v;
  return values;
}();

// The two characters of every 12-bit value: the encoder writes a group of
// three bytes with two lookups instead of four.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (unsigned v = 0; v < 4096; ++v) pairs[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return pairs;
}();

// The decoder's lookups: the value of a group's k-th character already placed
// at its bits of the 24-bit group (k = 0 highest). A byte outside the alphabet
// sets bit 24 instead, so one test of the four lookups OR-ed together finds
// any of them.
constexpr std::uint32_t kBadGroup = std::uint32_t{1} << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> kPlaced = [] {
  std::array<std::array<std::uint32_t, 256>, 4> placed{};
  for (unsigned k = 0; k < 4; ++k) {
    for (unsigned c = 0; c < 256; ++c) {
      placed[k][c] =
          kValues[c] == kNotBase64 ? kBadGroup : std::uint32_t{kValues[c]} << (18 - 6 * k);
    }
  }
  return placed;
}();

// A result of known greatest length, written in place and handed to the string
// without a copy (short results go inline).
class Output {
 public:
  explicit Output(std::size_t capacity) {
    if (capacity + 1 > sizeof local_) {
      heap_ = std::make_unique_for_overwrite<char[]>(capacity + 1);
      data_ = heap_.get();
    }
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  char* data() { return data_; }

  // The first n bytes as the result. n never exceeds the capacity, which
  // callers keep below INT_MAX.
  C_String take(std::size_t n) {
    if (heap_ == nullptr || n + 1 < static_cast<std::size_t>(detail::kInlineUnits)) {
      return detail::StringAccess::make(data_, static_cast<int>(n));
    }
    data_[n] = 0;
    return detail::StringAccess::adopt(heap_.release(), static_cast<int>(n));
  }

 private:
  char local_[64];
  std::unique_ptr<char[]> heap_;
  char* data_ = local_;
};

// Base64 of n bytes into out: 4 characters for each group of three, the last
// group padded with '='. Returns the characters written.
std::size_t encode_base64(const unsigned char* in, std::size_t n, char* out) {
  char* const start = out;
  for (; n >= 3; n -= 3, in += 3, out += 4) {
    const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    std::memcpy(out, kPairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[group & 0xFFF].data(), 2);
  }
  if (n == 1) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[(in[0] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
    out += 4;
  } else if (n == 2) {
    out[0] = kAlphabet[in[0] >> 2];
    out[1] = kAlphabet[(in[0] & 3) << 4 | in[1] >> 4];
    out[2] = kAlphabet[(in[1] & 15) << 2];
    out[3] = '=';
    out += 4;
  }
  return static_cast<std::size_t>(out - start);
}

// Decodes the Base64 characters [in, in + n) into out up to the first
// character outside the alphabet. A group cut short, by that character or by
// the end, gives the whole bytes its characters hold: 2 characters give one
// byte, 3 give two. Returns the bytes written (at most 3 for every 4 read).
std::size_t decode_base64(const unsigned char* in, std::size_t n, unsigned char* out) {
  unsigned char* const start = out;
  for (; n >= 4; n -= 4, in += 4, out += 3) {
    const std::uint32_t group =
        kPlaced[0][in[0]] | kPlaced[1][in[1]] | kPlaced[2][in[2]] | kPlaced[3][in[3]];
    if ((group & kBadGroup) != 0) break;
    out[0] = static_cast<unsigned char>(group >> 16);
    out[1] = static_cast<unsigned char>(group >> 8);
    out[2] = static_cast<unsigned char>(group);
  }
  // The last group: the characters before the first one outside the alphabet.
  std::uint8_t v[3] = {0, 0, 0};
  std::size_t valid = 0;
  while (valid < 3 && valid < n && kValues[in[valid]] != kNotBase64) {
    v[valid] = kValues[in[valid]];
    ++valid;
  }
  if (valid >= 2) *out++ = static_cast<unsigned char>(v[0] << 2 | v[1] >> 4);
  if (valid >= 3) *out++ = static_cast<unsigned char>(v[1] << 4 | v[2] >> 2);
  return static_cast<std::size_t>(out - start);
}

constexpr unsigned char ascii_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Whether the encoded-word prefix, in any letter case, starts at p (which has
// at least kPrefixLength bytes).
bool starts_with_prefix(const unsigned char* p) {
  for (std::size_t i = 0; i < kPrefixLength; ++i) {
    if (ascii_lower(p[i]) != ascii_lower(static_cast<unsigned char>(kPrefix[i]))) return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// CRC-16 with the generator 0x1021, most significant bit first. kCrcTables[0]
// is the byte table; kCrcTables[k][v] is the CRC of v followed by k zero
// bytes, so eight bytes are folded in with eight independent lookups.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned crc = v << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    tables[0][v] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned prev = tables[k - 1][v];
      tables[k][v] = static_cast<std::uint16_t>((prev << 8) ^ tables[0][prev >> 8]);
    }
  }
  return tables;
}();

// CRC-16/XMODEM of n bytes (initial value 0, no final XOR).
unsigned crc16_xmodem(const unsigned char* p, std::size_t n) {
  const auto& t = kCrcTables;
  unsigned crc = 0;
  for (; n >= 8; n -= 8, p += 8) {
    crc ^= unsigned{p[0]} << 8 | p[1];
    crc = t[7][crc >> 8] ^ t[6][crc & 0xFF] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^
          t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = ((crc << 8) ^ t[0][(crc >> 8) ^ *p]) & 0xFFFF;
  return crc;
}

}  // namespace

char System::base64_convtobase(char value) {
  const auto v = static_cast<unsigned char>(value);
  return v < 64 ? kAlphabet[v] : '=';
}

char System::base64_basetoconv(char c) {
  const std::uint8_t v = kValues[static_cast<unsigned char>(c)];
  return v == kNotBase64 ? static_cast<char>(-1) : static_cast<char>(v);
}

C_String System::base64_encode(const C_String& text, bool prefix, bool suffix) {
  const std::size_t n = detail::text_length(text);
  if (n == 0) return C_String();
  return base64_encode(reinterpret_cast<const unsigned char*>(text.GetString()),
                       static_cast<unsigned int>(n), prefix, suffix);
}

C_String System::base64_encode(const unsigned char* data, unsigned int count, bool prefix,
                               bool suffix) {
  if (data == nullptr) return C_String();
  const std::size_t total = (std::size_t{count} + 2) / 3 * 4 + (prefix ? kPrefixLength : 0) +
                            (suffix ? kSuffixLength : 0);
  if (total >= INT_MAX) return C_String();
  Output out(total);
  char* p = out.data();
  if (prefix) p = static_cast<char*>(std::memcpy(p, kPrefix, kPrefixLength)) + kPrefixLength;
  p += encode_base64(data, count, p);
  if (suffix) p = static_cast<char*>(std::memcpy(p, kSuffix, kSuffixLength)) + kSuffixLength;
  return out.take(static_cast<std::size_t>(p - out.data()));
}

// One pass, left to right. The text is copied piece by piece: the bytes before
// a prefix (an earlier word that never closed stays as its Base64 text), then
// each closed word's decoded bytes. The result is never longer than the text.
C_String System::base64_decode(const C_String& text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.GetString());
  const auto n = static_cast<std::size_t>(text.Length());
  if (n == 0) return text;

  Output out(n);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto copy = [&o, in](std::size_t from, std::size_t to) {
    if (to > from)
      o = static_cast<unsigned char*>(std::memcpy(o, in + from, to - from)) + (to - from);
  };

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t copied = 0;    // the input before this is dealt with
  std::size_t word = kNone;  // where the open word's Base64 begins
  bool decoded = false;
  std::size_t i = 0;
  while (i < n) {
    const void* found = std::memchr(in + i, '=', n - i);
    if (found == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - in);
    if (n - i > kPrefixLength && starts_with_prefix(in + i)) {
      copy(copied, i);
      i += kPrefixLength;
      copied = word = i;
      continue;
    }
    if (i > 0 && in[i - 1] == '?') {
      // "?=" outside a word: nothing more is decoded; the rest stays.
      if (word == kNone) break;
      o += decode_base64(in + word, i - word, o);  // the '?' ends the Base64
      decoded = true;
      word = kNone;
      copied = i + 1;
    }
    ++i;
  }
  if (word != kNone) {
    o += decode_base64(in + word, n - word, o);  // a word that never closed
    decoded = true;
  } else {
    copy(copied, n);
  }
  if (!decoded) return text;
  const std::size_t length = static_cast<std::size_t>(reinterpret_cast<char*>(o) - out.data());
  return out.take(strnlen(out.data(), length));
}

C_String System::quoted_printable_decode(const C_String& text) {
  const char* p = text.GetString();
  const char* const end = p + detail::text_length(text);
  Output out(static_cast<std::size_t>(end - p));
  char* o = out.data();
  while (p < end) {
    const void* found = std::memchr(p, '=', static_cast<std::size_t>(end - p));
    const char* eq = found != nullptr ? static_cast<const char*>(found) : end;
    o = static_cast<char*>(std::memcpy(o, p, static_cast<std::size_t>(eq - p))) + (eq - p);
    if (eq == end) break;
    p = eq + 1;
    if (p == end) break;  // a soft line break at the very end
    if (*p == '\n') {
      ++p;
      continue;
    }
    if (*p == '\r' && p + 1 < end && p[1] == '\n') {
      p += 2;
      continue;
    }
    const int high = hex_digit(*p);
    const int low = p + 1 < end ? hex_digit(p[1]) : -1;
    if (high < 0 || low < 0) {
      *o++ = '=';  // not an escape: kept as written
      continue;
    }
    const char byte = static_cast<char>(high << 4 | low);
    if (byte == 0) break;  // a decoded zero ends the text
    *o++ = byte;
    p += 2;
  }
  return out.take(static_cast<std::size_t>(o - out.data()));
}

// The register form shifts each byte in at the low end, so its last two bytes
// have not yet gone through the division: the result is the CRC-16/XMODEM of
// all but the last two bytes with those two XOR-ed in unreduced.
int System::crc16(const unsigned char* data, int count) {
  if (data == nullptr || count <= 0) return 0;
  if (count == 1) return data[0];
  const auto n = static_cast<std::size_t>(count);
  const unsigned tail = unsigned{data[n - 2]} << 8 | data[n - 1];
  return static_cast<int>(crc16_xmodem(data, n - 2) ^ tail);
}

C_String System::getContentType(const C_String& key) {
  std::string table;
  if (!platform::read_mime_table(table)) return C_String();
  const std::string type = platform::find_content_type(
      table, std::string_view(key.GetString(), detail::text_length(key)));
  return C_String(type.c_str());
}

}  // namespace nokra::common
