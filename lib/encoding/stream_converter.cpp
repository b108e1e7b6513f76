// C_StreamConverter: a chain of chunk-safe stages from the input encoding to
// a pivot (Shift_JIS bytes between the legacy encodings, UTF-16 otherwise) and on
// to the output encoding.
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/jis_internal.h"
#include "platform/ascii_scan.h"
#include "platform/codepage.h"
#include "platform/cp932_table.h"

namespace nokra {
namespace {

using common::System;

// Input is worked on in slices of this size; every buffer is sized from it.
constexpr std::size_t kSlice = 64 * 1024;
// The most a stage other than the kana stage holds back: a cut character or
// escape sequence.
constexpr std::size_t kHold = 8;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

// One step of the chain. Input and output are bytes; stages on the UTF-16 side
// see native char16_t units, always whole and 2-aligned.
class Stage {
 public:
  virtual ~Stage() = default;
  // The most output bytes `n` input bytes can give, a closing sequence included.
  virtual std::size_t Bound(std::size_t n) const = 0;
  // The most input bytes Run leaves unconsumed.
  virtual std::size_t MaxHold() const { return kHold; }
  // Converts a prefix of in[0, n) into `out` and returns its length. Without
  // `final` a character, escape or line end cut by the end waits (at most
  // MaxHold() bytes are left); with `final` everything is taken.
  virtual std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                          std::size_t* written) = 0;
};

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

const char16_t* units_of(const unsigned char* in) { return reinterpret_cast<const char16_t*>(in); }

using Position = C_StreamConverter::tag_Position;

// Lines of the input: a LF, a CR LF or a lone CR ends one.
class LineCount {
 public:
  std::int64_t line() const { return line_; }
  void Step(char32_t c) {
    if (c == kCr) {
      ++line_;
    } else if (c == kLf && !after_cr_) {
      ++line_;
    }
    after_cr_ = c == kCr;
  }
  // Over bytes: every CR, and every LF but one right after a CR.
  void Advance(const unsigned char* p, std::size_t n) {
    if (n == 0) return;
    const platform::ByteCounts c = platform::count_bytes(p, n, kCr, true);
    line_ += static_cast<std::int64_t>(c.bytes + c.lf - c.lf_after_cr);
    if (p[0] == kLf && after_cr_) --line_;
    after_cr_ = p[n - 1] == kCr;
  }
  // Over `units` UTF-16 units, big-endian when `big`.
  void AdvanceUnits(const unsigned char* p, std::size_t units, bool big) {
    std::size_t j = 0;
#if defined(__SSE2__)
    // Eight units without a CR or LF byte hold no line end and end none.
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    for (; j + 8 <= units; j += 8, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))) == 0) {
        after_cr_ = false;
        continue;
      }
      Units(p, 8, big);
    }
#endif
    Units(p, units - j, big);
  }

 private:
  void Units(const unsigned char* p, std::size_t units, bool big) {
    std::int64_t line = line_;
    bool after_cr = after_cr_;
    for (std::size_t j = 0; j < units; ++j, p += 2) {
      const unsigned char low = p[big ? 1 : 0];
      const bool cr = low == kCr && p[big ? 0 : 1] == 0;
      const bool lf = low == kLf && p[big ? 0 : 1] == 0;
      line += cr || (lf && !after_cr);
      after_cr = cr;
    }
    line_ = line;
    after_cr_ = after_cr;
  }

  std::int64_t line_ = 1;
  bool after_cr_ = false;
};

// What the conversion met: counts, and where each kind was first seen.
struct Tally {
  std::int64_t invalid = 0;
  std::int64_t missing = 0;
  Position first_invalid;
  Position first_missing;
  bool strict = false;
  bool stopped = false;
  // Records a problem; false when the conversion stops before it (strict).
  bool Note(bool is_invalid, std::int64_t offset, std::int64_t line) {
    Position& first = is_invalid ? first_invalid : first_missing;
    if (first.line == 0) first = {offset, line};
    ++(is_invalid ? invalid : missing);
    if (strict) stopped = true;
    return !strict;
  }
};

// One of the library's walkers between the legacy encodings. Those that read
// the converter's input report its problems; one that reads Shift_JIS from the
// walker before it meets none.
class WalkStage final : public Stage {
 public:
  enum Kind { kEucToSjis, kJisToSjis, kSjisToEuc, kSjisToJis };
  WalkStage(Kind kind, Tally* tally, bool offsets_known, detail::Walk walk, bool keep_cr)
      : kind_(kind), tally_(tally), offsets_known_(offsets_known), walk_(walk), keep_cr_(keep_cr) {}
  std::size_t Bound(std::size_t n) const override {
    switch (kind_) {
      case kEucToSjis:
        return detail::euc_to_sjis_bound(n);
      case kJisToSjis:
        return detail::jis_to_sjis_bound(n);
      case kSjisToEuc:
        return detail::sjis_to_euc_bound(n);
      default:
        return detail::sjis_to_jis_bound(n);
    }
  }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    detail::WalkReport report;
    report.strict = tally_ != nullptr && tally_->strict;
    walk_.final = final;
    walk_.report = tally_ != nullptr ? &report : nullptr;
    switch (kind_) {
      case kEucToSjis:
        *written = detail::euc_to_sjis_bytes(in, n, out, walk_);
        break;
      case kJisToSjis:
        *written = detail::jis_to_sjis_bytes(in, n, out, walk_);
        break;
      case kSjisToEuc:
        *written = detail::sjis_to_euc_bytes(in, n, out, walk_);
        break;
      default:
        *written = detail::sjis_to_jis_bytes(in, n, out, keep_cr_, walk_);
        break;
    }
    const std::size_t used = walk_.used;
    if (tally_ != nullptr) {
      Merge(report, in, true, report.first_invalid, report.invalid);
      Merge(report, in, false, report.first_missing, report.missing);
      // Lines are counted only while a first position may still be wanted.
      if (tally_->first_invalid.line == 0 || tally_->first_missing.line == 0) {
        lines_.Advance(in, used);
      }
      base_ += static_cast<std::int64_t>(used);
    }
    return used;
  }

 private:
  void Merge(const detail::WalkReport& report, const unsigned char* in, bool is_invalid,
             std::size_t first, std::int64_t count) {
    if (first == detail::WalkReport::kNone) return;
    LineCount at = lines_;
    at.Advance(in, first);
    const std::int64_t offset = offsets_known_ ? base_ + static_cast<std::int64_t>(first) : -1;
    if (report.stopped) {
      tally_->Note(is_invalid, offset, at.line());
      return;
    }
    tally_->Note(is_invalid, offset, at.line());
    (is_invalid ? tally_->invalid : tally_->missing) += count - 1;
  }

  const Kind kind_;
  Tally* const tally_;
  const bool offsets_known_;
  detail::Walk walk_;
  const bool keep_cr_;
  LineCount lines_;
  std::int64_t base_ = 0;
};

int as_int(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

// The longest prefix of in[0, n) made of whole characters, where a byte for
// which `is_lead` holds takes the byte after it whatever that is. The byte
// before a trailing run of lead bytes ends a character, so the run pairs up
// from its start: an odd run leaves its last byte cut.
template <class IsLead>
std::size_t whole_pairs(const unsigned char* in, std::size_t n, IsLead is_lead) {
  std::size_t run = 0;
  while (run < n && is_lead(in[n - 1 - run])) ++run;
  return run % 2 == 0 ? n : n - 1;
}

constexpr bool sjis_lead(unsigned char c) { return detail::is_sjis_lead(c); }

// Encodings as the character stage reads and writes them. kNative is UTF-16 in
// native units between two character stages, where an invalid input that was
// already counted travels as a lone surrogate of its own, one for each
// substitute it stands for.
enum class Form { kSjis, kEuc, kJis, kUtf8, kUtf16Le, kUtf16Be, kUtf16FromBom, kNative };

// Substitutes for invalid input in Unicode output, as the one-shot routines
// give them: U+30FB for CP932 (and an undefined pair of the JIS X 0208 grid),
// '?' for other invalid EUC-JP and ISO-2022-JP input (which the one-shot
// routines replace on the way to Shift_JIS), U+FFFD for invalid Unicode.
constexpr char32_t kLegacySubstitute = 0x30FB;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kQuestion = 0x3F;
constexpr char16_t kMarkQuestion = 0xDFFD;
constexpr char16_t kMarkLegacy = 0xDFFE;
constexpr char16_t kMarkUnicode = 0xDFFF;

char16_t mark_of(char32_t substitute) {
  return substitute == kLegacySubstitute ? kMarkLegacy
         : substitute == kQuestion       ? kMarkQuestion
                                         : kMarkUnicode;
}
constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

bool is_legacy_form(Form f) { return f == Form::kSjis || f == Form::kEuc || f == Form::kJis; }

// One step of the input. An invalid step holds its substitute in `cp`.
struct Step {
  enum Kind : unsigned char { kChar, kInvalid, kReplaced, kShift, kMore };
  char32_t cp;
  std::uint32_t length;
  Kind kind;
};

// Converts the clean text at the start of in[0, n): whole characters with no
// problem, none of them a line end that needs work. Returns the bytes taken
// and moves `out` past what it wrote (at most Bound bytes for them).
using FastPath = std::size_t (*)(const unsigned char* in, std::size_t n, unsigned char*& out);
FastPath fast_path(Form from, Form to);

// Character by character from one encoding to another, with the line ends
// converted on the way. Counts invalid input and characters without a form,
// with their positions.
class CharStage final : public Stage {
 public:
  struct Setup {
    Form from;
    Form to;
    bool copy = false;          // same encoding: well-formed characters are copied
    bool skip_bom = false;      // a mark at the start of the input is dropped
    bool write_bom = false;     // the output starts with a mark
    bool insert_cr = false;     // a LF without a CR before it becomes CR LF
    bool drop_cr = false;       // every CR is dropped
    int normalize = 0;          // 0: line ends as they are; 1: LF; 2: CR LF
    bool variants = false;      // JIS X 0208's readings of the variant characters
    bool roman = false;         // ISO-2022-JP runs end with ESC ( J
    bool offsets_known = true;  // the input is the converter's input
  };
  CharStage(const Setup& setup, Tally* tally) : s_(setup), tally_(tally) {
    bom_pending_ = setup.write_bom;
    const auto bytes = [](Form f) {
      return f == Form::kSjis || f == Form::kEuc || f == Form::kJis || f == Form::kUtf8;
    };
    // ISO-2022-JP input is left out: its escapes are ASCII.
    ascii_runs_ = bytes(setup.from) && setup.from != Form::kJis && bytes(setup.to);
    const bool plain = !setup.copy && setup.normalize == 0 && !setup.insert_cr && !setup.drop_cr;
    const bool unicode =
        setup.to == Form::kUtf8 || setup.to == Form::kUtf16Le || setup.to == Form::kUtf16Be;
    if (plain && unicode &&
        (setup.from == Form::kSjis || setup.from == Form::kEuc || setup.from == Form::kUtf8)) {
      fast_ = fast_path(setup.from, setup.to);
    }
    utf16_in_ = setup.from == Form::kUtf16Le || setup.from == Form::kUtf16Be ||
                setup.from == Form::kUtf16FromBom;
    if (plain && utf16_in_ && (setup.to == Form::kUtf8 || setup.to == Form::kSjis)) {
      fast_ = fast_path(Form::kUtf16Le, setup.to);
      fast_big_ = fast_path(Form::kUtf16Be, setup.to);
    }
    bulk_ = fast_ != nullptr || (plain && setup.from == Form::kUtf8 && setup.to == Form::kSjis);
  }
  // The most an input byte gives: a LF becomes CR LF (four bytes of UTF-16, or
  // five of ISO-2022-JP after ESC ( B), a half-width katakana byte three bytes of
  // UTF-8; plus a byte-order mark or a closing escape.
  std::size_t Bound(std::size_t n) const override {
    switch (s_.to) {
      case Form::kUtf8:
        return 3 * n + 3;
      case Form::kSjis:
      case Form::kEuc:
        return 2 * n + 2;
      case Form::kJis:
        return 5 * n + 3;
      default:
        return 4 * n + 4;
    }
  }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override;
  static Step DecodeUtf8(const unsigned char* p, std::size_t left, bool final);

 private:
  Step Decode(const unsigned char* p, std::size_t left, bool final);
  Step DecodeSjis(const unsigned char* p, std::size_t left, bool final) const;
  Step DecodeEuc(const unsigned char* p, std::size_t left, bool final) const;
  Step DecodeJis(const unsigned char* p, std::size_t left, bool final);
  Step DecodeUtf16(const unsigned char* p, std::size_t left, bool final) const;
  // Writes a character; false (nothing written) when it has no form here.
  bool Put(char32_t c, unsigned char*& o);
  void PutSubstitute(char32_t substitute, unsigned char*& o);
  void PutUnit(char16_t u, unsigned char*& o) const;
  void Leave(unsigned char*& o);
  bool PutLegacy(unsigned code, unsigned char*& o);

  const Setup s_;
  Tally* const tally_;
  std::size_t Bulk(const unsigned char* in, std::size_t n, bool final, unsigned char*& o,
                   std::size_t room) const;
  std::size_t Clean(const unsigned char* in, std::size_t n) const;

  bool bom_pending_;
  bool ascii_runs_ = false;  // ASCII runs may be copied whole
  // Clean text goes in bulk: Shift_JIS, EUC-JP or UTF-8 to UTF-8 or UTF-16, and UTF-16
  // to UTF-8 or Shift_JIS, through `fast_`; UTF-8 to Shift_JIS through the
  // code-page converter (JIS X 0208's variant readings are characters it
  // replaces, so they go the long way).
  bool bulk_ = false;
  FastPath fast_ = nullptr;
  FastPath fast_big_ = nullptr;  // UTF-16 input in big-endian order
  bool utf16_in_ = false;
  bool started_ = false;    // the first step of the input is behind
  bool big_ = false;        // UTF-16 input order, once known
  int jis_mode_ = 0;        // ISO-2022-JP input: 0 ASCII, 1 JIS X 0208, 2 katakana, 3 JIS X 0212
  bool kanji_out_ = false;  // ISO-2022-JP output inside a double-byte run
  bool prev_cr_ = false;    // the last input character was a CR
  bool skip_lf_ = false;    // line ends normalized: a LF after a CR is part of it
  LineCount lines_;
  std::int64_t base_ = 0;  // input offset of this run's first byte
};

Step CharStage::DecodeSjis(const unsigned char* p, std::size_t left, bool final) const {
  const unsigned char c = p[0];
  if (!detail::is_sjis_lead(c)) return {detail::cp932_single_unit(c), 1, Step::kChar};
  constexpr char32_t k = kLegacySubstitute;
  if (left < 2) return final ? Step{k, 1, Step::kInvalid} : Step{0, 0, Step::kMore};
  if (!detail::is_sjis_trail(p[1])) return {k, 1, Step::kInvalid};
  const char16_t u = detail::cp932_pair_unit(c, p[1]);
  return u == 0 ? Step{k, 2, Step::kInvalid} : Step{u, 2, Step::kChar};
}

Step CharStage::DecodeEuc(const unsigned char* p, std::size_t left, bool final) const {
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1, Step::kChar};
  const std::size_t need = c == 0x8F ? 3 : (c == 0x8E || detail::is_euc_kanji(c)) ? 2 : 1;
  if (need == 1) return {kQuestion, 1, Step::kInvalid};
  std::size_t good = 1;
  while (good < need && good < left &&
         (c == 0x8E ? detail::is_sjis_kana(p[good]) : detail::is_euc_kanji(p[good]))) {
    ++good;
  }
  if (good < need) {
    if (good == left && !final) return {0, 0, Step::kMore};
    return {kQuestion, static_cast<std::uint32_t>(good), Step::kInvalid};
  }
  char16_t u;
  if (c == 0x8E) {
    u = detail::cp932_single_unit(p[1]);
  } else if (c == 0x8F) {
    u = detail::jis_x0212_unit(p[1] ^ 0x80, p[2] ^ 0x80);
  } else {
    const int code = detail::jis_to_sjis_code(c ^ 0x80, p[1] ^ 0x80);
    u = detail::cp932_pair_unit(static_cast<unsigned char>(code >> 8),
                                static_cast<unsigned char>(code));
  }
  if (u == 0) {
    return {c == 0x8F ? kQuestion : kLegacySubstitute, static_cast<std::uint32_t>(need),
            Step::kInvalid};
  }
  return {u, static_cast<std::uint32_t>(need), Step::kChar};
}

Step CharStage::DecodeJis(const unsigned char* p, std::size_t left, bool final) {
  const unsigned char c = p[0];
  if (c == kEsc) {
    const std::size_t want = left >= 3 && p[1] == 0x24 && p[2] == 0x28 ? 4 : 3;
    if (left < want && !final) return {0, 0, Step::kMore};
    if (left >= 3) {
      int next = -1;
      if (p[1] == 0x24 && (p[2] == 0x42 || p[2] == 0x40)) next = 1;  // ESC $ B, ESC $ @
      if (p[1] == 0x28 && (p[2] == 0x42 || p[2] == 0x4A)) next = 0;  // ESC ( B, ESC ( J
      if (p[1] == 0x28 && p[2] == 0x49) next = 2;                    // ESC ( I
      if (next >= 0) {
        jis_mode_ = next;
        return {0, 3, Step::kShift};
      }
      if (want == 4 && left >= 4 && p[3] == 0x44) {  // ESC $ ( D
        jis_mode_ = 3;
        return {0, 4, Step::kShift};
      }
    }
    return {c, 1, Step::kChar};  // not an escape this reads: ESC as it is
  }
  if ((jis_mode_ == 1 || jis_mode_ == 3) && detail::is_jis_kanji(c)) {
    if (left < 2) return final ? Step{kQuestion, 1, Step::kInvalid} : Step{0, 0, Step::kMore};
    if (!detail::is_jis_kanji(p[1])) return {kQuestion, 1, Step::kInvalid};
    char16_t u;
    if (jis_mode_ == 1) {
      const int code = detail::jis_to_sjis_code(c, p[1]);
      u = detail::cp932_pair_unit(static_cast<unsigned char>(code >> 8),
                                  static_cast<unsigned char>(code));
    } else {
      u = detail::jis_x0212_unit(c, p[1]);
    }
    if (u == 0) return {jis_mode_ == 1 ? kLegacySubstitute : kQuestion, 2, Step::kInvalid};
    return {u, 2, Step::kChar};
  }
  if (jis_mode_ == 2 && c >= 0x21 && c <= 0x7E) {
    if (c >= 0x60) return {kQuestion, 1, Step::kInvalid};
    return {static_cast<char32_t>(0xFF61 + (c - 0x21)), 1, Step::kChar};
  }
  // Half-width katakana written as raw bytes are read as such.
  if (c >= 0x80) {
    if (detail::is_sjis_kana(c)) return {detail::cp932_single_unit(c), 1, Step::kChar};
    return {kQuestion, 1, Step::kInvalid};
  }
  return {c, 1, Step::kChar};
}

Step CharStage::DecodeUtf8(const unsigned char* p, std::size_t left, bool final) {
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1, Step::kChar};
  std::size_t need;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;  // shorter forms are overlong
    if (c == 0xED) hi = 0x9F;  // ED A0-BF would be surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {kReplacement, 1, Step::kInvalid};
  }
  // The maximal subpart: the longest start of a well-formed sequence.
  std::size_t good = 1;
  while (good < need && good < left) {
    const unsigned b = p[good];
    const bool ok = good == 1 ? b >= lo && b <= hi : (b & 0xC0) == 0x80;
    if (!ok) break;
    ++good;
  }
  if (good < need) {
    if (good == left && !final) return {0, 0, Step::kMore};
    return {kReplacement, static_cast<std::uint32_t>(good), Step::kInvalid};
  }
  char32_t cp = c & (0xFF >> (need + 1));
  for (std::size_t k = 1; k < need; ++k) cp = cp << 6 | (p[k] & 0x3F);
  return {cp, static_cast<std::uint32_t>(need), Step::kChar};
}

Step CharStage::DecodeUtf16(const unsigned char* p, std::size_t left, bool final) const {
  const auto unit = [this, p](std::size_t at) {
    if (s_.from == Form::kNative) {
      char16_t u;
      std::memcpy(&u, p + at, 2);
      return u;
    }
    return static_cast<char16_t>(big_ ? p[at] << 8 | p[at + 1] : p[at + 1] << 8 | p[at]);
  };
  constexpr char32_t k = kReplacement;
  if (left < 2)
    return final ? Step{k, static_cast<std::uint32_t>(left), Step::kInvalid}
                 : Step{0, 0, Step::kMore};
  const char16_t u = unit(0);
  if (s_.from == Form::kNative && u >= kMarkQuestion && u <= kMarkUnicode) {
    const char32_t substitute = u == kMarkLegacy     ? kLegacySubstitute
                                : u == kMarkQuestion ? kQuestion
                                                     : kReplacement;
    return {substitute, 2, Step::kReplaced};
  }
  if (is_high_surrogate(u)) {
    if (left < 4) return final ? Step{k, 2, Step::kInvalid} : Step{0, 0, Step::kMore};
    const char16_t low = unit(2);
    if (low < 0xDC00 || low > 0xDFFF) return {k, 2, Step::kInvalid};
    return {0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00), 4, Step::kChar};
  }
  if (is_low_surrogate(u)) return {k, 2, Step::kInvalid};
  return {u, 2, Step::kChar};
}

Step CharStage::Decode(const unsigned char* p, std::size_t left, bool final) {
  switch (s_.from) {
    case Form::kSjis:
      return DecodeSjis(p, left, final);
    case Form::kEuc:
      return DecodeEuc(p, left, final);
    case Form::kJis:
      return DecodeJis(p, left, final);
    case Form::kUtf8:
      return DecodeUtf8(p, left, final);
    default:
      return DecodeUtf16(p, left, final);
  }
}

void CharStage::PutUnit(char16_t u, unsigned char*& o) const {
  switch (s_.to) {
    case Form::kUtf16Le:
      *o++ = static_cast<unsigned char>(u);
      *o++ = static_cast<unsigned char>(u >> 8);
      break;
    case Form::kUtf16Be:
      *o++ = static_cast<unsigned char>(u >> 8);
      *o++ = static_cast<unsigned char>(u);
      break;
    default:
      std::memcpy(o, &u, 2);
      o += 2;
      break;
  }
}

constexpr unsigned char kEnterKanji[] = {kEsc, 0x24, 0x42};  // ESC $ B
constexpr unsigned char kLeaveAscii[] = {kEsc, 0x28, 0x42};  // ESC ( B
constexpr unsigned char kLeaveRoman[] = {kEsc, 0x28, 0x4A};  // ESC ( J

void CharStage::Leave(unsigned char*& o) {
  if (!kanji_out_) return;
  o = std::copy(std::begin(s_.roman ? kLeaveRoman : kLeaveAscii),
                std::end(s_.roman ? kLeaveRoman : kLeaveAscii), o);
  kanji_out_ = false;
}

// A CP932 code (pair or single byte, not ASCII) in the legacy output; false
// when it has none there.
bool CharStage::PutLegacy(unsigned code, unsigned char*& o) {
  if (s_.to == Form::kSjis) {
    if (code > 0xFF) *o++ = static_cast<unsigned char>(code >> 8);
    *o++ = static_cast<unsigned char>(code);
    return true;
  }
  if (code <= 0xFF) {
    if (!detail::is_sjis_kana(static_cast<unsigned char>(code))) return false;
    if (s_.to == Form::kEuc) {
      *o++ = 0x8E;
    } else {
      Leave(o);  // half-width katakana as raw bytes, as System::sjis_to_jis writes them
    }
    *o++ = static_cast<unsigned char>(code);
    return true;
  }
  const unsigned grid = detail::grid_code_of(code);
  if (grid == 0) return false;
  const int jis = detail::sjis_to_jis_code(static_cast<int>(grid >> 8), static_cast<int>(grid));
  if (s_.to == Form::kJis && !kanji_out_) {
    o = std::copy(std::begin(kEnterKanji), std::end(kEnterKanji), o);
    kanji_out_ = true;
  }
  const unsigned high = s_.to == Form::kEuc ? 0x80 : 0;
  *o++ = static_cast<unsigned char>((jis >> 8 & 0xFF) | high);
  *o++ = static_cast<unsigned char>((jis & 0xFF) | high);
  return true;
}

bool CharStage::Put(char32_t c, unsigned char*& o) {
  if (is_legacy_form(s_.to)) {
    if (c < 0x80) {
      if (s_.to == Form::kJis) Leave(o);
      *o++ = static_cast<unsigned char>(c);
      return true;
    }
    const unsigned code =
        c > 0xFFFF ? 0 : detail::cp932_code_of(static_cast<char16_t>(c), s_.variants);
    return code != 0 && PutLegacy(code, o);
  }
  if (s_.to == Form::kUtf8) {
    if (c < 0x80) {
      *o++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | c >> 6);
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = static_cast<unsigned char>(0xE0 | c >> 12);
      *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<unsigned char>(0xF0 | c >> 18);
      *o++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return true;
  }
  if (c >= 0x10000) {
    PutUnit(static_cast<char16_t>(0xD7C0 + (c >> 10)), o);
    PutUnit(static_cast<char16_t>(0xDC00 | (c & 0x3FF)), o);
  } else {
    PutUnit(static_cast<char16_t>(c), o);
  }
  return true;
}

// What stands for invalid input: '?' in the legacy encodings, else the
// substitute (a mark of it between two character stages).
void CharStage::PutSubstitute(char32_t substitute, unsigned char*& o) {
  if (is_legacy_form(s_.to)) {
    if (s_.to == Form::kJis) Leave(o);
    *o++ = '?';
  } else if (s_.to == Form::kNative) {
    PutUnit(mark_of(substitute), o);
  } else {
    Put(substitute, o);
  }
}

// Room of a fixed size in the stage's output.
class FixedRoom final : public platform::Destination<char> {
 public:
  FixedRoom(unsigned char* p, std::size_t size) : p_(reinterpret_cast<char*>(p)), size_(size) {}
  char* Room(std::size_t units, std::size_t /*kept*/) override {
    return units <= size_ ? p_ : nullptr;
  }

 private:
  char* const p_;
  const std::size_t size_;
};

// Bytes of a UTF-8 sequence announced by its first byte; 1 for a byte that
// starts none.
std::size_t utf8_need(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

// Converts the whole UTF-8 characters at the start of in[0, n) to Shift_JIS
// through the code-page converter and returns the bytes taken, or 0 (nothing
// written) when the text holds a character it writes as the default '?'.
std::size_t CharStage::Bulk(const unsigned char* in, std::size_t n, bool final, unsigned char*& o,
                            std::size_t room) const {
  std::size_t k = n;
  if (!final) {
    // A cut sequence starts at a non-continuation byte among the last three.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      const unsigned char c = in[n - back];
      if ((c & 0xC0) != 0x80) {
        if (utf8_need(c) > back) k = n - back;
        break;
      }
    }
  }
  if (k == 0) return 0;
  FixedRoom dest(o, room);
  bool used_default = false;
  const std::size_t w =
      platform::convert_utf8_to_cp932(reinterpret_cast<const char*>(in), k, dest, &used_default);
  if (w == 0 || used_default) return 0;
  o += w;
  return k;
}

// Bytes free of a UTF-8 byte in each of the eight bytes at `p`.
bool ascii8(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return (v & 0x8080808080808080u) == 0;
}

// The length of the longest prefix of in[0, n) made of whole UTF-8 characters
// that the code-page converter gives exactly as this stage would: no invalid
// input, no character without a CP932 form (nor one of the variant readings). What
// stops it is a problem or a character cut by the end.
std::size_t CharStage::Clean(const unsigned char* in, std::size_t n) const {
  assert(s_.from == Form::kUtf8);
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && ascii8(in + i)) {
      i += 8;
      continue;
    }
    const unsigned char c = in[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Step step = DecodeUtf8(in + i, n - i, true);
    if (step.kind != Step::kChar || step.cp > 0xFFFF ||
        detail::cp932_code_of(static_cast<char16_t>(step.cp), false) == 0) {
      return i;
    }
    i += step.length;
  }
  return n;
}

// The ASCII bytes at the start of in[0, n) written to `o` in the form `To`
// (widened for UTF-16); returns their count. Up to 32 bytes past them may be
// written too: the caller has room for at least two bytes an input byte.
template <Form To>
std::size_t copy_ascii(const unsigned char* in, std::size_t n, unsigned char* o) {
  constexpr std::size_t kWide = To == Form::kUtf8 ? 1 : 2;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    auto* at = reinterpret_cast<__m128i*>(o + kWide * i);
    if constexpr (To == Form::kUtf8) {
      _mm_storeu_si128(at, v);
    } else if constexpr (To == Form::kUtf16Le) {
      _mm_storeu_si128(at, _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(at + 1, _mm_unpackhi_epi8(v, zero));
    } else {
      _mm_storeu_si128(at, _mm_unpacklo_epi8(zero, v));
      _mm_storeu_si128(at + 1, _mm_unpackhi_epi8(zero, v));
    }
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
    i += 16;
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) {
    if constexpr (To == Form::kUtf8) {
      o[i] = in[i];
    } else {
      o[2 * i + (To == Form::kUtf16Be ? 1 : 0)] = in[i];
      o[2 * i + (To == Form::kUtf16Be ? 0 : 1)] = 0;
    }
  }
  return i;
}

// A character in the form `To`. For UTF-8 a three-byte sequence is one store
// of four bytes, the last of which the next character overwrites.
template <Form To>
[[gnu::always_inline]] inline void put_fast(char32_t c, unsigned char*& o) {
  if constexpr (To == Form::kUtf8) {
    if (c < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | c >> 6);
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t bytes = 0x8080E0u | c >> 12 | (c >> 6 & 0x3Fu) << 8 | (c & 0x3Fu) << 16;
        std::memcpy(o, &bytes, 4);
        o += 3;
      } else {
        *o++ = static_cast<unsigned char>(0xE0 | c >> 12);
        *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      }
    } else {
      *o++ = static_cast<unsigned char>(0xF0 | c >> 18);
      *o++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  } else {
    const auto unit = [&o](unsigned u) {
      *o++ = static_cast<unsigned char>(To == Form::kUtf16Be ? u >> 8 : u);
      *o++ = static_cast<unsigned char>(To == Form::kUtf16Be ? u : u >> 8);
    };
    if (c >= 0x10000) {
      unit(0xD7C0 + (c >> 10));
      unit(0xDC00 | (c & 0x3FF));
    } else {
      unit(c);
    }
  }
}

// Shift_JIS, EUC-JP or UTF-8 (`From`) to UTF-8 or UTF-16 (`To`) in one pass,
// up to the first invalid or cut character (or an EUC-JP single shift).
template <Form From, Form To>
std::size_t fast_to_unicode(const unsigned char* in, std::size_t n, unsigned char*& out) {
  constexpr std::size_t kWide = To == Form::kUtf8 ? 1 : 2;
  unsigned char* o = out;
  std::size_t i = 0;
  while (i < n) {
    if (in[i] < 0x80) {
      const std::size_t k = copy_ascii<To>(in + i, n - i, o);
      i += k;
      o += kWide * k;
      continue;
    }
    char32_t c;
    if constexpr (From == Form::kSjis) {
      using platform::detail::kCp932LeadBase;
      using platform::detail::kCp932Pair;
      using platform::detail::kCp932TrailSlot;
      // A byte without a single-byte form leads a pair; the pair table gives 0
      // for a byte after it that is no trail byte, and for an undefined pair.
      const unsigned char lead = in[i];
      c = platform::detail::kCp932Single[lead];
      if (c != 0) {
        ++i;
      } else {
        if (i + 1 == n) break;
        c = kCp932Pair[kCp932LeadBase[lead] + kCp932TrailSlot[in[i + 1]]];
        if (c == 0) break;
        i += 2;
      }
    } else if constexpr (From == Form::kEuc) {
      // A JIS X 0208 pair; single shifts go character by character.
      const unsigned char lead = in[i];
      if (!detail::is_euc_kanji(lead) || i + 1 == n || !detail::is_euc_kanji(in[i + 1])) break;
      const int code = detail::jis_to_sjis_code(lead ^ 0x80, in[i + 1] ^ 0x80);
      c = platform::detail::kCp932Pair[platform::detail::kCp932LeadBase[code >> 8 & 0xFF] +
                                       platform::detail::kCp932TrailSlot[code & 0xFF]];
      if (c == 0) break;
      i += 2;
    } else if (const unsigned char lead = in[i]; i + 2 < n && lead >= 0xE1 && lead != 0xED &&
                                                 lead <= 0xEF && (in[i + 1] & 0xC0) == 0x80 &&
                                                 (in[i + 2] & 0xC0) == 0x80) {
      // Three bytes without the overlong or surrogate cases of E0 and ED.
      c = static_cast<char32_t>((lead & 0x0F) << 12 | (in[i + 1] & 0x3F) << 6 | (in[i + 2] & 0x3F));
      i += 3;
    } else {
      const Step step = CharStage::DecodeUtf8(in + i, n - i, true);
      if (step.kind != Step::kChar) break;
      c = step.cp;
      i += step.length;
    }
    put_fast<To>(c, o);
  }
  out = o;
  return i;
}

// UTF-16 in the order `From` to UTF-8 or Shift_JIS (`To`) in one pass, up to
// the first invalid or cut unit or, for Shift_JIS, a character without a form
// in the code-page table (the variant readings among them).
template <Form From, Form To>
std::size_t fast_from_utf16(const unsigned char* in, std::size_t n, unsigned char*& out) {
  constexpr bool kBig = From == Form::kUtf16Be;
  const auto unit = [in](std::size_t at) -> char32_t {
    return kBig ? in[at] << 8 | in[at + 1] : in[at + 1] << 8 | in[at];
  };
  unsigned char* o = out;
  std::size_t i = 0;
  while (i + 2 <= n) {
    char32_t c = unit(i);
    if (c < 0x80) {
      *o++ = static_cast<unsigned char>(c);
      i += 2;
      continue;
    }
    if (is_high_surrogate(static_cast<char16_t>(c)) || is_low_surrogate(static_cast<char16_t>(c))) {
      if constexpr (To == Form::kSjis) break;
      if (c > 0xDBFF || i + 4 > n) break;
      const char32_t low = unit(i + 2);
      if (!is_low_surrogate(static_cast<char16_t>(low))) break;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if constexpr (To == Form::kUtf8) {
      put_fast<Form::kUtf8>(c, o);
    } else {
      const std::uint8_t* entry = platform::detail::kCp932EncodeBlockOf[c >> 8] + 2 * (c & 0xFF);
      if (entry[0] == 0) break;
      *o++ = entry[0];
      if (entry[1] != 0) *o++ = entry[1];
    }
    i += 2;
  }
  out = o;
  return i;
}

FastPath fast_path(Form from, Form to) {
  if (from == Form::kUtf16Le) {
    return to == Form::kUtf8   ? fast_from_utf16<Form::kUtf16Le, Form::kUtf8>
           : to == Form::kSjis ? fast_from_utf16<Form::kUtf16Le, Form::kSjis>
                               : nullptr;
  }
  if (from == Form::kUtf16Be) {
    return to == Form::kUtf8   ? fast_from_utf16<Form::kUtf16Be, Form::kUtf8>
           : to == Form::kSjis ? fast_from_utf16<Form::kUtf16Be, Form::kSjis>
                               : nullptr;
  }
  const auto pick = [from](auto sjis, auto euc, auto utf8) -> FastPath {
    return from == Form::kSjis ? sjis : from == Form::kEuc ? euc : utf8;
  };
  switch (to) {
    case Form::kUtf8:
      return pick(fast_to_unicode<Form::kSjis, Form::kUtf8>,
                  fast_to_unicode<Form::kEuc, Form::kUtf8>,
                  fast_to_unicode<Form::kUtf8, Form::kUtf8>);
    case Form::kUtf16Le:
      return pick(fast_to_unicode<Form::kSjis, Form::kUtf16Le>,
                  fast_to_unicode<Form::kEuc, Form::kUtf16Le>,
                  fast_to_unicode<Form::kUtf8, Form::kUtf16Le>);
    case Form::kUtf16Be:
      return pick(fast_to_unicode<Form::kSjis, Form::kUtf16Be>,
                  fast_to_unicode<Form::kEuc, Form::kUtf16Be>,
                  fast_to_unicode<Form::kUtf8, Form::kUtf16Be>);
    default:
      return nullptr;
  }
}

std::size_t CharStage::Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                           std::size_t* written) {
  unsigned char* o = out;
  if (bom_pending_) {
    if (s_.to == Form::kUtf8) {
      o = std::copy(std::begin(kUtf8Bom), std::end(kUtf8Bom), o);
    } else {
      PutUnit(0xFEFF, o);
    }
    bom_pending_ = false;
  }
  std::size_t i = 0;
  // Once the code-page converters have refused the rest of this run, the clean
  // stretches between problems are found first and only those go through them.
  bool located = false;
  while (i < n) {
    if (bulk_ && started_) {
      // Text without a problem takes the code-page converters' fast paths; a
      // problem, and a character cut by the end, go character by character.
      std::size_t k = 0;
      if (fast_ != nullptr) {
        k = (big_ && fast_big_ != nullptr ? fast_big_ : fast_)(in + i, n - i, o);
      } else {
        const std::size_t room = Bound(n) - static_cast<std::size_t>(o - out);
        if (!located) {
          k = Bulk(in + i, n - i, final, o, room);
          located = k == 0;
        }
        if (located) {
          k = Clean(in + i, n - i);
          if (k > 0) {
            [[maybe_unused]] const std::size_t took = Bulk(in + i, k, true, o, room);
            assert(took == k);
          }
        }
      }
      if (utf16_in_) {
        lines_.AdvanceUnits(in + i, k / 2, big_);
      } else {
        lines_.Advance(in + i, k);
      }
      i += k;
      if (i == n) break;
    }
    if (!started_ && s_.from == Form::kUtf16FromBom) {
      if (n < 2 && !final) break;
      started_ = true;
      big_ = n >= 2 && in[0] == 0xFE && in[1] == 0xFF;
      if (n >= 2 && ((in[0] == 0xFF && in[1] == 0xFE) || big_)) {
        i = 2;
        continue;
      }
    }
    if (s_.from == Form::kUtf16Be) big_ = true;
    // Runs of ASCII other than line ends, between byte encodings that write
    // ASCII as it is, go through whole.
    if (ascii_runs_ && started_ && in[i] < 0x80) {
      const std::size_t k = platform::ascii_prefix(in + i, in + n, kCr, kLf);
      if (k > 0) {
        if (s_.to == Form::kJis) Leave(o);
        o = std::copy(in + i, in + i + k, o);
        lines_.Step(0);
        prev_cr_ = skip_lf_ = false;
        i += k;
        continue;
      }
    }
    const Step step = Decode(in + i, n - i, final);
    if (step.kind == Step::kMore) break;
    const std::int64_t offset = s_.offsets_known ? base_ + static_cast<std::int64_t>(i) : -1;
    if (step.kind == Step::kShift) {
      prev_cr_ = false;
      i += step.length;
      continue;
    }
    if (step.kind != Step::kChar) {
      if (step.kind == Step::kInvalid && !tally_->Note(true, offset, lines_.line())) break;
      PutSubstitute(step.cp, o);
      prev_cr_ = skip_lf_ = false;
      lines_.Step(0);
      i += step.length;
      started_ = true;
      continue;
    }
    const char32_t c = step.cp;
    if (!started_) {
      started_ = true;
      if (c == 0xFEFF && s_.skip_bom) {
        i += step.length;
        continue;
      }
    }
    const std::int64_t line = lines_.line();
    lines_.Step(c);
    const bool after_cr = prev_cr_;
    prev_cr_ = c == kCr;
    if (c == kCr || c == kLf) {
      // Line ends are single-byte text in ISO-2022-JP output, even when dropped.
      if (s_.to == Form::kJis) Leave(o);
      const bool skip = c == kLf && skip_lf_;
      skip_lf_ = c == kCr;
      if (s_.normalize != 0) {
        if (!skip) {
          if (s_.normalize == 2) Put(kCr, o);
          Put(kLf, o);
        }
      } else {
        if (c == kLf && s_.insert_cr && !after_cr && !s_.drop_cr) Put(kCr, o);
        if (c == kLf || !s_.drop_cr) Put(c, o);
      }
      i += step.length;
      continue;
    }
    skip_lf_ = false;
    if (s_.copy) {
      if (s_.to == Form::kJis) Leave(o);
      o = std::copy(in + i, in + i + step.length, o);
    } else {
      unsigned char* mark = o;
      if (!Put(c, o)) {
        o = mark;
        if (!tally_->Note(false, offset, line)) break;
        PutSubstitute(0, o);
      }
    }
    i += step.length;
  }
  if (tally_->stopped || (final && i == n)) {
    if (s_.to == Form::kJis) Leave(o);
  }
  base_ += static_cast<std::int64_t>(i);
  *written = static_cast<std::size_t>(o - out);
  return i;
}

// Line ends to LF or CR LF, on bytes or on native UTF-16 units. A CR at the
// end waits: a LF may follow it.
template <class Unit>
class LineEnds final : public Stage {
 public:
  explicit LineEnds(bool crlf) : crlf_(crlf) {}
  std::size_t Bound(std::size_t n) const override { return 2 * n; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const Unit* p = reinterpret_cast<const Unit*>(in);
    const std::size_t count = n / sizeof(Unit);
    Unit* o = reinterpret_cast<Unit*>(out);
    std::size_t i = 0;
    while (i < count) {
      const Unit c = p[i];
      if (c != kCr && c != kLf) {
        *o++ = c;
        ++i;
        continue;
      }
      if (c == kCr) {
        if (i + 1 == count && !final) break;
        if (i + 1 < count && p[i + 1] == kLf) ++i;
      }
      ++i;
      if (crlf_) *o++ = kCr;
      *o++ = kLf;
    }
    *written = static_cast<std::size_t>(o - reinterpret_cast<Unit*>(out)) * sizeof(Unit);
    return i * sizeof(Unit);
  }

 private:
  const bool crlf_;
};

// System::mb_convert_kana on whole lines (up to each LF; a NUL, which would end
// the text there, and the marks of replaced input are passed on by themselves). A line longer than
// a slice is cut at a character boundary.
class Kana final : public Stage {
 public:
  Kana(std::string options, bool wide) : options_(std::move(options)), wide_(wide) {}
  // A character comes out at most twice its bytes (half-width to full width in
  // Shift_JIS, a voiced kana to kana and mark in UTF-16); twice that for room.
  std::size_t Bound(std::size_t n) const override { return 4 * n + 4; }
  std::size_t MaxHold() const override { return kSlice + kHold; }
  std::size_t Run(const unsigned char* in, std::size_t n, bool final, unsigned char* out,
                  std::size_t* written) override {
    const std::size_t unit = wide_ ? 2 : 1;
    std::size_t k = n - n % unit;
    if (!final) {
      std::size_t end = k;  // just after the last LF
      while (end >= unit && !is(in, end - unit, kLf)) end -= unit;
      if (k - end < kSlice) {
        k = end;  // the rest waits for the end of its line
      } else if (wide_) {
        if (is_high_surrogate(units_of(in)[k / 2 - 1])) k -= 2;
      } else {
        k = whole_pairs(in, k, sjis_lead);
      }
    }
    unsigned char* o = out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= k; i += unit) {
      if (i < k && !passes(in, i)) continue;
      o = Convert(in + start, i - start, o);
      if (i < k) o = std::copy(in + i, in + i + unit, o);  // the NUL or mark
      start = i + unit;
    }
    *written = static_cast<std::size_t>(o - out);
    return k;
  }

 private:
  bool is(const unsigned char* in, std::size_t i, char16_t c) const {
    return wide_ ? units_of(in)[i / 2] == c : in[i] == c;
  }
  bool passes(const unsigned char* in, std::size_t i) const {
    return is(in, i, 0) || (wide_ && (is(in, i, kMarkLegacy) || is(in, i, kMarkUnicode)));
  }
  unsigned char* Convert(const unsigned char* in, std::size_t n, unsigned char* out) const {
    if (n == 0) return out;
    C_String text;
    text.SetBytes(in, 0, as_int(n), as_int(n));
    const C_String done =
        System::mb_convert_kana(text, options_.c_str(), wide_ ? "UTF-16" : "SJIS");
    const auto length = static_cast<std::size_t>(done.Length());
    assert(length <= 4 * n + 4);
    return std::copy(done.GetString(), done.GetString() + length, out);
  }
  const std::string options_;
  const bool wide_;
};

enum class Enc { kInvalid, kSjis, kEuc, kJis, kUtf8, kUtf16, kUtf16Le, kUtf16Be };

Enc enc_of(CharCode::CHAR_TYPE type) {
  switch (type) {
    case CharCode::SJIS:
    case CharCode::CP932:
      return Enc::kSjis;
    case CharCode::EUC:
      return Enc::kEuc;
    case CharCode::JIS:
    case CharCode::ISO2022JP:
      return Enc::kJis;
    case CharCode::UTF8:
      return Enc::kUtf8;
    case CharCode::UTF16:
      return Enc::kUtf16;
    case CharCode::UTF16LE:
      return Enc::kUtf16Le;
    case CharCode::UTF16BE:
      return Enc::kUtf16Be;
    default:
      return Enc::kInvalid;
  }
}

bool is_legacy(Enc e) { return e == Enc::kSjis || e == Enc::kEuc || e == Enc::kJis; }

Form form_of(Enc e) {
  switch (e) {
    case Enc::kSjis:
      return Form::kSjis;
    case Enc::kEuc:
      return Form::kEuc;
    case Enc::kJis:
      return Form::kJis;
    case Enc::kUtf8:
      return Form::kUtf8;
    case Enc::kUtf16Be:
      return Form::kUtf16Be;
    case Enc::kUtf16:
      return Form::kUtf16FromBom;
    default:
      return Form::kUtf16Le;
  }
}

}  // namespace

// The stages in order, each with its input buffer: bytes held back from its
// last run, then what the stage before it wrote. Buffers are char16_t storage
// so that the UTF-16 stages read aligned units.
struct C_StreamConverter::Impl {
  struct Link {
    std::unique_ptr<Stage> stage;
    std::unique_ptr<char16_t[]> storage;
    std::size_t capacity = 0;  // bytes
    std::size_t fill = 0;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(storage.get()); }
  };

  Sink sink;
  bool valid = false;
  bool failed = false;
  bool finished = false;
  std::vector<Link> links;
  std::unique_ptr<char16_t[]> out;  // the last stage's output
  Tally tally;

  template <class S, class... Args>
  S* Add(Args&&... args) {
    Link link;
    auto stage = std::make_unique<S>(std::forward<Args>(args)...);
    S* raw = stage.get();
    link.stage = std::move(stage);
    links.push_back(std::move(link));
    return raw;
  }

  void Build(Enc from, Enc to, const tag_Options& options) {
    tally.strict = options.strict;
    const LINE_END eol = options.line_end;
    const int normalize = eol == LINE_END_LF ? 1 : eol == LINE_END_CRLF ? 2 : 0;
    const bool library = eol == LINE_END_LIBRARY;
    if (is_legacy(from) && is_legacy(to) && from != to) {
      // Between the legacy encodings through Shift_JIS, as the one-shot routines.
      detail::Walk walk;
      walk.roman = options.jis_roman;
      walk.all_escapes = true;
      walk.insert_cr = library;
      if (from == Enc::kEuc) Add<WalkStage>(WalkStage::kEucToSjis, &tally, true, walk, false);
      if (from == Enc::kJis) Add<WalkStage>(WalkStage::kJisToSjis, &tally, true, walk, false);
      const bool reads_input = from == Enc::kSjis;
      if (!options.kana.empty()) Add<Kana>(options.kana, false);
      Tally* second = reads_input ? &tally : nullptr;
      const bool offsets_known = options.kana.empty();
      if (to == Enc::kEuc)
        Add<WalkStage>(WalkStage::kSjisToEuc, second, offsets_known, walk, false);
      if (to == Enc::kJis) {
        Add<WalkStage>(WalkStage::kSjisToJis, second, offsets_known, walk, !library);
      }
      // Line ends are ASCII bytes outside every multi-byte sequence of the output.
      if (normalize != 0) Add<LineEnds<unsigned char>>(normalize == 2);
      return;
    }
    CharStage::Setup setup;
    setup.from = form_of(from);
    setup.to = form_of(to == Enc::kUtf16 ? Enc::kUtf16Le : to);
    setup.copy = from == to && (from == Enc::kSjis || from == Enc::kEuc || from == Enc::kUtf8 ||
                                from == Enc::kUtf16Le || from == Enc::kUtf16Be);
    setup.skip_bom = options.skip_bom;
    setup.write_bom = options.write_bom;
    setup.insert_cr = library && from == Enc::kJis;
    setup.drop_cr = library && to == Enc::kJis;
    setup.normalize = normalize;
    setup.variants = options.jis_variants && !is_legacy(from);
    setup.roman = options.jis_roman;
    if (options.kana.empty()) {
      Add<CharStage>(setup, &tally);
      return;
    }
    // Kana options work on UTF-16 text: into it, the options, and out of it.
    CharStage::Setup into = setup;
    into.to = Form::kNative;
    into.copy = into.write_bom = into.drop_cr = false;
    Add<CharStage>(into, &tally);
    Add<Kana>(options.kana, true);
    CharStage::Setup out_of = setup;
    out_of.from = Form::kNative;
    out_of.copy = out_of.skip_bom = out_of.insert_cr = false;
    out_of.normalize = 0;
    out_of.offsets_known = false;
    Add<CharStage>(out_of, &tally);
  }

  void Allocate() {
    std::size_t in = kSlice;  // the most new input a link gets at once
    for (Link& link : links) {
      link.capacity = link.stage->MaxHold() + in;
      link.storage = std::make_unique_for_overwrite<char16_t[]>((link.capacity + 1) / 2);
      in = link.stage->Bound(link.capacity);
    }
    if (!links.empty()) out = std::make_unique_for_overwrite<char16_t[]>((in + 1) / 2);
  }

  bool Emit(const unsigned char* data, std::size_t n) {
    if (n == 0 || failed) return !failed;
    if (!sink(reinterpret_cast<const char*>(data), n)) failed = true;
    return !failed;
  }

  // Runs link k over its buffer and passes the output down the chain. A strict
  // stop in one link passes on what came before it and ends the conversion.
  bool RunFrom(std::size_t k, bool final) {
    for (; k < links.size(); ++k) {
      Link& link = links[k];
      const bool last = k + 1 == links.size();
      unsigned char* dest = last ? reinterpret_cast<unsigned char*>(out.get())
                                 : links[k + 1].data() + links[k + 1].fill;
      std::size_t written = 0;
      const bool stopped_before = tally.stopped;
      const std::size_t used = link.stage->Run(link.data(), link.fill, final, dest, &written);
      if (tally.stopped && !stopped_before) {
        final = true;  // the rest of the chain gives out what it holds
        link.fill = used;
      }
      assert(used <= link.fill && link.fill - used <= link.stage->MaxHold());
      std::memmove(link.data(), link.data() + used, link.fill - used);
      link.fill -= used;
      if (last) {
        Emit(dest, written);
        break;
      }
      links[k + 1].fill += written;
      assert(links[k + 1].fill <= links[k + 1].capacity);
    }
    if (tally.stopped) failed = true;
    return !failed;
  }

  bool Write(const unsigned char* data, std::size_t n) {
    if (links.empty()) return Emit(data, n);
    while (n > 0 && !failed) {
      const std::size_t take = std::min(n, kSlice);
      Link& first = links.front();
      std::memcpy(first.data() + first.fill, data, take);
      first.fill += take;
      data += take;
      n -= take;
      RunFrom(0, false);
    }
    return !failed;
  }
};

C_StreamConverter::C_StreamConverter(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, Sink sink)
    : C_StreamConverter(from, to, std::move(sink), tag_Options()) {}

C_StreamConverter::C_StreamConverter(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, Sink sink,
                                     const tag_Options& options)
    : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  const Enc in = enc_of(from);
  const Enc out = enc_of(to);
  impl_->valid = in != Enc::kInvalid && out != Enc::kInvalid && impl_->sink != nullptr;
  if (!impl_->valid) return;
  // UTF-16 output without a named order is little-endian.
  impl_->Build(in, out, options);
  impl_->Allocate();
}

C_StreamConverter::~C_StreamConverter() = default;

int C_StreamConverter::IsValid() const { return impl_->valid ? 1 : 0; }

int C_StreamConverter::Write(const void* data, std::size_t size) {
  if (!impl_->valid || impl_->finished || impl_->failed) return 0;
  if (size == 0) return 1;
  if (data == nullptr) return 0;
  return impl_->Write(static_cast<const unsigned char*>(data), size) ? 1 : 0;
}

int C_StreamConverter::Finish() {
  if (!impl_->valid || impl_->finished || impl_->failed) return 0;
  impl_->finished = true;
  if (impl_->links.empty()) return 1;
  return impl_->RunFrom(0, true) ? 1 : 0;
}

std::int64_t C_StreamConverter::GetSubstitutionCount() const { return impl_->tally.missing; }

std::int64_t C_StreamConverter::GetInvalidCount() const { return impl_->tally.invalid; }

C_StreamConverter::tag_Position C_StreamConverter::GetFirstSubstitution() const {
  return impl_->tally.first_missing;
}

C_StreamConverter::tag_Position C_StreamConverter::GetFirstInvalid() const {
  return impl_->tally.first_invalid;
}

}  // namespace nokra
