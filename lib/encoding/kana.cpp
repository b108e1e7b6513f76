// Kana, width and case conversion: the ordered table scans, the per-character
// index built from them, the text workers and System's operations on top.
#include <nokra/encoding/system.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "encoding/jis_internal.h"
#include "encoding/kana_internal.h"
#include "encoding/working_encoding_internal.h"
#include "strings/string_access_internal.h"

namespace nokra::detail {
namespace {

// Character lengths by first byte: [0] Shift_JIS, [1] UTF-8 (the leading one
// bits, 1 below 0x80 and for continuation bytes; up to 8 for 0xFF).
struct LengthTable {
  // Row 0 is indexed by a Shift_JIS first byte and row 1 by a UTF-8 first byte. Every entry is at
  // least 1, so a walk that steps by these lengths moves forward on every byte.
  std::uint8_t of[2][256];
  // Filled at compile time. For Shift_JIS, a lead byte gives 2 and any other byte gives 1; a
  // Shift_JIS trail byte is never looked up on its own.
  constexpr LengthTable() : of() {
    for (int b = 0; b < 256; ++b) {
      of[0][b] = is_sjis_lead(static_cast<unsigned char>(b)) ? 2 : 1;
      int ones = 0;
      while (ones < 8 && (b & (0x80 >> ones)) != 0) ++ones;
      // 0xE3 (1110 0011) has three leading ones and gives 3; 0xA5 (10xx xxxx) has one and gives 1,
      // the same as 0x41.
      of[1][b] = static_cast<std::uint8_t>(b < 0x80 || ones == 1 ? 1 : ones);
    }
  }
};
constexpr LengthTable kLengths;

// Full-width candidates are double-byte in Shift_JIS; half-width ones single-
// byte. In UTF-8 both are three or four bytes long (half-width katakana take three).
bool is_full_candidate(bool utf8, int length) {
  // A four-byte UTF-8 character passes this test, but CharMap ignores four-byte keys, so such a
  // character never gets an entry.
  return utf8 ? length == 3 || length == 4 : length == 2;
}
bool is_half_candidate(bool utf8, int length) {
  return utf8 ? length == 3 || length == 4 : length == 1;
}

// Any column other than kHalf and kHiragana reads the katakana field.
const char* field_of(const tag_KanaRow& row, KanaColumn column) {
  switch (column) {
    case KanaColumn::kHalf:
      return row.half;
    case KanaColumn::kHiragana:
      return row.hiragana;
    case KanaColumn::kKatakana:
      break;
  }
  return row.katakana;
}

void append_bytes(KanaPiece* piece, const void* bytes, int count) {
  // Bytes that do not fit in the piece's fixed buffer are dropped, so the length stays within
  // sizeof bytes.
  const int room = static_cast<int>(sizeof piece->bytes) - piece->length;
  if (count > room) count = room;
  std::memcpy(piece->bytes + piece->length, bytes, static_cast<std::size_t>(count));
  piece->length = static_cast<std::uint8_t>(piece->length + count);
}

// The first character of a field, measured from its first byte (so a voiced
// pair in `half` gives only its base), never past the field's text.
void append_first_char(const KanaTables& tables, const char* field, KanaPiece* piece) {
  // strnlen keeps the measure within the field size even when the field has no NUL. An empty field
  // gives text 0, so nothing is appended; for a field that holds a three-byte UTF-8 base plus a
  // three-byte mark, first is 3 and text is 6, so 3 bytes are copied.
  const int text = static_cast<int>(strnlen(field, sizeof(tag_KanaRow::half)));
  const int first = kana_char_length(tables.utf8, static_cast<unsigned char>(field[0]));
  append_bytes(piece, field, first < text ? first : text);
}

void append_mark(const tag_CharBytes& mark, KanaPiece* piece) {
  append_bytes(piece, mark.bytes, mark.length & 0xFF);
}

}  // namespace

// Returns the length of the character by its first byte only; the later bytes are not checked.
int kana_char_length(bool utf8, unsigned char first) { return kLengths.of[utf8 ? 1 : 0][first]; }

// ---------------------------------------------------------------- ordered scans

int scan_rows(const tag_KanaRow* rows, int start, KanaColumn column, const unsigned char* key,
              int length) {
  // A zero length would make memcmp match every row, and a key longer than a field cannot match,
  // so both return -1.
  if (length <= 0 || length > static_cast<int>(sizeof(tag_KanaRow::half))) return -1;
  // The table ends at the first row with an empty half field. The test is a prefix compare over
  // `length` bytes, so a key matches any field that begins with it, and the first such row at or
  // after `start` wins.
  for (int i = start; rows[i].half[0] != 0; ++i) {
    if (std::memcmp(field_of(rows[i], column), key, static_cast<std::size_t>(length)) == 0)
      return i;
  }
  return -1;
}

// Looks the whole character up in the `from` column of the main table, then of the small-kana
// table, and writes the first character of the matching row's `to` field into `out`.
bool scan_full_kana(const KanaTables& tables, const unsigned char* ch, int length, KanaColumn from,
                    KanaColumn to, KanaPiece* out) {
  *out = KanaPiece();
  int row = scan_rows(tables.kana, 0, from, ch, length);
  if (row >= 0) {
    const tag_KanaRow& r = tables.kana[row];
    append_first_char(tables, field_of(r, to), out);
    if (to == KanaColumn::kHalf) {
      // Only the base of a field is copied, so a row flagged as a voiced or semi-voiced form has
      // the matching mark written after its half-width base.
      if ((r.flags & kVoicedForm) != 0) {
        append_mark(*tables.voiced_mark, out);
      } else if ((r.flags & kSemiVoicedForm) != 0) {
        append_mark(*tables.semi_voiced_mark, out);
      }
    }
    return true;
  }
  // Small kana are searched only when the main table has no row, and they are never given a mark.
  row = scan_rows(tables.small_kana, 0, from, ch, length);
  if (row < 0) return false;
  append_first_char(tables, field_of(tables.small_kana[row], to), out);
  return true;
}

// `mark` is what follows the character in the text (0 none, 1 voiced, 2 semi-voiced). `piece`
// serves as the growing search key, and `*mark_used` reports whether the mark became part of the
// result.
bool scan_half_kana(const KanaTables& tables, const unsigned char* ch, int length, int mark,
                    bool compose, KanaColumn to, KanaPiece* out, bool* mark_used) {
  *out = KanaPiece();
  *mark_used = false;
  KanaPiece piece;
  append_bytes(&piece, ch, length);
  const auto* key = reinterpret_cast<const unsigned char*>(piece.bytes);
  int start = 0;
  int row;
  // The first pass looks for the bare character. After a mark is taken the key is base plus mark,
  // so only rows whose half field begins with both can match.
  while ((row = scan_rows(tables.kana, start, KanaColumn::kHalf, key, piece.length)) >= 0) {
    const tag_KanaRow& r = tables.kana[row];
    const bool voiced = mark == 1 && (r.flags & kTakesVoicedMark) != 0;
    const bool semi_voiced = mark == 2 && (r.flags & kTakesSemiVoicedMark) != 0;
    if (compose && (voiced || semi_voiced)) {
      // The composed forms follow their bases, so the search goes on below.
      append_mark(voiced ? *tables.voiced_mark : *tables.semi_voiced_mark, &piece);
      mark = 0;
      *mark_used = true;
      // Clearing `mark` before this line keeps a second mark from being appended on the next pass.
      start = row + 1;
      continue;
    }
    append_first_char(tables, field_of(r, to), out);
    return true;
  }
  // The key here may already hold the mark when the main table had no composed row.
  row = scan_rows(tables.small_kana, 0, KanaColumn::kHalf, key, piece.length);
  if (row >= 0) {
    append_first_char(tables, field_of(tables.small_kana[row], to), out);
    return true;
  }
  // Without a taken mark nothing matched, so the character has no conversion.
  if (!*mark_used) return false;
  *out = piece;  // the character and the mark it took, as they were
  return true;
}

bool scan_ascii_to_full(const KanaTables& tables, unsigned char b, int classes, KanaPiece* out) {
  *out = KanaPiece();
  bool done = false;
  // Writes the Shift_JIS form or the three-byte UTF-8 form, depending on the tables' encoding.
  auto put = [&](unsigned char sjis_lead, unsigned char sjis_trail, unsigned char utf8_second,
                 unsigned char utf8_third) {
    *out = KanaPiece();
    const unsigned char sjis[] = {sjis_lead, sjis_trail};
    const unsigned char utf8[] = {0xEF, utf8_second, utf8_third};
    if (tables.utf8) {
      append_bytes(out, utf8, 3);
    } else {
      append_bytes(out, sjis, 2);
    }
    done = true;
  };
  const auto at = [b](int delta) { return static_cast<unsigned char>(b + delta); };
  if ((classes & kLetters) != 0) {
    // 'A' (0x41) gives Shift_JIS 82 60 and UTF-8 EF BC A1. 'a' (0x61) gives 82 81 and EF BD 81.
    if (b >= 0x41 && b <= 0x5A) put(0x82, at(0x1F), 0xBC, at(0x60));
    if (b >= 0x61 && b <= 0x7A) put(0x82, at(0x20), 0xBD, at(0x20));
  }
  // '0' (0x30) gives Shift_JIS 82 4F and UTF-8 EF BC 90.
  if ((classes & kDigits) != 0 && b >= 0x30 && b <= 0x39) put(0x82, at(0x1F), 0xBC, at(0x60));
  // The quotation mark, apostrophe, backslash and tilde stay: their full-width
  // look-alikes are different characters (quotes, the yen sign, the wave dash).
  if ((classes & kSymbols) != 0 && b != 0x22 && b != 0x27 && b != 0x5C && b != 0x7E) {
    // A symbol row keeps the ASCII byte first in its half field and the full-width form in its
    // hiragana field. The first matching row wins and replaces any result already written.
    for (const tag_KanaRow* r = tables.symbols; r->half[0] != 0; ++r) {
      if (static_cast<unsigned char>(r->half[0]) == b) {
        *out = KanaPiece();
        append_first_char(tables, r->hiragana, out);
        done = true;
        break;
      }
    }
  }
  return done;
}

// Undoes scan_ascii_to_full: `ch` must hold a whole character (three bytes for UTF-8, two for
// Shift_JIS). `*out` is written only when it returns true.
bool scan_full_to_ascii(const KanaTables& tables, const unsigned char* ch, int length, int classes,
                        char* out) {
  bool done = false;
  const auto put = [&](int c) {
    *out = static_cast<char>(c);
    done = true;
  };
  const bool utf8 = tables.utf8;
  // Full-width letters and digits all start with EF BC or EF BD in UTF-8 and with lead 0x82 in
  // Shift_JIS.
  const bool alnum_gate = utf8 ? ch[0] == 0xEF && (ch[1] == 0xBC || ch[1] == 0xBD) : ch[0] == 0x82;
  if (alnum_gate) {
    if (utf8) {
      const unsigned char t = ch[2];
      if ((classes & kLetters) != 0) {
        // EF BC A1 gives 0xA1 - 0x60 = 0x41 'A'; EF BD 81 gives 0x81 - 0x20 = 0x61 'a'.
        if (ch[1] == 0xBC && t >= 0xA1 && t <= 0xBA) put(t - 0x60);
        if (ch[1] == 0xBD && t >= 0x81 && t <= 0x9A) put(t - 0x20);
      }
      if ((classes & kDigits) != 0 && ch[1] == 0xBC && t >= 0x90 && t <= 0x99) put(t - 0x60);
    } else {
      const unsigned char s = ch[1];
      if ((classes & kLetters) != 0) {
        // 82 60 gives 0x60 - 0x1F = 0x41 'A'; 82 81 gives 0x61 'a'; 82 4F (on the next check)
        // gives 0x30 '0'.
        if (s >= 0x60 && s <= 0x79) put(s - 0x1F);
        if (s >= 0x81 && s <= 0x9A) put(s - 0x20);
      }
      if ((classes & kDigits) != 0 && s >= 0x4F && s <= 0x58) put(s - 0x1F);
    }
  }
  // The wave dash / full-width tilde, the closing quotation marks and the
  // full-width yen sign never become ASCII.
  const bool symbol_gate =
      utf8 ? ch[0] == 0xEF && (ch[1] == 0xBC || ch[1] == 0xBD) && !(ch[1] == 0xBD && ch[2] == 0x9E)
           : ch[0] == 0x81 && ch[1] != 0x60 && ch[1] != 0x66 && ch[1] != 0x68 && ch[1] != 0x8F;
  if (symbol_gate && (classes & kSymbols) != 0) {
    // Symbols are matched on their whole full-width character in the hiragana column. The result
    // is the row's ASCII byte, which is never 0 because a matching row has a non-empty half field.
    const int row = scan_rows(tables.symbols, 0, KanaColumn::kHiragana, ch, length);
    if (row >= 0) put(static_cast<unsigned char>(tables.symbols[row].half[0]));
  }
  return done;
}

// ---------------------------------------------------------------- the index

namespace {

// Characters that some rule changes, each with a small id; every other
// character maps to 0. Keys are single bytes, Shift_JIS double-byte codes (by
// lead byte) and UTF-8 three-byte sequences (by their first two bytes), which
// covers every character the tables can match (checked against the scans by
// the tests).
class CharMap {
 public:
  // Returns the id, or 0 when the character is not in the map.
  std::uint8_t find(const unsigned char* p, int length) const {
    std::uint8_t page = 0;
    if (length == 1) return single_[p[0]];
    if (length == 2) {
      page = page_of_[p[0]];
    } else if (length == 3 && (p[0] & 0xF0) == 0xE0) {
      // UTF-8 E3 81 82 reads page_of_[256 + (3 << 8) + 0x81] = page_of_[1153]; if that page is k,
      // the id is pages_[(k - 1) * 256 + 0x82].
      page = page_of_[256 + ((p[0] & 0x0F) << 8) + p[1]];
    } else {
      return 0;
    }
    // Page numbers start at 1, so page 0 means no character with this prefix was added.
    return page == 0 ? 0 : pages_[static_cast<std::size_t>(page - 1) * 256 + p[length - 1]];
  }

  // `id` must be nonzero, since 0 marks an absent character. A later add of the same key
  // overwrites the id.
  void add(const unsigned char* p, int length, std::uint8_t id) {
    if (length == 1) {
      single_[p[0]] = id;
      return;
    }
    std::uint8_t* page;
    if (length == 2) {
      page = &page_of_[p[0]];
    } else if (length == 3 && (p[0] & 0xF0) == 0xE0) {
      page = &page_of_[256 + ((p[0] & 0x0F) << 8) + p[1]];
    } else {
      return;  // no table character has another shape
    }
    if (*page == 0) {
      // The first key with a new prefix adds a block of 256 ids. The block count after the resize
      // becomes the page's 1-based number.
      pages_.resize(pages_.size() + 256);
      *page = static_cast<std::uint8_t>(pages_.size() / 256);
    }
    pages_[static_cast<std::size_t>(*page - 1) * 256 + p[length - 1]] = id;
  }

  // After the last add: for each first byte, the character length when no
  // character starting with it can be in the map (the walk steps over it
  // without a lookup), else 0. `candidate` is the worker's candidate test.
  void seal(bool utf8, bool (*candidate)(bool, int)) {
    // Builds skip_, which walk reads. Before seal runs it is all zeros, so every character goes to
    // the change callback.
    for (int b = 0; b < 256; ++b) {
      const int length = kLengths.of[utf8 ? 1 : 0][b];
      bool may_match = false;
      if (length == 1) {
        may_match = single_[b] != 0;
      } else if (length == 2) {
        may_match = page_of_[b] != 0;
      } else if (length == 3 && (b & 0xF0) == 0xE0) {
        // A three-byte UTF-8 lead can begin a match if any second byte under it has a page.
        for (int second = 0; second < 256 && !may_match; ++second)
          may_match = page_of_[256 + ((b & 0x0F) << 8) + second] != 0;
      }
      // In a Shift_JIS full-width map, 'A' has length 1 and is not a candidate, so it gets skip 1.
      // A lead byte with a page gets skip 0.
      skip_[b] = static_cast<std::uint8_t>(candidate(utf8, length) && may_match ? 0 : length);
    }
  }
  const std::uint8_t* skips() const { return skip_; }

 private:
  std::uint8_t skip_[256] = {};
  std::uint8_t single_[256] = {};
  // The first 256 slots are two-byte prefixes by lead byte. The next 16 * 256 are three-byte UTF-8
  // prefixes, indexed by the low nibble of the lead and the second byte.
  std::uint8_t page_of_[256 + 16 * 256] = {};
  // Blocks of 256 ids, one block per page, indexed by a character's last byte.
  std::vector<std::uint8_t> pages_;
};

// A map from characters to output pieces.
struct PieceMap {
  CharMap map;
  std::vector<KanaPiece> pieces;

  const std::uint8_t* skips() const { return map.skips(); }
  const KanaPiece* find(const unsigned char* p, int length) const {
    const std::uint8_t id = map.find(p, length);
    // Ids are 1-based positions in `pieces`.
    return id == 0 ? nullptr : &pieces[id - 1u];
  }
  void add(const unsigned char* p, int length, const KanaPiece& piece) {
    pieces.push_back(piece);
    // The id stored is the new entry's 1-based position in `pieces`.
    map.add(p, length, static_cast<std::uint8_t>(pieces.size()));
  }
};

// What the half-width converter makes of one character, by target column
// (0 hiragana, 1 katakana): alone, and joined with a following voiced or
// semi-voiced mark when composing and the kana takes that mark.
struct HalfEntry {
  // Index 0 holds the hiragana result and index 1 the katakana result (see target_slot).
  KanaPiece plain[2];
  KanaPiece voiced[2];
  KanaPiece semi_voiced[2];
  // Each flag is set on every pass of build_half_kana's target loop.
  bool has_plain = false;
  bool has_voiced = false;
  bool has_semi_voiced = false;
};

// kHiragana selects slot 0; any other column selects slot 1.
constexpr int target_slot(KanaColumn to) { return to == KanaColumn::kHiragana ? 0 : 1; }
constexpr int column_slot(KanaColumn column) {
  return column == KanaColumn::kHalf ? 0 : column == KanaColumn::kHiragana ? 1 : 2;
}

class KanaIndex {
 public:
  // Every table is built here once and is read-only afterwards. `tables` is held by reference and
  // must outlive the index.
  explicit KanaIndex(const KanaTables& tables) : tables_(tables) {
    build_full_kana();
    build_half_kana();
    build_width();
    build_space();
  }

  const KanaTables& tables() const { return tables_; }
  const PieceMap& full_kana(KanaColumn from, KanaColumn to) const {
    // `from` must be kHiragana or kKatakana, because full_kana_ has one row for each of those two
    // columns only.
    return full_kana_[column_slot(from) - 1][column_slot(to)];
  }
  const HalfEntry* half_kana(const unsigned char* p, int length) const {
    const std::uint8_t id = half_map_.find(p, length);
    return id == 0 ? nullptr : &half_entries_[id - 1u];
  }
  const KanaPiece& ascii_to_full(int classes, unsigned char b) const {
    // Only the low three bits of `classes` select one of the eight prebuilt tables; higher bits
    // are ignored.
    return ascii_to_full_[classes & 7][b];
  }
  const std::uint8_t* ascii_to_full_skips(int classes) const {
    return ascii_to_full_skip_[classes & 7];
  }
  const CharMap& full_to_ascii(int classes) const { return full_to_ascii_[classes & 7]; }
  const CharMap& half_kana_map() const { return half_map_; }
  // Characters the space converters may change begin with these bytes only.
  const std::uint8_t* space_to_full_skips() const { return space_skip_[0]; }
  const std::uint8_t* space_to_half_skips() const { return space_skip_[1]; }

 private:
  // The first character of every field of the kana tables: only these can
  // begin a match, since a match compares a whole character.
  template <class Visit>
  void for_each_key(const tag_KanaRow* rows, KanaColumn column, Visit&& visit) const {
    // Rows are visited in table order up to the row with an empty half field. Empty fields are
    // skipped, and so are keys longer than a field.
    for (const tag_KanaRow* r = rows; r->half[0] != 0; ++r) {
      const auto* key = reinterpret_cast<const unsigned char*>(field_of(*r, column));
      if (key[0] == 0) continue;
      const int length = kana_char_length(tables_.utf8, key[0]);
      if (length <= static_cast<int>(sizeof(tag_KanaRow::half))) visit(key, length);
    }
  }

  void build_full_kana() {
    // All six pairs are built, including same-column pairs such as hiragana to hiragana.
    for (const KanaColumn from : {KanaColumn::kHiragana, KanaColumn::kKatakana}) {
      for (const KanaColumn to :
           {KanaColumn::kHalf, KanaColumn::kHiragana, KanaColumn::kKatakana}) {
        PieceMap& map = full_kana_[column_slot(from) - 1][column_slot(to)];
        auto visit = [&](const unsigned char* key, int length) {
          KanaPiece piece;
          // The first key seen wins. This agrees with scan_full_kana, whose scan_rows also stops
          // at the first matching row.
          if (!is_full_candidate(tables_.utf8, length) || map.map.find(key, length) != 0) return;
          if (scan_full_kana(tables_, key, length, from, to, &piece)) map.add(key, length, piece);
        };
        for_each_key(tables_.kana, from, visit);
        for_each_key(tables_.small_kana, from, visit);
        map.map.seal(tables_.utf8, is_full_candidate);
      }
    }
  }

  void build_half_kana() {
    auto visit = [&](const unsigned char* key, int length) {
      // Skips the same way: the first key wins, and keys of the wrong length are left out.
      if (!is_half_candidate(tables_.utf8, length) || half_map_.find(key, length) != 0) return;
      HalfEntry e;
      bool used = false;
      for (const KanaColumn to : {KanaColumn::kHiragana, KanaColumn::kKatakana}) {
        const int t = target_slot(to);
        // Built with composing on. kana_half_worker decides whether the voiced results are used.
        e.has_plain = scan_half_kana(tables_, key, length, 0, true, to, &e.plain[t], &used);
        // The `&& used` keeps a voiced result only when the mark was taken. For a kana that does
        // not take the mark, scan_half_kana returns its plain form with `used` false.
        e.has_voiced =
            scan_half_kana(tables_, key, length, 1, true, to, &e.voiced[t], &used) && used;
        e.has_semi_voiced =
            scan_half_kana(tables_, key, length, 2, true, to, &e.semi_voiced[t], &used) && used;
      }
      // Characters with no result get no entry, so half_kana returns null for them.
      if (!e.has_plain && !e.has_voiced && !e.has_semi_voiced) return;
      half_entries_.push_back(e);
      // Ids are 1-based positions in half_entries_.
      half_map_.add(key, length, static_cast<std::uint8_t>(half_entries_.size()));
    };
    for_each_key(tables_.kana, KanaColumn::kHalf, visit);
    for_each_key(tables_.small_kana, KanaColumn::kHalf, visit);
    half_map_.seal(tables_.utf8, is_half_candidate);
  }

  void build_width() {
    // One table for each value of the three-bit class mask.
    for (int classes = 0; classes < 8; ++classes) {
      for (int b = 0; b < 256; ++b) {
        KanaPiece& piece = ascii_to_full_[classes][b];
        // A cleared piece has length 0, which marks a byte that has no full-width form.
        if (!scan_ascii_to_full(tables_, static_cast<unsigned char>(b), classes, &piece))
          piece = KanaPiece();
        const int length = kana_char_length(tables_.utf8, static_cast<unsigned char>(b));
        // Only a single-byte character with a piece is sent to the change callback; every other
        // byte is skipped by its own length.
        ascii_to_full_skip_[classes][b] =
            static_cast<std::uint8_t>(length == 1 && piece.length != 0 ? 0 : length);
      }
      // Only characters that pass one of the two gates can change, and the
      // gates fix all but the last byte.
      const std::array<std::array<unsigned char, 2>, 2> prefixes =
          tables_.utf8 ? std::array<std::array<unsigned char, 2>, 2>{{{0xEF, 0xBC}, {0xEF, 0xBD}}}
                       : std::array<std::array<unsigned char, 2>, 2>{{{0x81, 0}, {0x82, 0}}};
      for (const auto& prefix : prefixes) {
        for (int last = 0; last < 256; ++last) {
          unsigned char key[3] = {prefix[0], prefix[1], static_cast<unsigned char>(last)};
          const int length = tables_.utf8 ? 3 : 2;
          // In Shift_JIS the key becomes {prefix lead, last}, and the third byte is ignored.
          if (!tables_.utf8) key[1] = key[2];
          char ascii = 0;
          if (scan_full_to_ascii(tables_, key, length, classes, &ascii)) {
            // The ASCII byte, which is nonzero, serves as the CharMap id, so find returns the
            // replacement byte itself.
            full_to_ascii_[classes].add(key, length, static_cast<std::uint8_t>(ascii));
          }
        }
      }
      full_to_ascii_[classes].seal(tables_.utf8, is_full_candidate);
    }
  }

  void build_space() {
    // The space-to-half walk can only change a character that begins with this byte.
    const auto first = static_cast<unsigned char>(tables_.ideographic_space->bytes[0]);
    for (int b = 0; b < 256; ++b) {
      const int length = kana_char_length(tables_.utf8, static_cast<unsigned char>(b));
      // Only 0x20 goes to the space-to-full callback. Every other byte is skipped by its character
      // length.
      space_skip_[0][b] = static_cast<std::uint8_t>(b == 0x20 ? 0 : length);
      space_skip_[1][b] = static_cast<std::uint8_t>(b == first ? 0 : length);
    }
  }

  const KanaTables& tables_;
  // Indexed by [from slot - 1][to slot], using column_slot.
  PieceMap full_kana_[2][3];
  CharMap half_map_;
  std::vector<HalfEntry> half_entries_;
  // A piece of length 0 means the byte stays as it is.
  KanaPiece ascii_to_full_[8][256];
  std::uint8_t ascii_to_full_skip_[8][256];
  CharMap full_to_ascii_[8];
  std::uint8_t space_skip_[2][256];
};

// Built on first use (a concurrent first use waits for the one build) and kept
// for the life of the process, never destroyed, like the tables it indexes.
const KanaIndex& kana_index(bool utf8) {
  // Shift_JIS and UTF-8 have separate indexes, and each is built only when first asked for.
  if (utf8) {
    static const KanaIndex* const index = new KanaIndex(kana_tables(true));
    return *index;
  }
  static const KanaIndex* const index = new KanaIndex(kana_tables(false));
  return *index;
}

// ---------------------------------------------------------------- walking

// The result of a walk: the source's bytes, with some characters replaced.
// Unchanged runs are copied in one go; a walk that changes nothing gives a
// plain copy of the source.
class Rewrite {
 public:
  // The source is held by reference and must outlive this Rewrite.
  explicit Rewrite(const C_String& source) : source_(source), bytes_(source.GetString()) {}

  void replace(int at, int length, const char* bytes, int count) {
    // Reserves room for the source plus an eighth plus 16, so a source of 80 bytes reserves 106.
    if (!builder_) builder_.emplace(source_.Length() + source_.Length() / 8 + 16);
    // Copies the unchanged run since the last replacement. Calls must come in increasing order
    // with `at` at or after done_, as walk makes them.
    builder_->append(bytes_ + done_, at - done_);
    builder_->append(bytes, count);
    done_ = at + length;
  }
  void replace(int at, int length, const KanaPiece& piece) {
    replace(at, length, piece.bytes, piece.length);
  }
  C_String finish() {
    // With no replacement made, the source itself is returned.
    if (!builder_) return source_;
    builder_->append(bytes_ + done_, source_.Length() - done_);
    return builder_->take();
  }

 private:
  const C_String& source_;
  const char* bytes_;
  std::optional<ResultBuilder<char>> builder_;  // made at the first change
  int done_ = 0;
};

bool is_utf8(CharCode::CHAR_TYPE type) { return type == CharCode::UTF8; }

const unsigned char* bytes_of(const C_String& text) {
  return reinterpret_cast<const unsigned char*>(text.GetString());
}

// 1 when the voiced mark starts at p, 2 for the semi-voiced mark, else 0;
// never reads past `left` bytes.
int mark_at(const KanaTables& tables, const unsigned char* p, int left) {
  // The voiced mark is tested first. A mark longer than the remaining `left` bytes cannot match.
  const tag_CharBytes* marks[] = {tables.voiced_mark, tables.semi_voiced_mark};
  for (int i = 0; i < 2; ++i) {
    const int n = marks[i]->length & 0xFF;
    if (n <= left && std::memcmp(p, marks[i]->bytes, static_cast<std::size_t>(n)) == 0)
      return i + 1;
  }
  return 0;
}

// Walks the text character by character and lets `change` rewrite each whole
// character that may change; `skip` gives, by first byte, the length of a
// character that is copied for certain (0: ask `change`). A character cut by
// the end of the text is left as it is.
template <class Change>
C_String walk(const C_String& text, bool utf8, const std::uint8_t* skip, Change&& change) {
  // This is the only place that writes the result. Bytes that are skipped or left alone are copied
  // later as runs.
  Rewrite out(text);
  const unsigned char* p = bytes_of(text);
  const std::uint8_t* lengths = kLengths.of[utf8 ? 1 : 0];
  const int n = text.Length();
  int i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    // A nonzero skip moves past the whole character without reading its later bytes. A skip that
    // runs past the end simply ends the loop.
    if (skip[b] != 0) {
      i += skip[b];
      continue;
    }
    const int length = lengths[b];
    // A character cut by the end stops the walk, and finish copies the remaining bytes unchanged.
    if (length > n - i) break;
    // `change` returns the number of bytes it consumed. That can be more than `length` when a
    // following mark is joined in.
    i += change(out, p, i, length);
  }
  return out.finish();
}

// In place for the case converters, which never change a length.
template <class Change>
C_String map_single_bytes(const C_String& text, bool utf8, Change&& change) {
  // Each character is stepped over whole. A Shift_JIS trail byte can lie in the ASCII letter
  // range, but it is never passed to `change`.
  C_String result = text;
  char* q = StringAccess::storage(result).data();
  const unsigned char* p = bytes_of(text);
  const std::uint8_t* lengths = kLengths.of[utf8 ? 1 : 0];
  const int n = text.Length();
  int i = 0;
  while (i < n) {
    const int length = lengths[p[i]];
    if (length > n - i) break;
    // Only a character's first byte is rewritten. For a multi-byte character, `change` returns it
    // unchanged.
    q[i] = static_cast<char>(change(p[i], length));
    i += length;
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------- workers

C_String kana_full_worker(const C_String& text, KanaColumn from, KanaColumn to,
                          CharCode::CHAR_TYPE type) {
  const bool utf8 = is_utf8(type);
  const PieceMap& map = kana_index(utf8).full_kana(from, to);
  auto change = [&](Rewrite& out, const unsigned char* p, int at, int length) {
    // Characters not in the map are left as they are, and the walk goes on by the character's
    // length.
    if (const KanaPiece* piece = map.find(p + at, length)) out.replace(at, length, *piece);
    return length;
  };
  // The map's skips send only the lead bytes of characters that might change to the callback.
  return walk(text, utf8, map.skips(), change);
}

C_String kana_half_worker(const C_String& text, KanaColumn to, bool compose,
                          CharCode::CHAR_TYPE type) {
  const bool utf8 = is_utf8(type);
  const KanaIndex& index = kana_index(utf8);
  const KanaTables& tables = index.tables();
  const int t = target_slot(to);
  const int n = text.Length();
  auto change = [&](Rewrite& out, const unsigned char* p, int at, int length) {
    const HalfEntry* e = index.half_kana(p + at, length);
    if (e == nullptr) return length;
    // A following mark is looked for only when this character has a voiced or semi-voiced result.
    if (compose && (e->has_voiced || e->has_semi_voiced)) {
      // The mark must start right after the character and fit within the text's remaining bytes.
      const int mark = mark_at(tables, p + at + length, n - at - length);
      if (mark == 1 && e->has_voiced) {
        // The step covers the character and its mark. A one-byte kana followed by a one-byte mark
        // gives a step of 2, and both bytes become the one composed piece.
        const int step = length + (tables.voiced_mark->length & 0xFF);
        out.replace(at, step, e->voiced[t]);
        return step;
      }
      if (mark == 2 && e->has_semi_voiced) {
        const int step = length + (tables.semi_voiced_mark->length & 0xFF);
        out.replace(at, step, e->semi_voiced[t]);
        return step;
      }
    }
    // Without a usable mark, the plain form is written when there is one, and the mark is left to
    // be handled as its own character.
    if (e->has_plain) out.replace(at, length, e->plain[t]);
    return length;
  };
  return walk(text, utf8, index.half_kana_map().skips(), change);
}

C_String ascii_to_full_worker(const C_String& text, int classes, CharCode::CHAR_TYPE type) {
  const bool utf8 = is_utf8(type);
  const KanaIndex& index = kana_index(utf8);
  auto change = [&](Rewrite& out, const unsigned char* p, int at, int length) {
    // The skips send only single-byte characters that have a piece here, so exactly one byte is
    // replaced.
    out.replace(at, 1, index.ascii_to_full(classes, p[at]));
    return length;
  };
  return walk(text, utf8, index.ascii_to_full_skips(classes), change);
}

C_String full_to_ascii_worker(const C_String& text, int classes, CharCode::CHAR_TYPE type) {
  const bool utf8 = is_utf8(type);
  const CharMap& map = kana_index(utf8).full_to_ascii(classes);
  auto change = [&](Rewrite& out, const unsigned char* p, int at, int length) {
    const std::uint8_t ascii = map.find(p + at, length);
    if (ascii != 0) {
      const char c = static_cast<char>(ascii);
      // Replaces the whole full-width character with its single ASCII byte.
      out.replace(at, length, &c, 1);
    }
    return length;
  };
  return walk(text, utf8, map.skips(), change);
}

C_String space_to_full_worker(const C_String& text, CharCode::CHAR_TYPE type) {
  const bool utf8 = is_utf8(type);
  const KanaIndex& index = kana_index(utf8);
  const tag_CharBytes& space = *index.tables().ideographic_space;
  auto change = [&](Rewrite& out, const unsigned char*, int at, int length) {
    // Only 0x20 reaches this callback, and that one byte becomes the ideographic space.
    out.replace(at, 1, space.bytes, space.length & 0xFF);
    return length;
  };
  return walk(text, utf8, index.space_to_full_skips(), change);
}

C_String space_to_half_worker(const C_String& text, CharCode::CHAR_TYPE type) {
  const bool utf8 = is_utf8(type);
  const KanaIndex& index = kana_index(utf8);
  const tag_CharBytes& space = *index.tables().ideographic_space;
  auto change = [&](Rewrite& out, const unsigned char* p, int at, int length) {
    // The skips only check the first byte, so the whole character is compared against the
    // ideographic space here.
    if (is_full_candidate(utf8, length) && length == (space.length & 0xFF) &&
        std::memcmp(p + at, space.bytes, static_cast<std::size_t>(length)) == 0) {
      out.replace(at, length, " ", 1);
    }
    return length;
  };
  return walk(text, utf8, index.space_to_half_skips(), change);
}

C_String upper_case_worker(const C_String& text, CharCode::CHAR_TYPE type) {
  return map_single_bytes(text, is_utf8(type), [](unsigned char c, int length) {
    // Only single-byte a-z are raised by 0x20, so 'a' (0x61) becomes 'A' (0x41); multi-byte
    // characters keep their first byte.
    return length == 1 && c >= 0x61 && c <= 0x7A ? c - 0x20 : c;
  });
}

C_String lower_case_worker(const C_String& text, CharCode::CHAR_TYPE type) {
  return map_single_bytes(text, is_utf8(type), [](unsigned char c, int length) {
    return length == 1 && c >= 0x41 && c <= 0x5A ? c + 0x20 : c;
  });
}

C_String title_case_worker(const C_String& text, CharCode::CHAR_TYPE type) {
  bool word_start = true;
  // Any character that is not a single-byte ASCII letter starts a new word. "hELLO x1y" becomes
  // "Hello X1Y".
  return map_single_bytes(text, is_utf8(type), [&](unsigned char c, int length) -> int {
    const bool upper = c >= 0x41 && c <= 0x5A;
    const bool lower = c >= 0x61 && c <= 0x7A;
    if (length != 1 || !(upper || lower)) {
      word_start = true;
      return c;
    }
    const int out = word_start ? (lower ? c - 0x20 : c) : (upper ? c + 0x20 : c);
    word_start = false;
    return out;
  });
}

}  // namespace nokra::detail

namespace nokra::common {
namespace {

using detail::KanaColumn;

// Whether an option letter is a conversion step.
bool is_step(char letter) {
  // strchr matches the terminator when searching for '\0', so that case needs its own check.
  return letter != 0 && std::strchr("rRnNaAsSkhcCKH", letter) != nullptr;
}

C_String run_step(char letter, const C_String& text, bool compose, CharCode::CHAR_TYPE type) {
  using namespace detail;
  // Lowercase r, n and a turn full-width characters into ASCII, and uppercase R, N and A do the
  // reverse. s and S handle spaces. k, h, c and C convert full-width kana; K and H convert
  // half-width kana.
  switch (letter) {
    case 'r':
      return full_to_ascii_worker(text, kLetters, type);
    case 'R':
      return ascii_to_full_worker(text, kLetters, type);
    case 'n':
      return full_to_ascii_worker(text, kDigits, type);
    case 'N':
      return ascii_to_full_worker(text, kDigits, type);
    case 'a':
      return full_to_ascii_worker(text, kDigits | kLetters | kSymbols, type);
    case 'A':
      return ascii_to_full_worker(text, kDigits | kLetters | kSymbols, type);
    case 's':
      return space_to_half_worker(text, type);
    case 'S':
      return space_to_full_worker(text, type);
    case 'k':
      return kana_full_worker(text, KanaColumn::kKatakana, KanaColumn::kHalf, type);
    case 'h':
      return kana_full_worker(text, KanaColumn::kHiragana, KanaColumn::kHalf, type);
    case 'c':
      return kana_full_worker(text, KanaColumn::kKatakana, KanaColumn::kHiragana, type);
    case 'C':
      return kana_full_worker(text, KanaColumn::kHiragana, KanaColumn::kKatakana, type);
    case 'K':
      return kana_half_worker(text, KanaColumn::kKatakana, compose, type);
    case 'H':
      return kana_half_worker(text, KanaColumn::kHiragana, compose, type);
    // Any other letter leaves the text unchanged.
    default:
      return text;
  }
}

}  // namespace

C_String System::mb_convert_kana(const C_String& text, const char* options, const char* charset) {
  // Null options mean "KV": half-width kana become full-width katakana, and voiced marks are
  // joined.
  const char* letters = options != nullptr ? options : "KV";
  // A 'V' anywhere in the options turns on composing for every K and H step.
  const bool compose = std::strchr(letters, 'V') != nullptr;
  return detail::with_working_encoding(
      text, charset, [&](const C_String& work, CharCode::CHAR_TYPE type) -> C_String {
        // Each step reads the previous step's result; the last one is returned
        // directly, so no result is copied once more.
        const char* last = nullptr;
        // Finds the last step letter. With "KVa", K runs first, V is skipped and a is returned
        // directly.
        for (const char* o = letters; *o != 0; ++o)
          if (is_step(*o)) last = o;
        // Options with no step letters return the working text unchanged.
        if (last == nullptr) return work;
        std::unique_ptr<C_String> current;
        for (const char* o = letters; o != last; ++o) {
          if (!is_step(*o)) continue;
          // Each intermediate result replaces the one before. The first step reads `work` because
          // `current` is still empty.
          current.reset(new C_String(run_step(*o, current ? *current : work, compose, type)));
        }
        return run_step(*last, current ? *current : work, compose, type);
      });
}

C_String System::mb_convert_case(const C_String& text, int mode, const char* charset) {
  auto worker = [mode](const C_String& work, CharCode::CHAR_TYPE type) {
    // Mode 0 gives upper case and mode 1 lower case; every other value gives title case.
    if (mode == 0) return detail::upper_case_worker(work, type);
    if (mode == 1) return detail::lower_case_worker(work, type);
    return detail::title_case_worker(work, type);
  };
  return detail::with_working_encoding(text, charset, worker);
}

namespace {

// A direct operation: the _a form on Shift_JIS as it is, the _w form through UTF-8.
template <class Worker>
C_String on_sjis(const C_String& text, Worker&& worker) {
  // The _a text is treated as Shift_JIS as it stands, with no conversion.
  return worker(text, CharCode::SJIS);
}
template <class Worker>
C_WString on_utf16(const C_WString& text, Worker&& worker) {
  // The UTF-16 text goes to UTF-8, is converted, and comes back as UTF-16.
  return System::utf8_to_utf16(worker(System::utf16_to_utf8(text), CharCode::UTF8));
}

// Each factory returns a worker with its settings captured by value, ready for on_sjis or
// on_utf16.
auto full_kana(KanaColumn from, KanaColumn to) {
  return [from, to](const C_String& t, CharCode::CHAR_TYPE type) {
    return detail::kana_full_worker(t, from, to, type);
  };
}
auto half_kana(KanaColumn to, int compose) {
  // Any nonzero `compose` joins a half-width kana with the voiced or semi-voiced mark after it.
  return [to, compose](const C_String& t, CharCode::CHAR_TYPE type) {
    return detail::kana_half_worker(t, to, compose != 0, type);
  };
}
auto to_full(int classes) {
  return [classes](const C_String& t, CharCode::CHAR_TYPE type) {
    return detail::ascii_to_full_worker(t, classes, type);
  };
}
auto to_ascii(int classes) {
  return [classes](const C_String& t, CharCode::CHAR_TYPE type) {
    return detail::full_to_ascii_worker(t, classes, type);
  };
}

constexpr int kAlnumSymbols = detail::kDigits | detail::kLetters | detail::kSymbols;
constexpr KanaColumn kHalf = KanaColumn::kHalf;
constexpr KanaColumn kHiragana = KanaColumn::kHiragana;
constexpr KanaColumn kKatakana = KanaColumn::kKatakana;

}  // namespace

// Turns full-width katakana into half-width katakana. A voiced kana is written as its half-width
// base followed by the mark.
C_String System::mb_ztoh_kanakana_a(const C_String& text) {
  return on_sjis(text, full_kana(kKatakana, kHalf));
}
C_WString System::mb_ztoh_kanakana_w(const C_WString& text) {
  return on_utf16(text, full_kana(kKatakana, kHalf));
}
// Turns half-width katakana into full-width katakana.
C_String System::mb_htoz_kanakana_a(const C_String& text, int compose) {
  return on_sjis(text, half_kana(kKatakana, compose));
}
C_WString System::mb_htoz_kanakana_w(const C_WString& text, int compose) {
  return on_utf16(text, half_kana(kKatakana, compose));
}
C_String System::mb_ztoh_hirakana_a(const C_String& text) {
  return on_sjis(text, full_kana(kHiragana, kHalf));
}
C_WString System::mb_ztoh_hirakana_w(const C_WString& text) {
  return on_utf16(text, full_kana(kHiragana, kHalf));
}
// Turns half-width katakana into full-width hiragana.
C_String System::mb_htoz_kanahira_a(const C_String& text, int compose) {
  return on_sjis(text, half_kana(kHiragana, compose));
}
C_WString System::mb_htoz_kanahira_w(const C_WString& text, int compose) {
  return on_utf16(text, half_kana(kHiragana, compose));
}
// Turns full-width katakana into hiragana.
C_String System::mb_ztoz_kanahira_a(const C_String& text) {
  return on_sjis(text, full_kana(kKatakana, kHiragana));
}
C_WString System::mb_ztoz_kanahira_w(const C_WString& text) {
  return on_utf16(text, full_kana(kKatakana, kHiragana));
}
C_String System::mb_ztoz_hirakana_a(const C_String& text) {
  return on_sjis(text, full_kana(kHiragana, kKatakana));
}
C_WString System::mb_ztoz_hirakana_w(const C_WString& text) {
  return on_utf16(text, full_kana(kHiragana, kKatakana));
}
// Turns ASCII spaces into the ideographic space.
C_String System::mb_htoz_space_a(const C_String& text) {
  return on_sjis(text, detail::space_to_full_worker);
}
C_WString System::mb_htoz_space_w(const C_WString& text) {
  return on_utf16(text, detail::space_to_full_worker);
}
// Turns the ideographic space into an ASCII space.
C_String System::mb_ztoh_space_a(const C_String& text) {
  return on_sjis(text, detail::space_to_half_worker);
}
C_WString System::mb_ztoh_space_w(const C_WString& text) {
  return on_utf16(text, detail::space_to_half_worker);
}
C_String System::mb_htoz_alpha_a(const C_String& text) {
  return on_sjis(text, to_full(detail::kLetters));
}
C_WString System::mb_htoz_alpha_w(const C_WString& text) {
  return on_utf16(text, to_full(detail::kLetters));
}
C_String System::mb_ztoh_alpha_a(const C_String& text) {
  return on_sjis(text, to_ascii(detail::kLetters));
}
C_WString System::mb_ztoh_alpha_w(const C_WString& text) {
  return on_utf16(text, to_ascii(detail::kLetters));
}
C_String System::mb_htoz_number_a(const C_String& text) {
  return on_sjis(text, to_full(detail::kDigits));
}
C_WString System::mb_htoz_number_w(const C_WString& text) {
  return on_utf16(text, to_full(detail::kDigits));
}
C_String System::mb_ztoh_number_a(const C_String& text) {
  return on_sjis(text, to_ascii(detail::kDigits));
}
C_WString System::mb_ztoh_number_w(const C_WString& text) {
  return on_utf16(text, to_ascii(detail::kDigits));
}
// Letters, digits and symbols to full width. The quotation mark, apostrophe, backslash and tilde
// stay as they are.
C_String System::mb_htoz_alnumsymbol_a(const C_String& text) {
  return on_sjis(text, to_full(kAlnumSymbols));
}
C_WString System::mb_htoz_alnumsymbol_w(const C_WString& text) {
  return on_utf16(text, to_full(kAlnumSymbols));
}
// Full-width letters, digits and symbols to ASCII. The gated characters, such as the full-width
// yen sign, stay as they are.
C_String System::mb_ztoh_alnumsymbol_a(const C_String& text) {
  return on_sjis(text, to_ascii(kAlnumSymbols));
}
C_WString System::mb_ztoh_alnumsymbol_w(const C_WString& text) {
  return on_utf16(text, to_ascii(kAlnumSymbols));
}
// Only single-byte a-z change; double-byte characters, trail bytes included, pass through.
C_String System::mb_convert_upper_a(const C_String& text) {
  return on_sjis(text, detail::upper_case_worker);
}
C_WString System::mb_convert_upper_w(const C_WString& text) {
  return on_utf16(text, detail::upper_case_worker);
}
C_String System::mb_convert_lower_a(const C_String& text) {
  return on_sjis(text, detail::lower_case_worker);
}
C_WString System::mb_convert_lower_w(const C_WString& text) {
  return on_utf16(text, detail::lower_case_worker);
}

}  // namespace nokra::common
