// Every CP932 code, every EUC-JP code and every UTF-16 unit through every legacy
// conversion path, one-shot and streaming: the output is well-formed in its
// encoding, the library's own decoder takes it without a replacement, and each
// character with a form on both sides comes back as itself. ICU's EUC-JP (which
// reads F9A1-FCFE as the NEC-selected characters) and glibc's CP932 are the
// independent readings. Each test converts one text holding all its codes, one
// per line, so that it stays fast.
#include <gtest/gtest.h>
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>
#include <unicode/ucnv.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/iconv_peer.h"
#include "support/support.h"

namespace nokra::test {
namespace {

using common::System;

// One code per line; the codes contain no LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& c : codes) text += c + "\n";
  return text;
}

struct Streamed {
  std::string bytes;
  std::int64_t invalid = 0;
  std::int64_t substitutions = 0;
};

Streamed Stream(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, const std::string& in) {
  Streamed r;
  C_StreamConverter::tag_Options options;
  options.line_end = C_StreamConverter::LINE_END_KEEP;
  C_StreamConverter conv(
      from, to,
      [&r](const char* p, std::size_t n) {
        r.bytes.append(p, n);
        return true;
      },
      options);
  EXPECT_EQ(1, conv.Write(in.data(), in.size()));
  EXPECT_EQ(1, conv.Finish());
  r.invalid = conv.GetInvalidCount();
  r.substitutions = conv.GetSubstitutionCount();
  return r;
}

bool InRange(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

// Whether the bytes parse whole as `type`, defined codes or not: the syntax
// alone, written here from the encodings' definitions.
bool WellFormed(CharCode::CHAR_TYPE type, const std::string& text) {
  const auto at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const std::size_t n = text.size();
  bool kanji = false;
  for (std::size_t i = 0; i < n;) {
    const unsigned c = at(i);
    if (type == CharCode::SJIS) {
      const bool lead = InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xFC);
      if (!lead) {
        ++i;
        continue;
      }
      if (i + 1 >= n || !(InRange(at(i + 1), 0x40, 0x7E) || InRange(at(i + 1), 0x80, 0xFC))) {
        return false;
      }
      i += 2;
    } else if (type == CharCode::EUC) {
      if (c < 0x80) {
        ++i;
      } else if (c == 0x8E) {
        if (i + 1 >= n || !InRange(at(i + 1), 0xA1, 0xDF)) return false;
        i += 2;
      } else {
        const std::size_t k = c == 0x8F ? 3 : 2;
        if (c != 0x8F && !InRange(c, 0xA1, 0xFE)) return false;
        if (i + k > n) return false;
        for (std::size_t j = c == 0x8F ? 1 : 0; j < k; ++j) {
          if (!InRange(at(i + j), 0xA1, 0xFE)) return false;
        }
        i += k;
      }
    } else if (type == CharCode::JIS) {
      // 7-bit but for raw half-width katakana in single-byte mode, as the
      // library writes them; double-byte runs hold pairs only and are closed.
      if (c == 0x1B) {
        if (n - i < 3) return false;
        const std::string esc = text.substr(i, 3);
        if (esc == "\x1B$B") {
          kanji = true;
        } else if (esc == "\x1B(B" || esc == "\x1B(J") {
          kanji = false;
        } else {
          return false;
        }
        i += 3;
      } else if (kanji) {
        if (i + 1 >= n || !InRange(c, 0x21, 0x7E) || !InRange(at(i + 1), 0x21, 0x7E)) {
          return false;
        }
        i += 2;
      } else {
        if (c >= 0x80 && !InRange(c, 0xA1, 0xDF)) return false;
        ++i;
      }
    } else {  // UTF-8
      std::size_t k = c < 0x80                 ? 1
                      : InRange(c, 0xC2, 0xDF) ? 2
                      : InRange(c, 0xE0, 0xEF) ? 3
                      : InRange(c, 0xF0, 0xF4) ? 4
                                               : 0;
      if (k == 0 || i + k > n) return false;
      for (std::size_t j = 1; j < k; ++j) {
        if ((at(i + j) & 0xC0) != 0x80) return false;
      }
      const unsigned second = k > 1 ? at(i + 1) : 0;
      if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
          (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) {
        return false;
      }
      i += k;
    }
  }
  return !kanji;
}

// ICU's reading of EUC-JP text, or of CP932 through glibc, as UTF-8 lines.
std::string IcuEucToUtf8(const std::string& euc) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(euc.size() * 3 + 16, '\0');
  const int32_t n = ucnv_convert("UTF-8", "EUC-JP", out.data(), static_cast<int32_t>(out.size()),
                                 euc.data(), static_cast<int32_t>(euc.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Utf8Of(char16_t unit) { return Bytes(System::_utf16_to_utf8(&unit, 1)); }

// Every CP932 code: lead 81-9F/E0-FC with trail 40-7E/80-FC, defined or not.
TEST(LegacyExhaustive, EveryCp932Code) {
  const Iconv cp932("UTF-8", "CP932");
  ASSERT_TRUE(cp932.ok());
  std::vector<std::string> codes;
  std::vector<std::optional<std::string>> chars;  // glibc's reading, as UTF-8
  std::vector<bool> user_defined;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (InRange(lead, 0xA0, 0xDF)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
      chars.push_back(cp932(codes.back()));
      user_defined.push_back(InRange(lead, 0xF0, 0xF9));
    }
  }
  ASSERT_EQ(60u * 188u, codes.size());
  std::string defined_text;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (chars[i]) defined_text += codes[i] + "\n";
  }
  const C_String text = ByteString(Joined(codes));

  struct Path {
    const char* name;
    CharCode::CHAR_TYPE to;
    std::string all;      // every code
    std::string defined;  // the codes glibc defines
  };
  const auto stream = [](CharCode::CHAR_TYPE to, const std::string& in) {
    return Stream(CharCode::SJIS, to, in).bytes;
  };
  const std::string all = Joined(codes);
  const Path paths[] = {
      {"sjis_to_euc", CharCode::EUC, Bytes(System::sjis_to_euc(text)),
       Bytes(System::sjis_to_euc(ByteString(defined_text)))},
      {"sjis_to_jis", CharCode::JIS, Bytes(System::sjis_to_jis(text, 0)),
       Bytes(System::sjis_to_jis(ByteString(defined_text), 0))},
      {"sjis_to_utf8", CharCode::UTF8, Bytes(System::sjis_to_utf8(text)),
       Bytes(System::sjis_to_utf8(ByteString(defined_text)))},
      {"stream to EUC-JP", CharCode::EUC, stream(CharCode::EUC, all),
       stream(CharCode::EUC, defined_text)},
      {"stream to ISO-2022-JP", CharCode::JIS, stream(CharCode::JIS, all),
       stream(CharCode::JIS, defined_text)},
      {"stream to UTF-8", CharCode::UTF8, stream(CharCode::UTF8, all),
       stream(CharCode::UTF8, defined_text)},
      {"stream to Shift_JIS", CharCode::SJIS, stream(CharCode::SJIS, all),
       stream(CharCode::SJIS, defined_text)},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(WellFormed(p.to, p.all));
    // The library reads the output of defined codes without a replacement.
    const Streamed back = Stream(p.to, CharCode::UTF8, p.defined);
    EXPECT_EQ(0, back.invalid);
    // Each defined code comes back as its character, but user-defined ones,
    // which EUC-JP and ISO-2022-JP cannot hold and write as '?'.
    const std::string reading = p.to == CharCode::EUC ? IcuEucToUtf8(p.defined) : back.bytes;
    const std::vector<std::string> lines = Lines(reading);
    std::size_t line = 0;
    int wrong = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (!chars[i]) continue;
      ASSERT_LT(line, lines.size());
      const bool lost = user_defined[i] && (p.to == CharCode::EUC || p.to == CharCode::JIS);
      const std::string expected = lost ? "?" : *chars[i];
      if (lines[line] != expected && wrong++ < 5) {
        ADD_FAILURE() << Hex(codes[i]) << " gives " << Hex(lines[line]);
      }
      ++line;
    }
    EXPECT_EQ(0, wrong);
  }
}

// Every EUC-JP code: two bytes A1-FE, 8E with A1-DF, 8F with two bytes A1-FE.
TEST(LegacyExhaustive, EveryEucJpCode) {
  const Iconv cp932("UTF-8", "CP932");
  ASSERT_TRUE(cp932.ok());
  std::vector<std::string> codes;
  for (unsigned a = 0xA1; a <= 0xFE; ++a) {
    for (unsigned b = 0xA1; b <= 0xFE; ++b) {
      codes.push_back({static_cast<char>(a), static_cast<char>(b)});
      codes.push_back({'\x8F', static_cast<char>(a), static_cast<char>(b)});
    }
  }
  for (unsigned b = 0xA1; b <= 0xDF; ++b) codes.push_back({'\x8E', static_cast<char>(b)});
  const std::string all = Joined(codes);
  // ICU's reading of each code; U+FFFD or U+001A where it has none.
  const std::vector<std::string> icu = Lines(IcuEucToUtf8(all));
  ASSERT_EQ(codes.size(), icu.size());
  // ICU's EUC-JP (IBM's layout) also puts 21 IBM extensions at 8F F3A1-F4FE;
  // Windows' EUC-JP, whose layout this is, has no codes there.
  const auto ibm_layout = [&codes](std::size_t i) {
    return codes[i].size() == 3 && (codes[i][1] == '\xF3' || codes[i][1] == '\xF4');
  };
  const auto defined = [&icu, &ibm_layout](std::size_t i) {
    return icu[i] != "\xEF\xBF\xBD" && icu[i] != "\x1A" && !ibm_layout(i);
  };
  int ibm_codes = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    ibm_codes += ibm_layout(i) && icu[i] != "\xEF\xBF\xBD" && icu[i] != "\x1A";
  }
  EXPECT_EQ(21, ibm_codes);  // the difference above is current
  std::string defined_text;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (defined(i)) defined_text += codes[i] + "\n";
  }

  // Into Unicode: exactly ICU's character, JIS X 0212 included.
  const Streamed utf8 = Stream(CharCode::EUC, CharCode::UTF8, defined_text);
  EXPECT_EQ(0, utf8.invalid);
  // Into Shift_JIS: glibc's CP932 reading of the result is ICU's character, or
  // '?' when CP932 has none.
  const std::string sjis_oneshot = Bytes(System::euc_to_sjis(ByteString(defined_text)));
  const Streamed sjis = Stream(CharCode::EUC, CharCode::SJIS, defined_text);
  EXPECT_TRUE(sjis_oneshot == sjis.bytes);
  const std::vector<std::string> unicode = Lines(utf8.bytes);
  const std::vector<std::string> through_cp932 = Lines(*cp932(sjis.bytes));
  // The stream's own EUC-JP and ISO-2022-JP output reads back the same way.
  const Streamed euc = Stream(CharCode::EUC, CharCode::EUC, defined_text);
  EXPECT_TRUE(defined_text == euc.bytes);
  const Streamed jis = Stream(CharCode::EUC, CharCode::JIS, defined_text);
  EXPECT_TRUE(WellFormed(CharCode::JIS, jis.bytes));
  const std::vector<std::string> jis_back =
      Lines(Stream(CharCode::JIS, CharCode::UTF8, jis.bytes).bytes);
  std::size_t line = 0;
  int wrong = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (!defined(i)) continue;
    const bool has_cp932 = through_cp932[line] != "?";
    if ((unicode[line] != icu[i] || (has_cp932 && through_cp932[line] != icu[i]) ||
         (has_cp932 ? jis_back[line] != icu[i] : jis_back[line] != "?")) &&
        wrong++ < 5) {
      ADD_FAILURE() << Hex(codes[i]) << ": ICU " << Hex(icu[i]) << ", UTF-8 " << Hex(unicode[line])
                    << ", through CP932 " << Hex(through_cp932[line]) << ", through JIS "
                    << Hex(jis_back[line]);
    }
    ++line;
  }
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(line, unicode.size());

  // Every code, undefined ones too: well-formed output on every path.
  EXPECT_TRUE(WellFormed(CharCode::SJIS, Bytes(System::euc_to_sjis(ByteString(all)))));
  for (const auto to : {CharCode::SJIS, CharCode::JIS, CharCode::EUC, CharCode::UTF8}) {
    SCOPED_TRACE(to);
    EXPECT_TRUE(WellFormed(to, Stream(CharCode::EUC, to, all).bytes));
  }
}

// The units CP932 has a form for, as glibc reads every CP932 code, with the
// characters of the Windows code page's single bytes 80, A0 and FD-FF, which
// glibc does not read.
std::vector<bool> Cp932Repertoire() {
  const Iconv cp932("UTF-16LE", "CP932");
  EXPECT_TRUE(cp932.ok());
  std::vector<bool> has(0x10000, false);
  for (char16_t u : {u'\x80', u'\xF8F0', u'\xF8F1', u'\xF8F2', u'\xF8F3'}) has[u] = true;
  for (unsigned b = 0x01; b <= 0xFF; ++b) {
    if (const auto one = cp932(std::string(1, static_cast<char>(b)))) {
      has[Utf16LeUnits(*one)[0]] = true;
    }
  }
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (const auto one = cp932(std::string{static_cast<char>(lead), static_cast<char>(trail)})) {
        has[Utf16LeUnits(*one)[0]] = true;
      }
    }
  }
  return has;
}

// Every UTF-16 unit into the legacy encodings and UTF-8, but NUL (which ends the
// one-shot conversion), CR and LF (the line ends) and ESC (which ISO-2022-JP
// output carries as it is).
TEST(LegacyExhaustive, EveryUtf16Unit) {
  const Iconv from_cp932("UTF-16LE", "CP932");
  ASSERT_TRUE(from_cp932.ok());
  const std::vector<bool> repertoire = Cp932Repertoire();
  std::u16string text;
  std::vector<char16_t> units;
  for (unsigned u = 1; u <= 0xFFFF; ++u) {
    if (u == '\n' || u == '\r' || u == 0x1B) continue;
    units.push_back(static_cast<char16_t>(u));
    text += static_cast<char16_t>(u);
    text += u'\n';
  }
  const std::string le = Utf16LeBytes(text);
  const C_String sjis = System::utf16_to_sjis(C_WString(text.c_str()));
  const std::string oneshot_sjis = Bytes(sjis);
  const std::vector<std::string> sjis_lines = Lines(oneshot_sjis);
  ASSERT_EQ(units.size(), sjis_lines.size());

  const Streamed s_sjis = Stream(CharCode::UTF16LE, CharCode::SJIS, le);
  const Streamed s_euc = Stream(CharCode::UTF16LE, CharCode::EUC, le);
  const Streamed s_jis = Stream(CharCode::UTF16LE, CharCode::JIS, le);
  const Streamed s_utf8 = Stream(CharCode::UTF16LE, CharCode::UTF8, le);
  EXPECT_TRUE(oneshot_sjis == s_sjis.bytes);
  EXPECT_TRUE(Bytes(System::sjis_to_euc(sjis)) == s_euc.bytes);
  EXPECT_TRUE(WellFormed(CharCode::SJIS, s_sjis.bytes));
  EXPECT_TRUE(WellFormed(CharCode::EUC, s_euc.bytes));
  EXPECT_TRUE(WellFormed(CharCode::JIS, s_jis.bytes));
  EXPECT_TRUE(WellFormed(CharCode::UTF8, s_utf8.bytes));
  // The surrogates are lone here: invalid, never substitutions.
  EXPECT_EQ(0x800, s_sjis.invalid);
  EXPECT_EQ(0x800, s_utf8.invalid);

  const std::vector<std::string> euc_back = Lines(IcuEucToUtf8(s_euc.bytes));
  const std::vector<std::string> jis_back =
      Lines(Stream(CharCode::JIS, CharCode::UTF8, s_jis.bytes).bytes);
  const std::vector<std::string> utf8_lines = Lines(s_utf8.bytes);
  ASSERT_EQ(units.size(), euc_back.size());
  ASSERT_EQ(units.size(), jis_back.size());
  int wrong = 0;
  std::int64_t without_form = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    const std::u16string one(1, u);
    const bool has_form = !surrogate && repertoire[u];
    // Shift_JIS gives a code that glibc reads as the unit (glibc lacks the
    // Windows single bytes), else '?'.
    bool sjis_ok = sjis_lines[i] == "?" ? !has_form || u == u'?' : has_form;
    if (sjis_ok && sjis_lines[i] != "?" && sjis_lines[i].size() == 2) {
      sjis_ok = from_cp932(sjis_lines[i]) == Utf16LeBytes(one);
    }
    // EUC-JP and ISO-2022-JP hold CP932's characters but the user-defined ones
    // and the single bytes 80, A0, FD-FF.
    const bool legacy_form =
        has_form && !(u >= 0xE000 && u <= 0xE757) && u != 0x80 && !(u >= 0xF8F0 && u <= 0xF8F3);
    const std::string expected = surrogate ? "\xEF\xBF\xBD" : Utf8Of(u);
    const std::string legacy = legacy_form ? expected : "?";
    if (!surrogate && !has_form) ++without_form;
    if ((!sjis_ok || utf8_lines[i] != expected || euc_back[i] != legacy || jis_back[i] != legacy) &&
        wrong++ < 5) {
      ADD_FAILURE() << "U+" << Hex(one) << ": Shift_JIS " << Hex(sjis_lines[i])
                    << ", EUC-JP read back " << Hex(euc_back[i]) << ", ISO-2022-JP read back "
                    << Hex(jis_back[i]);
    }
  }
  EXPECT_EQ(0, wrong);
  EXPECT_EQ(without_form, s_sjis.substitutions);
}

}  // namespace
}  // namespace nokra::test
