// Fuzz target: no conversion ever writes ill-formed bytes. Random input on every
// path of C_StreamConverter, cut at a random point, and through the one-shot
// legacy conversions: the output parses whole in its encoding (ISO-2022-JP
// 7-bit but for raw half-width katakana, its runs closed), and where the path
// passes through Unicode the library reads the output back without a
// replacement.
//
// An ESC in the text is a character the conversions copy, also into
// ISO-2022-JP, where it can stand for an escape of its own; ISO-2022-JP output
// is checked only for text without one.
//
// Input: byte 0 picks the input (low 3 bits) and output (bits 3-5) encodings,
// byte 1 the line-end mode (low 2 bits) and jis_roman, jis_variants and kana
// "KV" (bits 2-4); byte 2 is a split point (modulo the text's length plus one);
// the rest is the text.
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz_support.h"

namespace {

using nokra::C_StreamConverter;
using nokra::CharCode;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

constexpr CharCode::CHAR_TYPE kTypes[] = {
    CharCode::SJIS,    CharCode::EUC,     CharCode::JIS,   CharCode::UTF8,
    CharCode::UTF16LE, CharCode::UTF16BE, CharCode::UTF16, CharCode::ISO2022JP,
};
static_assert(std::size(kTypes) == 8);

bool in(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

bool is_legacy(CharCode::CHAR_TYPE t) {
  return t == CharCode::SJIS || t == CharCode::EUC || t == CharCode::JIS ||
         t == CharCode::ISO2022JP;
}

// Whether the bytes parse whole as `type`, by the encodings' syntax alone.
bool well_formed(CharCode::CHAR_TYPE type, const std::string& text) {
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t n = text.size();
  if (type == CharCode::UTF16LE || type == CharCode::UTF16BE || type == CharCode::UTF16) {
    if (n % 2 != 0) return false;
    const bool big = type == CharCode::UTF16BE;
    for (std::size_t i = 0; i < n; i += 2) {
      const unsigned u = big ? at(i) << 8 | at(i + 1) : at(i + 1) << 8 | at(i);
      if (in(u, 0xDC00, 0xDFFF)) return false;
      if (in(u, 0xD800, 0xDBFF)) {
        if (i + 2 >= n) return false;
        const unsigned low = big ? at(i + 2) << 8 | at(i + 3) : at(i + 3) << 8 | at(i + 2);
        if (!in(low, 0xDC00, 0xDFFF)) return false;
        i += 2;
      }
    }
    return true;
  }
  bool kanji = false;
  for (std::size_t i = 0; i < n;) {
    const unsigned c = at(i);
    if (type == CharCode::SJIS) {
      if (in(c, 0x81, 0x9F) || in(c, 0xE0, 0xFC)) {
        if (i + 1 >= n || !(in(at(i + 1), 0x40, 0x7E) || in(at(i + 1), 0x80, 0xFC))) return false;
        i += 2;
      } else {
        ++i;
      }
    } else if (type == CharCode::EUC) {
      std::size_t k = 1;
      if (c == 0x8E) {
        if (i + 1 >= n || !in(at(i + 1), 0xA1, 0xDF)) return false;
        k = 2;
      } else if (c == 0x8F || in(c, 0xA1, 0xFE)) {
        k = c == 0x8F ? 3 : 2;
        if (i + k > n) return false;
        for (std::size_t j = c == 0x8F ? 1 : 0; j < k; ++j) {
          if (!in(at(i + j), 0xA1, 0xFE)) return false;
        }
      } else if (c >= 0x80) {
        return false;
      }
      i += k;
    } else if (type == CharCode::JIS || type == CharCode::ISO2022JP) {
      if (c == 0x1B && n - i >= 3 && text.compare(i, 3, "\x1B$B") == 0) {
        kanji = true;
        i += 3;
      } else if (c == 0x1B && n - i >= 3 &&
                 (text.compare(i, 3, "\x1B(B") == 0 || text.compare(i, 3, "\x1B(J") == 0)) {
        kanji = false;
        i += 3;
      } else if (kanji) {
        // Inside a run: pairs only (an ESC of the text would end it first).
        if (i + 1 >= n || !in(c, 0x21, 0x7E) || !in(at(i + 1), 0x21, 0x7E)) return false;
        i += 2;
      } else {
        if (c >= 0x80 && !in(c, 0xA1, 0xDF)) return false;
        ++i;
      }
    } else {  // UTF-8
      const std::size_t k = c < 0x80            ? 1
                            : in(c, 0xC2, 0xDF) ? 2
                            : in(c, 0xE0, 0xEF) ? 3
                            : in(c, 0xF0, 0xF4) ? 4
                                                : 0;
      if (k == 0 || i + k > n) return false;
      for (std::size_t j = 1; j < k; ++j) {
        if ((at(i + j) & 0xC0) != 0x80) return false;
      }
      const unsigned second = k > 1 ? at(i + 1) : 0x80;
      if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
          (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
        return false;
      }
      i += k;
    }
  }
  return !kanji;
}

struct Out {
  std::string bytes;
  std::int64_t invalid = 0;
};

Out run(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, const C_StreamConverter::tag_Options& o,
        const std::uint8_t* text, std::size_t n, std::size_t cut) {
  Out out;
  C_StreamConverter conv(
      from, to,
      [&out](const char* p, std::size_t size) {
        out.bytes.append(p, size);
        return true;
      },
      o);
  Check(conv.Write(text, cut) == 1);
  Check(conv.Write(text + cut, n - cut) == 1);
  Check(conv.Finish() == 1);
  out.invalid = conv.GetInvalidCount();
  return out;
}

std::string bytes_of(const nokra::C_String& s) {
  return std::string(s.GetString(), static_cast<std::size_t>(s.Length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > (1u << 16)) return 0;
  const CharCode::CHAR_TYPE from = kTypes[data[0] & 7];
  const CharCode::CHAR_TYPE to = kTypes[(data[0] >> 3) & 7];
  C_StreamConverter::tag_Options options;
  options.line_end = static_cast<C_StreamConverter::LINE_END>(data[1] & 3);
  options.jis_roman = (data[1] & 4) != 0;
  options.jis_variants = (data[1] & 8) != 0;
  if ((data[1] & 16) != 0) options.kana = "KV";
  const std::uint8_t* text = data + 3;
  const std::size_t n = size - 3;
  const std::size_t cut = data[2] % (n + 1);

  const bool has_esc = std::memchr(text, 0x1B, n) != nullptr;
  const auto jis = [](CharCode::CHAR_TYPE t) {
    return t == CharCode::JIS || t == CharCode::ISO2022JP;
  };
  const Out out = run(from, to, options, text, n, cut);
  Check((jis(to) && has_esc) || well_formed(to, out.bytes));
  if (!(is_legacy(from) && is_legacy(to)) && !(jis(to) && has_esc)) {
    // Through Unicode: what was written reads back without a replacement (UTF16
    // output is little-endian).
    const CharCode::CHAR_TYPE written = to == CharCode::UTF16 ? CharCode::UTF16LE : to;
    C_StreamConverter::tag_Options keep;
    keep.line_end = C_StreamConverter::LINE_END_KEEP;
    const auto* p = reinterpret_cast<const std::uint8_t*>(out.bytes.data());
    Check(run(written, CharCode::UTF8, keep, p, out.bytes.size(), 0).invalid == 0);
  }

  // The one-shot legacy conversions on the same text.
  const nokra::C_String s = AsString(text, n);
  Check(well_formed(CharCode::EUC, bytes_of(System::sjis_to_euc(s))));
  Check(has_esc || well_formed(CharCode::JIS, bytes_of(System::sjis_to_jis(s, 0))));
  Check(has_esc || well_formed(CharCode::JIS, bytes_of(System::sjis_to_jis(s, 1))));
  Check(well_formed(CharCode::SJIS, bytes_of(System::euc_to_sjis(s))));
  Check(well_formed(CharCode::SJIS, bytes_of(System::jis_to_sjis(s))));
  return 0;
}
