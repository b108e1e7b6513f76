// The kana tables against independent sources (glibc iconv for the UTF-8
// twins, Unicode compatibility mappings for the table contents), and the
// indexed workers against a plain walk over the ordered table scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nokra/encoding/system.h>

#include "encoding/kana_internal.h"
#include "support/iconv_peer.h"
#include "support/support.h"

#if __has_include(<unicode/normalizer2.h>)
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
// Set only when ICU's normaliser header is found; the Unicode-contents test is compiled only then.
#define NOKRA_HAVE_ICU 1
#endif

namespace nokra::detail {
namespace {

using common::System;
using test::Hex;

// A Shift_JIS field as UTF-8, by glibc iconv.
std::string Utf8Of(std::string_view sjis) {
  // CP932 is the source so that the vendor rows convert too. On failure the EXPECTs record it and
  // the empty result makes the caller's comparison fail as well, without stopping the test.
  const test::Iconv to_utf8("UTF-8", "CP932");
  EXPECT_TRUE(to_utf8.ok());
  const std::optional<std::string> utf8 = to_utf8(sjis);
  EXPECT_TRUE(utf8.has_value()) << "iconv rejects " << Hex(sjis);
  return utf8.value_or("");
}

// A Shift_JIS table and its UTF-8 twin, which share row order. rows excludes the terminating row.
struct TableRef {
  const char* name;
  const tag_KanaRow* sjis;
  const tag_KanaRow* utf8;
  std::size_t rows;
};

std::vector<TableRef> Tables() {
  const KanaTables& u = kana_tables(true);
  // The minus one drops each table's terminating row, whose first half byte is zero.
  return {{"kana", kKanaRows, u.kana, std::size(kKanaRows) - 1},
          {"small kana", kSmallKanaRows, u.small_kana, std::size(kSmallKanaRows) - 1},
          {"symbols", kSymbolRows, u.symbols, std::size(kSymbolRows) - 1}};
}

// Each field of each UTF-8 row must equal glibc's conversion of the matching Shift_JIS field, and
// the flags must be identical.
TEST(KanaTables, Utf8TwinsMatchIconv) {
  for (const TableRef& t : Tables()) {
    for (std::size_t i = 0; i < t.rows; ++i) {
      SCOPED_TRACE(testing::Message() << t.name << " row " << i);
      const tag_KanaRow& s = t.sjis[i];
      const tag_KanaRow& u = t.utf8[i];
      const char* fields[][2] = {
          {s.half, u.half}, {s.hiragana, u.hiragana}, {s.katakana, u.katakana}};
      for (const auto& f : fields) {
        EXPECT_EQ(Hex(Utf8Of(f[0])), Hex(f[1]));
        // The rest of the field stays zero, so a prefix compare cannot run into stale bytes.
        for (std::size_t b = std::string_view(f[1]).size(); b < 8; ++b) EXPECT_EQ(0, f[1][b]);
      }
      EXPECT_EQ(s.flags, u.flags);
    }
    // Both tables end in a row whose half field is empty. TableChars walks the tables by pointer
    // and stops on exactly that.
    EXPECT_EQ(0, t.utf8[t.rows].half[0]);
    EXPECT_EQ(0, t.sjis[t.rows].half[0]);
  }
  // Spot values worked out by hand.
  EXPECT_EQ(Hex("\xEF\xBD\xB1"), Hex(kana_tables(true).kana[1].half));               // ｱ
  EXPECT_EQ(Hex("\xE3\x81\x82"), Hex(kana_tables(true).kana[1].hiragana));           // あ
  EXPECT_EQ(Hex("\xE3\x82\xA2"), Hex(kana_tables(true).kana[1].katakana));           // ア
  EXPECT_EQ(Hex("\xEF\xBD\xB6\xEF\xBE\x9E"), Hex(kana_tables(true).kana[47].half));  // ｶﾞ
  EXPECT_EQ(Hex("\xEF\xBC\x8D"), Hex(kana_tables(true).symbols[11].hiragana));       // －
  EXPECT_EQ(Hex("\xEF\xBF\xA5"), Hex(kana_tables(true).symbols[22].hiragana));       // ￥
}

// Each mark must hold the listed bytes, followed by a zero byte at its length. Texts builds
// strings from the bytes field alone and relies on that terminator.
TEST(KanaTables, MarksAreTerminated) {
  const char* want[] = {"\xDE", "\xEF\xBE\x9E", "\xDF", "\xEF\xBE\x9F", "\x81\x40", "\xE3\x80\x80"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Hex(want[i]),
              Hex(std::string_view(kMarks[i].bytes, static_cast<std::size_t>(kMarks[i].length))));
    EXPECT_EQ(0, kMarks[i].bytes[kMarks[i].length]);
  }
}

#ifdef NOKRA_HAVE_ICU
// Compatibility decomposition (NFKC) of a Shift_JIS field, as UTF-8.
std::string Nfkc(const char* sjis) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU reports errors through status. It is checked after fetching the instance and again after
  // normalising.
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  EXPECT_TRUE(U_SUCCESS(status));
  const icu::UnicodeString in = icu::UnicodeString::fromUTF8(Utf8Of(sjis));
  std::string out;
  nfkc->normalize(in, status).toUTF8String(out);
  EXPECT_TRUE(U_SUCCESS(status));
  return out;
}

// Katakana are the hiragana moved by 0x60 code points.
std::string KatakanaOf(const char* hiragana_sjis) {
  std::u16string units = test::Utf16(Utf8Of(hiragana_sjis));
  // Each UTF-16 unit from U+3041 to U+3096 moves up by 0x60, e.g. U+3042 あ becomes U+30A2 ア. Other
  // units stay as they are.
  for (char16_t& c : units)
    if (c >= 0x3041 && c <= 0x3096) c = static_cast<char16_t>(c + 0x60);
  return test::Utf8(units);
}

TEST(KanaTables, ContentsAgreeWithUnicode) {
  // i + 1 stops before the terminating row.
  for (std::size_t i = 0; i + 1 < std::size(kKanaRows); ++i) {
    SCOPED_TRACE(testing::Message() << "kana row " << i);
    const tag_KanaRow& r = kKanaRows[i];
    // Rows below index 72 are checked against NFKC and the hiragana-to-katakana shift. Row 72 must
    // hold one mark and every later row the other, in both the hiragana and katakana fields.
    if (i < 72) {
      // Half-width forms decompose into the katakana (a voiced pair composes).
      EXPECT_EQ(Nfkc(r.katakana), Nfkc(r.half));
      EXPECT_EQ(Utf8Of(r.katakana), KatakanaOf(r.hiragana));
    } else {
      // The half-width marks decompose into combining marks, not into ゛ / ゜.
      EXPECT_EQ(Utf8Of(r.hiragana), Utf8Of(r.katakana));
      EXPECT_EQ(i == 72 ? "\xE3\x82\x9B" : "\xE3\x82\x9C", Utf8Of(r.katakana));
    }
    // A Shift_JIS half-width kana is one byte, so a row flagged as voiced or semi-voiced holds a
    // base byte plus a mark byte in its half field. Every other row holds one byte.
    const int voiced = (r.flags & (kVoicedForm | kSemiVoicedForm)) != 0 ? 2 : 1;
    EXPECT_EQ(voiced, static_cast<int>(std::string_view(r.half).size()));
  }
  for (std::size_t i = 0; i + 1 < std::size(kSmallKanaRows); ++i) {
    SCOPED_TRACE(testing::Message() << "small kana row " << i);
    const tag_KanaRow& r = kSmallKanaRows[i];
    EXPECT_EQ(Utf8Of(r.katakana), KatakanaOf(r.hiragana));
    // Only the first 9 small-kana rows are checked by NFKC; every row is checked by the code-point
    // shift.
    if (i < 9) {
      EXPECT_EQ(Nfkc(r.katakana), Nfkc(r.half));
    }
    EXPECT_EQ(0, r.flags);
  }
  for (std::size_t i = 0; i + 1 < std::size(kSymbolRows); ++i) {
    const tag_KanaRow& r = kSymbolRows[i];
    SCOPED_TRACE(testing::Message() << "symbol " << r.half);
    // The apostrophe and backslash rows hold the closing quote and the yen sign.
    if (r.half[0] == '\'' || r.half[0] == '\\') continue;
    // For symbols, the NFKC form of the full-width character must be exactly the half field, and
    // the katakana field must stay empty.
    EXPECT_EQ(std::string(r.half), Nfkc(r.hiragana));
    EXPECT_EQ(0, r.katakana[0]);
  }
}
#endif

// ---------------------------------------------------------------- index against scans

// The conversions as defined: a plain walk, one ordered table scan per character.
struct Job {
  // worker is the indexed converter under test. scan is the reference for one character: it writes
  // the replacement into piece and, when a following mark is consumed, its length into extra.
  const char* name;
  std::function<C_String(const C_String&, CharCode::CHAR_TYPE)> worker;
  // The piece for the whole character at `ch` (and, for the half-width
  // converter, the mark that follows); false when the character is copied.
  std::function<bool(const KanaTables&, const unsigned char* ch, int length, int mark,
                     std::string* piece, int* extra)>
      scan;
};

// Shift_JIS full-width characters are two bytes. In UTF-8 only three- and four-byte characters are
// passed to the scans.
bool FullCandidate(bool utf8, int length) {
  return utf8 ? length == 3 || length == 4 : length == 2;
}
bool HalfCandidate(bool utf8, int length) {
  return utf8 ? length == 3 || length == 4 : length == 1;
}

// Builds sixteen jobs: four full-width column pairs, hiragana or katakana targets with and without
// composing, and four character-class sets in each ASCII direction. Each job pairs a worker with a
// scan over the same arguments.
std::vector<Job> Jobs() {
  using Piece = std::string;
  std::vector<Job> jobs;
  const KanaColumn kHalf = KanaColumn::kHalf;
  const KanaColumn kHira = KanaColumn::kHiragana;
  const KanaColumn kKata = KanaColumn::kKatakana;
  const std::pair<KanaColumn, KanaColumn> full[] = {
      {kKata, kHalf}, {kHira, kHalf}, {kKata, kHira}, {kHira, kKata}};
  for (const auto& columns : full) {
    const KanaColumn from = columns.first;
    const KanaColumn to = columns.second;
    jobs.push_back({"full kana",
                    [=](const C_String& t, CharCode::CHAR_TYPE type) {
                      return kana_full_worker(t, from, to, type);
                    },
                    [=](const KanaTables& tables, const unsigned char* ch, int length, int,
                        Piece* piece, int*) {
                      KanaPiece p;
                      if (!FullCandidate(tables.utf8, length)) return false;
                      if (!scan_full_kana(tables, ch, length, from, to, &p)) return false;
                      piece->assign(p.bytes, p.length);
                      return true;
                    }});
  }
  for (const KanaColumn to : {kHira, kKata}) {
    for (const bool compose : {false, true}) {
      jobs.push_back({compose ? "half kana composing" : "half kana",
                      [=](const C_String& t, CharCode::CHAR_TYPE type) {
                        return kana_half_worker(t, to, compose, type);
                      },
                      [=](const KanaTables& tables, const unsigned char* ch, int length, int mark,
                          Piece* piece, int* extra) {
                        KanaPiece p;
                        bool used = false;
                        if (!HalfCandidate(tables.utf8, length)) return false;
                        if (!scan_half_kana(tables, ch, length, mark, compose, to, &p, &used))
                          return false;
                        piece->assign(p.bytes, p.length);
                        // When the scan composed the following mark into the piece, extra is that
                        // mark's length (1 selects the voiced mark, 2 the semi-voiced), so the
                        // walk skips it.
                        if (used)
                          *extra =
                              (mark == 1 ? tables.voiced_mark : tables.semi_voiced_mark)->length;
                        return true;
                      }});
    }
  }
  for (const int classes : {kDigits, kLetters, kSymbols, kDigits | kLetters | kSymbols}) {
    jobs.push_back({"to full width",
                    [=](const C_String& t, CharCode::CHAR_TYPE type) {
                      return ascii_to_full_worker(t, classes, type);
                    },
                    [=](const KanaTables& tables, const unsigned char* ch, int length, int,
                        Piece* piece, int*) {
                      KanaPiece p;
                      // Only single-byte characters can become full-width.
                      if (length != 1 || !scan_ascii_to_full(tables, ch[0], classes, &p))
                        return false;
                      piece->assign(p.bytes, p.length);
                      return true;
                    }});
    jobs.push_back({"to ASCII",
                    [=](const C_String& t, CharCode::CHAR_TYPE type) {
                      return full_to_ascii_worker(t, classes, type);
                    },
                    [=](const KanaTables& tables, const unsigned char* ch, int length, int,
                        Piece* piece, int*) {
                      char c = 0;
                      if (!FullCandidate(tables.utf8, length)) return false;
                      if (!scan_full_to_ascii(tables, ch, length, classes, &c)) return false;
                      piece->assign(1, c);
                      return true;
                    }});
  }
  return jobs;
}

// Steps through the text by the lead byte's character length. A character cut by the end of the
// text is copied together with the rest, and the walk ends. For each character the walk notes
// which mark, if any, starts right after it. The character's piece replaces it, or its bytes are
// copied when the scan declines.
std::string ReferenceWalk(const Job& job, std::string_view text, bool utf8) {
  const KanaTables& tables = kana_tables(utf8);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const int n = static_cast<int>(text.size());
  std::string out;
  int i = 0;
  while (i < n) {
    const int length =
        utf8 ? System::utf8_char_bytes_count(p[i]) : System::sjis_char_bytes_count(p[i]);
    if (length > n - i) {
      out.append(text.substr(static_cast<std::size_t>(i)));
      break;
    }
    const std::string_view rest = text.substr(static_cast<std::size_t>(i + length));
    auto starts = [&](const tag_CharBytes* m) {
      return rest.starts_with(std::string_view(m->bytes, static_cast<std::size_t>(m->length)));
    };
    // 1 for the voiced mark, 2 for the semi-voiced mark, 0 for neither. A mark that is not
    // consumed is met again as a character of its own.
    const int mark = starts(tables.voiced_mark) ? 1 : starts(tables.semi_voiced_mark) ? 2 : 0;
    std::string piece;
    int extra = 0;
    if (job.scan(tables, p + i, length, mark, &piece, &extra)) {
      out += piece;
    } else {
      out.append(text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(length)));
    }
    // extra stays 0 unless the scan consumed the mark.
    i += length + extra;
  }
  return out;
}

// Each text of `texts` through every job, indexed worker against the plain walk.
void ExpectSameAsScans(const std::vector<std::string>& texts, bool utf8) {
  const std::vector<Job> jobs = Jobs();
  const CharCode::CHAR_TYPE type = utf8 ? CharCode::UTF8 : CharCode::SJIS;
  for (const std::string& text : texts) {
    for (const Job& job : jobs) {
      const std::string want = ReferenceWalk(job, text, utf8);
      const std::string got = test::Bytes(job.worker(test::ByteString(text), type));
      // Reports only the first mismatch and returns, so one fault does not flood the output.
      if (want != got) {
        ADD_FAILURE() << job.name << (utf8 ? " (UTF-8)" : " (Shift_JIS)") << " on " << Hex(text)
                      << "\n  scan:  " << Hex(want) << "\n  index: " << Hex(got);
        return;
      }
    }
  }
}

// Texts made of the given characters: runs of them each followed by nothing,
// by the voiced mark or by the semi-voiced mark, and (for small sets) each one alone.
std::vector<std::string> Texts(std::vector<std::string> chars, bool utf8) {
  // Duplicates are removed first. Up to 1024 characters also appear one per text; then, for each
  // mark, runs of up to 64 characters, each followed by that mark. For example, 256 single bytes
  // give 256 single texts plus 3 marks times 4 runs, 268 texts.
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  const KanaTables& tables = kana_tables(utf8);
  const std::string marks[] = {"", tables.voiced_mark->bytes, tables.semi_voiced_mark->bytes};
  std::vector<std::string> texts;
  if (chars.size() <= 1024) texts = chars;
  for (const std::string& mark : marks) {
    for (std::size_t start = 0; start < chars.size(); start += 64) {
      std::string run;
      for (std::size_t i = start; i < chars.size() && i < start + 64; ++i) run += chars[i] + mark;
      texts.push_back(run);
    }
  }
  return texts;
}

// Every character the tables hold, in both encodings.
std::vector<std::string> TableChars(bool utf8) {
  // Each non-empty field of every row, cut to its first character by kana_char_length, so a
  // two-character half field contributes only its base character.
  const KanaTables& tables = kana_tables(utf8);
  std::vector<std::string> chars;
  for (const tag_KanaRow* rows : {tables.kana, tables.small_kana, tables.symbols}) {
    for (const tag_KanaRow* r = rows; r->half[0] != 0; ++r) {
      for (const char* field : {r->half, r->hiragana, r->katakana}) {
        if (field[0] == 0) continue;
        const int length = kana_char_length(utf8, static_cast<unsigned char>(field[0]));
        chars.emplace_back(field, static_cast<std::size_t>(length));
      }
    }
  }
  return chars;
}

TEST(KanaIndex, TableCharactersMatchScans) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "Shift_JIS");
    ExpectSameAsScans(Texts(TableChars(utf8), utf8), utf8);
  }
}

TEST(KanaIndex, EverySingleByteMatchesScans) {
  std::vector<std::string> chars;
  for (int b = 0; b < 256; ++b) chars.emplace_back(1, static_cast<char>(b));
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "Shift_JIS");
    ExpectSameAsScans(Texts(chars, utf8), utf8);
  }
}

TEST(KanaIndex, EveryShiftJisDoubleByteCodeMatchesScans) {
  std::vector<std::string> chars;
  for (int lead = 0; lead < 256; ++lead) {
    // Every lead byte the Shift_JIS counter calls double-byte, paired with all 256 trail values,
    // valid or not.
    if (System::sjis_char_bytes_count(lead) != 2) continue;
    for (int trail = 0; trail < 256; ++trail) {
      chars.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    }
  }
  ExpectSameAsScans(Texts(chars, false), false);
}

// UTF-8: every three-byte sequence that shares its first two bytes with a table
// character, or its first and last byte, and four-byte sequences built on them.
TEST(KanaIndex, Utf8NeighboursMatchScans) {
  std::vector<std::string> chars;
  for (const std::string& c : TableChars(true)) {
    if (c.size() != 3) continue;
    for (int b = 0; b < 256; ++b) {
      chars.push_back({c[0], c[1], static_cast<char>(b)});
      chars.push_back({c[0], static_cast<char>(b), c[2]});
    }
    // A UTF-8 four-byte lead before a whole table character makes four bytes. Before that
    // character's last two bytes it makes a three-byte string.
    chars.push_back(std::string("\xF0") + c);
    chars.push_back(std::string("\xF0") + c.substr(1));
  }
  ExpectSameAsScans(Texts(chars, true), true);
}

}  // namespace
}  // namespace nokra::detail
