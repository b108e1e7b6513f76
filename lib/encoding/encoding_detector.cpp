// C_EncodingDetector: the text read at once as UTF-8, Shift_JIS, EUC-JP and
// UTF-16 in both byte orders, each reading priced by what its characters cost
// in Japanese text.
#include <nokra/encoding/c_encoding_detector.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "encoding/detector_tables.h"
#include "encoding/jis_internal.h"
#include "platform/kernels/kernels.h"

namespace nokra {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned kCr = 0x0D;
constexpr unsigned kLf = 0x0A;

// Prices in half-bits. A malformed character costs more than any character a
// text could hold; a code the tables mark undefined (255) costs a little less.
constexpr std::int64_t kErrorCost = 120;
constexpr std::int64_t kUndefinedCost = 100;
// Characters outside every table (supplementary planes, other scripts).
constexpr std::int64_t kRareCost = 60;
// Half-width katakana come in runs; one after another costs this much less.
constexpr std::int64_t kHalfRunBonus = 14;
// A sound mark after anything but a kana that takes it.
constexpr std::int64_t kMisplacedMarkCost = 30;
// Text without a byte-order mark is far more often in a byte encoding than in
// UTF-16: the UTF-16 readings start this much behind.
constexpr std::int64_t kUtf16Prior = 16;
// Every kPruneBytes of text, readings this far behind the best are no longer
// followed (1000 bits: no later text turns that round in practice).
constexpr std::uint64_t kPruneBytes = 64 << 10;
constexpr std::int64_t kDropMargin = 2000;
// Confidence: readings weigh 2^(-cost / kConfidenceScale), so a reading 1 bit
// dearer per character than another is not taken as certain at once.
constexpr double kConfidenceScale = 8;
// A foreign reading must be this much cheaper than the best Japanese one
// before the text is taken for no Japanese text at all. Two bytes of Chinese
// or Korean can be a common kanji, too; a Latin-1 letter beside ASCII letters
// is a rare kanji at best, and costs Japanese readings enough by itself.
constexpr std::int64_t kForeignMargin = 6;
constexpr std::int64_t kLatinMargin = 0;

// Controls no text uses: all below 0x20 but TAB, LF, VT, FF, CR, the 0x1A end
// mark and ESC; and DEL.
constexpr bool is_control(unsigned c) {
  return (c < 0x20 && (c < 0x09 || c > 0x0D) && c != 0x1A && c != 0x1B) || c == 0x7F;
}

// Bytes no text has but for line ends and layout: the plain runs skip them.
constexpr bool is_plain(unsigned c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); }

// The two bytes after ESC in ESC $ B, ESC $ @, ESC ( B, ESC ( J, ESC ( I.
constexpr bool is_designation(unsigned first, unsigned second) {
  return (first == '$' && (second == 'B' || second == '@')) ||
         (first == '(' && (second == 'B' || second == 'J' || second == 'I'));
}

std::int64_t table_cost(unsigned cost) { return cost == 255 ? kUndefinedCost : std::int64_t{cost}; }

std::int64_t sjis_cost(unsigned lead, unsigned trail) {
  const unsigned li = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const unsigned ti = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
  return table_cost(detail::kDetectSjisCost[li * 188 + ti]);
}

std::int64_t unicode_cost(std::uint32_t cp) {
  if (cp < 0x80) return detail::kDetectAsciiCost[cp];
  if (cp >= 0x3000 && cp < 0x3100) return table_cost(detail::kDetectKanaCost[cp - 0x3000]);
  if (cp >= 0x4E00 && cp < 0xA000) return table_cost(detail::kDetectCjkCost[cp - 0x4E00]);
  if (cp >= 0xFF00 && cp < 0xFFF0) return table_cost(detail::kDetectFormsCost[cp - 0xFF00]);
  if (cp >= 0x80 && cp < 0xA0) return kUndefinedCost;  // C1 controls
  const detail::tag_DetectCost* end = detail::kDetectOtherCost + detail::kDetectOtherCount;
  const detail::tag_DetectCost* it = std::lower_bound(
      detail::kDetectOtherCost, end, cp,
      [](const detail::tag_DetectCost& e, std::uint32_t code) { return e.code < code; });
  if (it != end && it->code == cp) return table_cost(it->cost);
  return kRareCost;
}

// Half-width katakana that take the voiced mark (ｳ, ｶ-ﾄ, ﾊ-ﾎ) and the
// semi-voiced one (ﾊ-ﾎ).
constexpr bool takes_mark(std::uint32_t kana, std::uint32_t mark) {
  const bool semi = kana >= 0xFF8A && kana <= 0xFF8E;
  return mark == 0xFF9F ? semi : semi || kana == 0xFF73 || (kana >= 0xFF76 && kana <= 0xFF84);
}

constexpr std::uint32_t half_code(std::uint32_t cp) {
  return cp >= 0xFF61 && cp <= 0xFF9F ? cp : 0;
}

// A half-width katakana byte (0xA1-0xDF) as its code point.
constexpr std::uint32_t half_kana(unsigned c) { return 0xFF61 + (c - 0xA1); }

// The length of the longest prefix of bytes below 0x80.
std::size_t ascii_prefix(const unsigned char* p, std::size_t n) {
  return platform::kernels().ascii_prefix(p, n, 0x80, 0x80);
}

// The readings in other languages' legacy encodings: Latin-1 (Windows-1252),
// GB2312 and EUC-KR, priced by those languages' own character shares. Text
// cheaper in one of them than in every Japanese reading is no Japanese text.
// The class layout is part of the library's ABI, so their state lives in the
// fields of the three byte readings that only UTF-16 readings use: byte
// reading i's `controls` holds foreign reading i's cost; the `nuls` of the
// GB2312 and EUC-KR ones the lead byte their character waits for (0: none),
// and the Latin-1 one's the flags below.
enum { kLatin1, kGb2312, kEucKr, kForeign };
constexpr std::int64_t kForeignDropped = 1;  // no longer followed
constexpr std::int64_t kNotJapanese = 2;     // ... since one of them is far ahead

template <typename Reading>
auto& foreign_cost(Reading* readings, int i) {
  return readings[i].controls;
}
template <typename Reading>
auto& foreign_lead(Reading* readings, int i) {
  return readings[i].nuls;
}
template <typename Reading>
auto& foreign_flags(Reading* readings) {
  return readings[kLatin1].nuls;
}

template <typename Reading>
void read_foreign(Reading* readings, unsigned char c) {
  if (c >= 0x80) foreign_cost(readings, kLatin1) += table_cost(detail::kDetectLatinCost[c - 0x80]);
  // GB2312 and EUC-KR: two bytes 0xA1-0xFE each.
  static constexpr const std::uint8_t* kTables[] = {nullptr, detail::kDetectGbCost,
                                                    detail::kDetectKrCost};
  const bool cell = c >= 0xA1 && c <= 0xFE;
  for (int i = kGb2312; i <= kEucKr; ++i) {
    auto& lead = foreign_lead(readings, i);
    auto& cost = foreign_cost(readings, i);
    if (lead != 0) {
      const auto first = static_cast<unsigned>(lead);
      lead = 0;
      if (cell) {
        cost += table_cost(kTables[i][(first - 0xA1) * 94 + (c - 0xA1)]);
        continue;
      }
      cost += kErrorCost;  // the character is cut; this byte starts anew
    }
    if (c < 0x80) continue;
    if (cell) {
      lead = c;
    } else {
      cost += kErrorCost;
    }
  }
}

// Foreign reading i's cost, a character left open counted as malformed.
template <typename Reading>
std::int64_t foreign_total(const Reading* readings, int i) {
  const std::int64_t open = i != kLatin1 && foreign_lead(readings, i) != 0 ? kErrorCost : 0;
  return foreign_cost(readings, i) + open;
}

// The cheapest foreign reading (INT64_MAX once they are no longer followed).
template <typename Reading>
std::int64_t foreign_best(const Reading* readings) {
  if ((foreign_flags(readings) & kForeignDropped) != 0) return INT64_MAX;
  std::int64_t best = INT64_MAX;
  for (int i = 0; i < kForeign; ++i) best = std::min(best, foreign_total(readings, i));
  return best;
}

}  // namespace

void C_EncodingDetector::tag_LineEnds::Add(unsigned unit) {
  if (cr_pending) {
    cr_pending = false;
    if (unit == kLf) {
      ++crlf;
      return;
    }
    ++cr;
  }
  if (unit == kCr) {
    cr_pending = true;
  } else if (unit == kLf) {
    ++lf;
  }
}

C_EncodingDetector::LINE_END_KIND C_EncodingDetector::tag_LineEnds::Kind() const {
  const std::int64_t lone_cr = cr + (cr_pending ? 1 : 0);
  const int kinds = (lf > 0) + (crlf > 0) + (lone_cr > 0);
  if (kinds == 0) return LINE_END_NONE;
  if (kinds > 1) return LINE_END_MIXED;
  return lf > 0 ? LINE_END_LF : crlf > 0 ? LINE_END_CRLF : LINE_END_CR;
}

void C_EncodingDetector::tag_Reading::Fail(std::int64_t at) {
  ++errors;
  cost += kErrorCost;
  if (first_error < 0) first_error = at;
  last_half = 0;
}

void C_EncodingDetector::tag_Reading::Char(unsigned cost_of, bool /*is_kana*/, std::uint32_t half) {
  std::int64_t c = cost_of;
  if (half != 0) {
    // A sound mark only follows a kana that takes it; elsewhere it is no text.
    if ((half == 0xFF9E || half == 0xFF9F) && !takes_mark(last_half, half)) {
      c += kMisplacedMarkCost;
    } else if (last_half != 0) {
      c -= kHalfRunBonus;
    }
  }
  last_half = half;
  cost += c;
  ++wide;
}

C_EncodingDetector::C_EncodingDetector() = default;

void C_EncodingDetector::ReadUtf8(unsigned char c) {
  tag_Reading& r = readings_[kUtf8];
  const auto at = static_cast<std::int64_t>(size_);
  if (r.owed > 0) {
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    // The first continuation byte excludes overlong forms, surrogates and
    // values above U+10FFFF; the lead byte is still in the low bits then.
    const unsigned first = r.lead >> 24;
    if (first != 0) {
      if (first == 0xE0) lo = 0xA0;
      if (first == 0xED) hi = 0x9F;
      if (first == 0xF0) lo = 0x90;
      if (first == 0xF4) hi = 0x8F;
    }
    if (c >= lo && c <= hi) {
      const std::uint32_t cp = (r.lead & 0x1FFFFF) << 6 | (c & 0x3F);
      r.lead = cp;  // the lead byte mark is gone now
      if (--r.owed == 0) {
        r.Char(static_cast<unsigned>(unicode_cost(cp)), false, half_code(cp));
      }
      return;
    }
    r.owed = 0;
    r.Fail(r.start);  // the sequence is cut; this byte starts anew
  }
  if (c < 0x80) return;
  r.start = at;
  if (c >= 0xC2 && c <= 0xDF) {
    r.owed = 1;
    r.lead = unsigned{c} << 24 | (c & 0x1F);
  } else if (c >= 0xE0 && c <= 0xEF) {
    r.owed = 2;
    r.lead = unsigned{c} << 24 | (c & 0x0F);
  } else if (c >= 0xF0 && c <= 0xF4) {
    r.owed = 3;
    r.lead = unsigned{c} << 24 | (c & 0x07);
  } else {
    r.Fail(at);
  }
}

void C_EncodingDetector::ReadSjis(unsigned char c) {
  tag_Reading& r = readings_[kSjis];
  const auto at = static_cast<std::int64_t>(size_);
  if (r.owed > 0) {
    r.owed = 0;
    if (detail::is_sjis_trail(c)) {
      // A trail byte below 0x80 was also priced as ASCII; that is taken back.
      const std::int64_t refund = c < 0x80 && price_ascii_ ? detail::kDetectAsciiCost[c] : 0;
      r.Char(static_cast<unsigned>(sjis_cost(r.lead, c)), false, 0);
      r.cost -= refund;
      return;
    }
    r.Fail(r.start);
  }
  if (c < 0x80) return;
  if (detail::is_sjis_lead(c)) {
    r.owed = 1;
    r.lead = c;
    r.start = at;
  } else if (detail::is_sjis_kana(c)) {
    const std::uint32_t cp = half_kana(c);
    r.Char(static_cast<unsigned>(unicode_cost(cp)), false, cp);
  } else {
    r.Fail(at);  // 0x80, 0xA0, 0xFD-0xFF: defined by CP932 but never in text
  }
}

void C_EncodingDetector::ReadEuc(unsigned char c) {
  tag_Reading& r = readings_[kEuc];
  const auto at = static_cast<std::int64_t>(size_);
  if (r.owed > 0) {
    const unsigned first = r.lead & 0xFF;
    const bool kana = first == 0x8E;
    if (kana ? detail::is_sjis_kana(c) : detail::is_euc_kanji(c)) {
      if (--r.owed > 0) return;  // JIS X 0212: one more byte
      if (kana) {
        const std::uint32_t cp = half_kana(c);
        r.Char(static_cast<unsigned>(unicode_cost(cp)), false, cp);
      } else if (first == 0x8F) {
        r.Char(static_cast<unsigned>(kRareCost), false, 0);
      } else {
        const int code = detail::jis_to_sjis_code(static_cast<int>(first) - 0x80, c - 0x80);
        r.Char(static_cast<unsigned>(
                   sjis_cost(static_cast<unsigned>(code) >> 8, static_cast<unsigned>(code) & 0xFF)),
               false, 0);
      }
      return;
    }
    r.owed = 0;
    r.Fail(r.start);
  }
  if (c < 0x80) return;
  r.start = at;
  if (c == 0x8E || detail::is_euc_kanji(c)) {
    r.owed = 1;
  } else if (c == 0x8F) {
    r.owed = 2;
  } else {
    r.Fail(at);
    return;
  }
  r.lead = c;
}

void C_EncodingDetector::ReadUnit(tag_Reading& r, unsigned unit) {
  // The unit started one byte before the current one.
  const auto at = static_cast<std::int64_t>(size_) - 1;
  if (r.owed > 0) {
    r.owed = 0;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      r.Char(static_cast<unsigned>(kRareCost), false, 0);
      return;
    }
    r.Fail(r.start);  // a high surrogate alone
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    r.owed = 1;
    r.start = at;
  } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit >= 0xFFFE) {
    r.Fail(at);
  } else if (unit < 0x80) {
    r.cost += detail::kDetectAsciiCost[unit];
    if (is_control(unit)) ++r.controls;
    if (unit == 0) ++r.nuls;
  } else {
    r.Char(static_cast<unsigned>(unicode_cost(unit)), false, half_code(unit));
  }
}

namespace {

// Adds the counts of the `size` bytes at p (not none) to the line ends,
// controls and NULs of the bytes before them: a CR that ended those and an LF
// that starts these are one CR LF.
template <class LineEnds>
void add_byte_counts(const platform::DetectByteCounts& n, const unsigned char* p, std::size_t size,
                     LineEnds& ends, std::int64_t& controls, std::int64_t& nuls) {
  const bool join = ends.cr_pending && p[0] == kLf;
  if (ends.cr_pending && !join) ++ends.cr;
  const bool cr_last = p[size - 1] == kCr;
  ends.crlf += static_cast<std::int64_t>(n.crlf) + (join ? 1 : 0);
  ends.lf += static_cast<std::int64_t>(n.lf - n.crlf) - (join ? 1 : 0);
  ends.cr += static_cast<std::int64_t>(n.cr - n.crlf) - (cr_last ? 1 : 0);
  ends.cr_pending = cr_last;
  controls += static_cast<std::int64_t>(n.controls);
  nuls += static_cast<std::int64_t>(n.nuls);
}

}  // namespace

void C_EncodingDetector::WriteFull(const unsigned char* p, std::size_t size) {
  const platform::DetectKernels& k = platform::detect_scans();
  const bool utf16 = price_ascii_;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    // Runs of plain ASCII between characters are only counted once UTF-16 is
    // out of the running: they cost every byte reading the same. Escape
    // sequences of plain bytes inside them (ISO-2022-JP) are only counted.
    if (c < 0x80 && !utf16 && esc_state_ == 0 && readings_[kUtf8].owed == 0 &&
        readings_[kSjis].owed == 0 && readings_[kEuc].owed == 0 &&
        foreign_lead(readings_, kGb2312) == 0 && foreign_lead(readings_, kEucKr) == 0) {
      std::size_t end = i + k.plain_prefix(p + i, size - i);
      std::int64_t escapes = 0;
      while (end + 3 <= size && p[end] == kEsc && is_plain(p[end + 1]) && is_plain(p[end + 2])) {
        escapes += is_designation(p[end + 1], p[end + 2]);
        end += 3;
        end += k.plain_prefix(p + end, size - end);
      }
      const std::size_t run = end - i;
      if (run >= 16) {
        escapes_ += escapes;
        CountLineEnds(p + i, run);
        size_ += run;
        i += run - 1;
        continue;
      }
    }
    const bool odd = (size_ & 1) != 0;
    if (size_ < 3) head_[size_] = c;
    if (odd) {
      const unsigned le = odd_byte_ | unsigned{c} << 8;
      const unsigned be = odd_byte_ << 8 | c;
      if (!readings_[kLe].dropped) {
        le_.Add(le);
        ReadUnit(readings_[kLe], le);
      }
      if (!readings_[kBe].dropped) {
        be_.Add(be);
        ReadUnit(readings_[kBe], be);
      }
    } else {
      odd_byte_ = c;
    }
    bytes_.Add(c);
    if (esc_state_ == 1 && (c == '$' || c == '(')) {
      esc_state_ = 2;
      esc_first_ = c;
    } else if (esc_state_ == 2) {
      escapes_ += is_designation(esc_first_, c);
      esc_state_ = 0;
    } else {
      esc_state_ = 0;
    }
    if (c == kEsc) esc_state_ = 1;
    if (c < 0x80) {
      if (utf16) ascii_cost_ += detail::kDetectAsciiCost[c];
      if (is_control(c)) {
        ++byte_controls_;
        // 0x7F is the high byte of kanji (U+7F00-U+7FFF) in UTF-16.
        if (c != 0 && c != 0x7F) ++high_controls_[odd ? 1 : 0];
      }
      if (c == 0) ++byte_nuls_;
    } else {
      ++high_;
      if (!detail::is_sjis_kana(c)) {
        if (high_not_kana_++ == 0) first_high_not_kana_ = static_cast<std::int64_t>(size_);
      }
    }
    if (!readings_[kUtf8].dropped) ReadUtf8(c);
    if (!readings_[kSjis].dropped) ReadSjis(c);
    if (!readings_[kEuc].dropped) ReadEuc(c);
    if ((foreign_flags(readings_) & kForeignDropped) == 0) read_foreign(readings_, c);
    ++size_;
  }
}

void C_EncodingDetector::CountLineEnds(const unsigned char* p, std::size_t size) {
  platform::DetectByteCounts n;
  platform::detect_scans().count_bytes(p, size, &n);
  add_byte_counts(n, p, size, bytes_, byte_controls_, byte_nuls_);
}

void C_EncodingDetector::WriteLone(const unsigned char* p, std::size_t size) {
  tag_Reading& r = readings_[lone_];
  const std::uint64_t base = size_;
  if (lone_ >= kLe) {
    // UTF-16: unit by unit, the line ends in its own units; no pricing.
    tag_LineEnds& ends = lone_ == kLe ? le_ : be_;
    const bool le = lone_ == kLe;
    std::size_t i = 0;
    const auto slow = [&](unsigned unit) {
      if (unit >= 0x80 && r.owed == 0 && !ends.cr_pending && (unit < 0xD800 || unit > 0xDFFF) &&
          unit < 0xFFFE) {
        ++r.wide;
      } else {
        ends.Add(unit);
        ReadUnit(r, unit);  // reads the unit's offset from size_
      }
    };
    if ((size_ & 1) != 0 && size > 0) {  // the second byte of a unit begun before
      size_ = base;
      slow(le ? (odd_byte_ | unsigned{p[0]} << 8) : (odd_byte_ << 8 | p[0]));
      i = 1;
    }
    const platform::DetectKernels& k = platform::detect_scans();
    while (i + 2 <= size) {
      // Runs of units that need nothing but counting go through the kernel;
      // ASCII units are no longer priced there, as a lone reading's price no
      // longer weighs against anything.
      if (r.owed == 0 && !ends.cr_pending) {
        platform::DetectTextCounts n;
        i += 2 * k.utf16_plain(p + i, (size - i) / 2, le, &n);
        r.wide += static_cast<std::int64_t>(n.wide);
        r.controls += static_cast<std::int64_t>(n.controls);
        r.nuls += static_cast<std::int64_t>(n.nuls);
        ends.lf += static_cast<std::int64_t>(n.lf);
        if (i + 2 > size) break;
      }
      size_ = base + i + 1;
      slow(le ? (p[i] | unsigned{p[i + 1]} << 8) : (unsigned{p[i]} << 8 | p[i + 1]));
      i += 2;
    }
    if (i < size) odd_byte_ = p[i];
    size_ = base + size;
    return;
  }
  if (lone_ != kUtf8) CountLineEnds(p, size);  // UTF-8 counts them as it checks
  std::size_t i = 0;
  // A character left open by the last chunk is finished byte by byte.
  while (i < size && r.owed > 0) FeedLone(p[i], base + i), ++i;
  i = ValidateLone(p, i, size, base);
  while (i < size) FeedLone(p[i], base + i), ++i;  // a character cut by the end
  size_ = base + size;
}

void C_EncodingDetector::FeedLone(unsigned char c, std::uint64_t at) {
  size_ = at;
  if (lone_ == kUtf8) ReadUtf8(c);
  if (lone_ == kSjis) ReadSjis(c);
  if (lone_ == kEuc) ReadEuc(c);
}

std::size_t C_EncodingDetector::ValidateLone(const unsigned char* p, std::size_t i,
                                             std::size_t size, std::uint64_t base) {
  tag_Reading& r = readings_[lone_];
  const platform::DetectKernels& k = platform::detect_scans();
  std::int64_t wide = 0;
  const auto fail = [&r, base](std::size_t at) {
    ++r.errors;
    if (r.first_error < 0) r.first_error = static_cast<std::int64_t>(base + at);
  };
  // Well-formed text goes a block at a time. Where a block is not, the loops
  // below take a block of it character by character before trying again.
  std::size_t blocks_from = i;
  const auto blocks = [&](auto kernel, std::size_t need) {
    platform::DetectTextCounts n;
    i += kernel(p + i, size - i, &n);
    wide += static_cast<std::int64_t>(n.wide);
    blocks_from = i + 64;
    return i + need <= size;  // the loop goes on
  };
  // Each loop takes the common character first, with a test that does not
  // depend on the one before, so that the processor runs ahead.
  if (lone_ == kUtf8) {
    // The bytes are counted in the pass that checks the blocks; those taken a
    // character at a time are counted before the next blocks and at the end.
    std::size_t counted = 0;
    const auto count_to = [&](std::size_t end) {
      if (end > counted) CountLineEnds(p + counted, end - counted);
      counted = std::max(counted, end);
    };
    const auto lines = [&] {
      count_to(i);  // i is past the blocks counted last (blocks_from)
      platform::DetectTextCounts n;
      platform::DetectByteCounts c;
      const std::size_t taken = k.utf8_lines(p + i, size - i, &n, &c);
      const std::size_t end = i + (taken + 63) / 64 * 64;
      if (end > i) add_byte_counts(c, p + i, end - i, bytes_, byte_controls_, byte_nuls_);
      counted = end;
      wide += static_cast<std::int64_t>(n.wide);
      i += taken;
      blocks_from = i + 64;
      return i + 4 <= size;
    };
    while (i + 4 <= size) {
      if (i >= blocks_from && !lines()) break;
      const unsigned c = p[i];
      const unsigned b1 = p[i + 1];
      const unsigned b2 = p[i + 2];
      // Three bytes, E1-EC or EE-EF: the whole of Japanese.
      if ((c & 0xF0) == 0xE0 && c != 0xE0 && c != 0xED && (b1 & 0xC0) == 0x80 &&
          (b2 & 0xC0) == 0x80) {
        ++wide;
        i += 3;
        continue;
      }
      if (c < 0x80) {
        i += c == 0x0A || b1 >= 0x80 ? 1 : ascii_prefix(p + i, size - i);
        continue;
      }
      if (c < 0xC2 || c > 0xF4) {
        fail(i++);
        continue;
      }
      const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // The first continuation byte excludes overlong forms, surrogates and
      // values above U+10FFFF.
      const unsigned lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      const unsigned hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
      std::size_t good = b1 >= lo && b1 <= hi ? 1 : 0;
      while (good > 0 && good + 1 < need && (p[i + 1 + good] & 0xC0) == 0x80) ++good;
      if (good + 1 < need) {
        fail(i);
        i += good + 1;  // the byte that broke it starts anew
        continue;
      }
      ++wide;
      i += need;
    }
    count_to(size);
  } else if (lone_ == kSjis) {
    while (i + 2 <= size) {
      if (i >= blocks_from && !blocks(k.sjis_blocks, 2)) break;
      const unsigned c = p[i];
      const unsigned t = p[i + 1];
      // Range tests joined without branches: kana and kanji leads alternate.
      if ((static_cast<unsigned>(c - 0x81 < 0x1F) | static_cast<unsigned>(c - 0xE0 < 0x1D)) != 0) {
        if ((static_cast<unsigned>(t - 0x40 < 0x3F) | static_cast<unsigned>(t - 0x80 < 0x7D)) ==
            0) {
          fail(i++);
          continue;
        }
        ++wide;
        i += 2;
      } else if (c < 0x80) {
        i += t >= 0x80 ? 1 : ascii_prefix(p + i, size - i);
      } else if (detail::is_sjis_kana(static_cast<unsigned char>(c))) {
        ++wide;
        ++i;
      } else {
        fail(i++);
      }
    }
    // A last byte that is whole by itself.
    if (i + 1 == size && !detail::is_sjis_lead(p[i])) {
      const unsigned char c = p[i];
      if (c >= 0x80) {
        if (detail::is_sjis_kana(c)) {
          ++wide;
        } else {
          fail(i);
        }
      }
      ++i;
    }
  } else {
    while (i + 3 <= size) {
      if (i >= blocks_from && !blocks(k.euc_blocks, 3)) break;
      const unsigned c = p[i];
      const unsigned t = p[i + 1];
      if (detail::is_euc_kanji(static_cast<unsigned char>(c))) {
        if (!detail::is_euc_kanji(static_cast<unsigned char>(t))) {
          fail(i++);
          continue;
        }
        ++wide;
        i += 2;
      } else if (c < 0x80) {
        i += t >= 0x80 ? 1 : ascii_prefix(p + i, size - i);
      } else if (c == 0x8E) {
        if (!detail::is_sjis_kana(static_cast<unsigned char>(t))) {
          fail(i++);
          continue;
        }
        ++wide;
        i += 2;
      } else if (c == 0x8F) {
        if (!detail::is_euc_kanji(static_cast<unsigned char>(t))) {
          fail(i++);
        } else if (!detail::is_euc_kanji(p[i + 2])) {
          fail(i);
          i += 2;
        } else {
          ++wide;
          i += 3;
        }
      } else {
        fail(i++);
      }
    }
  }
  r.wide += wide;
  return i;
}

void C_EncodingDetector::Prune() {
  tag_Ranked ranked[kReadings];
  Rank(ranked);
  // Live readings come first in the ranking, the cheapest of them first.
  const std::int64_t best = ranked[0].cost;
  int live = 0;
  int last = -1;
  for (const tag_Ranked& k : ranked) {
    tag_Reading& r = readings_[k.reading];
    if (!r.dropped && k.cost > best + kDropMargin) r.dropped = true;
    if (!r.dropped) {
      ++live;
      last = k.reading;
    }
  }
  price_ascii_ = !readings_[kLe].dropped || !readings_[kBe].dropped;
  // The foreign readings, all at once, once the best Japanese one is far ahead
  // (their costs and the byte readings' leave out the ASCII alike).
  std::int64_t best_bytes = INT64_MAX;
  for (int i = kUtf8; i < kLe; ++i) {
    const tag_Reading& r = readings_[i];
    if (!r.dropped) best_bytes = std::min(best_bytes, r.cost + (r.owed > 0 ? kErrorCost : 0));
  }
  const std::int64_t foreign = foreign_best(readings_);
  if (foreign != INT64_MAX && (best_bytes == INT64_MAX || foreign > best_bytes + kDropMargin)) {
    foreign_flags(readings_) |= kForeignDropped;
  }
  // A foreign reading as far ahead of every Japanese one: the text is in no
  // Japanese encoding (valid UTF-8 aside), and from now on only its bytes are
  // counted (control bytes may still make it binary).
  if (foreign != INT64_MAX && ranked[0].reading != kUtf8 &&
      foreign + ascii_cost_ + kDropMargin < best) {
    foreign_flags(readings_) |= kNotJapanese;
    return;
  }
  // One reading left: only its well-formedness and the counts matter from now
  // on. ISO-2022-JP must be out of the question first (a byte above 0x7F that
  // is no half-width katakana).
  if (live == 1 && (foreign_flags(readings_) & kForeignDropped) != 0 &&
      (last >= kLe || high_not_kana_ > 0)) {
    lone_ = last;
  }
}

void C_EncodingDetector::Write(const void* data, std::size_t size) {
  if (data == nullptr) return;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // Readings are weeded out at fixed offsets of the text, so the answers
    // never depend on how it was cut.
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kPruneBytes - size_ % kPruneBytes));
    if ((foreign_flags(readings_) & kNotJapanese) != 0) {
      CountLineEnds(p, n);
      size_ += n;
    } else if (lone_ >= 0) {
      WriteLone(p, n);
    } else {
      WriteFull(p, n);
    }
    p += n;
    size -= n;
    if (size_ % kPruneBytes == 0 && lone_ < 0 && (foreign_flags(readings_) & kNotJapanese) == 0) {
      Prune();
    }
  }
}

int C_EncodingDetector::Rank(tag_Ranked* out) const {
  for (int i = 0; i < kReadings; ++i) {
    const tag_Reading& r = readings_[i];
    std::int64_t cost = r.cost + (r.owed > 0 ? kErrorCost : 0);
    if (i < kLe) cost += ascii_cost_;
    // A byte left over is a cut unit.
    if (i >= kLe) cost += kUtf16Prior + ((size_ & 1) != 0 ? kErrorCost : 0);
    out[i] = {i, cost};
  }
  // Stable: on a tie UTF-8 comes first, then Shift_JIS, EUC-JP, UTF-16LE, BE.
  // Readings no longer followed come last.
  std::stable_sort(out, out + kReadings, [this](const tag_Ranked& a, const tag_Ranked& b) {
    const bool da = readings_[a.reading].dropped;
    const bool db = readings_[b.reading].dropped;
    return da != db ? db : a.cost < b.cost;
  });
  return kReadings;
}

bool C_EncodingDetector::IsBinaryReading(int reading) const {
  const bool bytes = reading < kLe;
  const tag_Reading& r = readings_[reading];
  const std::int64_t nuls = bytes ? byte_nuls_ : r.nuls;
  // UTF-16 text keeps control bytes out of the high byte of its units, too.
  const std::int64_t controls =
      bytes ? byte_controls_ : r.controls + high_controls_[reading == kLe ? 1 : 0];
  const auto chars = static_cast<std::int64_t>(bytes ? size_ : size_ / 2);
  return nuls > 0 || controls * 200 > chars;
}

int C_EncodingDetector::Decide() const {
  if (size_ >= 2 && head_[0] == 0xFF && head_[1] == 0xFE) return kByMarkLe;
  if (size_ >= 2 && head_[0] == 0xFE && head_[1] == 0xFF) return kByMarkBe;
  if (size_ >= 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) return kByMarkUtf8;
  // ISO-2022-JP as the library writes it keeps half-width katakana as raw bytes.
  if (escapes_ > 0 && high_not_kana_ == 0 && byte_nuls_ == 0) return kIso2022;
  if ((foreign_flags(readings_) & kNotJapanese) != 0) {
    return IsBinaryReading(kUtf8) ? kBinary : kUnknown;
  }
  tag_Ranked ranked[kReadings];
  Rank(ranked);
  int best = ranked[0].reading;
  if (IsBinaryReading(best)) {
    // Bytes no text has may still be UTF-16 text: the cheapest well-formed
    // UTF-16 reading without them is taken instead.
    best = -1;
    for (const tag_Ranked& k : ranked) {
      if (k.reading >= kLe && !readings_[k.reading].dropped && readings_[k.reading].Errors() == 0 &&
          !IsBinaryReading(k.reading)) {
        best = k.reading;
        break;
      }
    }
    if (best < 0) return kBinary;
  }
  const tag_Reading& r = readings_[best];
  const bool bytes = best < kLe;
  if (bytes && high_ == 0) return kAscii;
  const std::int64_t errors = r.Errors();
  // Mostly malformed in every reading, the best one included.
  if (errors > 0 && errors * 4 > r.wide) return kUnknown;
  // Cheaper as Latin-1, GB2312 or EUC-KR text than as Japanese (valid UTF-8
  // is UTF-8 whatever the language; bytes no text has are no legacy text
  // either). The foreign readings leave the ASCII out, as the byte readings'
  // costs hold it already.
  if (best != kUtf8 && foreign_best(readings_) != INT64_MAX && !IsBinaryReading(kUtf8)) {
    std::int64_t japanese = 0;
    for (const tag_Ranked& k : ranked) {
      if (k.reading == best) japanese = k.cost;
    }
    for (int i = 0; i < kForeign; ++i) {
      const std::int64_t margin = i == kLatin1 ? kLatinMargin : kForeignMargin;
      if (foreign_total(readings_, i) + ascii_cost_ + margin < japanese) return kUnknown;
    }
  }
  return best;
}

double C_EncodingDetector::Share(const tag_Ranked* ranked, int n, int i) const {
  // Readings no longer followed weigh nothing.
  if (readings_[ranked[i].reading].dropped) return 0;
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    if (readings_[ranked[k].reading].dropped) continue;
    sum += std::exp2(-static_cast<double>(ranked[k].cost - ranked[0].cost) / kConfidenceScale);
  }
  return std::exp2(-static_cast<double>(ranked[i].cost - ranked[0].cost) / kConfidenceScale) / sum;
}

namespace {

const char* reading_name(int reading) {
  static constexpr const char* kNames[] = {"UTF-8", "Shift_JIS", "EUC-JP", "UTF-16LE", "UTF-16BE"};
  return kNames[reading];
}

constexpr CharCode::CHAR_TYPE kReadingTypes[] = {CharCode::UTF8, CharCode::SJIS, CharCode::EUC,
                                                 CharCode::UTF16LE, CharCode::UTF16BE};

}  // namespace

CharCode::CHAR_TYPE C_EncodingDetector::GetCharType() const {
  const int kind = Decide();
  switch (kind) {
    case kByMarkUtf8:
    case kAscii:
      return CharCode::UTF8;
    case kByMarkLe:
      return CharCode::UTF16LE;
    case kByMarkBe:
      return CharCode::UTF16BE;
    case kIso2022:
      return CharCode::ISO2022JP;
    case kBinary:
    case kUnknown:
      return CharCode::UNKNOWN;
    default:
      return kReadingTypes[kind];
  }
}

int C_EncodingDetector::IsAscii() const { return Decide() == kAscii ? 1 : 0; }
int C_EncodingDetector::IsBinary() const { return Decide() == kBinary ? 1 : 0; }
int C_EncodingDetector::IsUnknown() const { return Decide() == kUnknown ? 1 : 0; }

int C_EncodingDetector::HasBom() const {
  const int kind = Decide();
  return kind == kByMarkUtf8 || kind == kByMarkLe || kind == kByMarkBe ? 1 : 0;
}

const char* C_EncodingDetector::GetName() const {
  const int kind = Decide();
  switch (kind) {
    case kByMarkUtf8:
      return "UTF-8";
    case kByMarkLe:
      return "UTF-16LE";
    case kByMarkBe:
      return "UTF-16BE";
    case kIso2022:
      return "ISO-2022-JP";
    case kAscii:
      return "ASCII";
    case kBinary:
      return "binary";
    case kUnknown:
      return "unknown";
    default:
      return reading_name(kind);
  }
}

double C_EncodingDetector::GetConfidence() const {
  const int kind = Decide();
  if (size_ == 0) return 0;
  tag_Ranked ranked[kReadings];
  Rank(ranked);
  const tag_Reading& best = readings_[ranked[0].reading];
  switch (kind) {
    case kByMarkUtf8:
    case kByMarkLe:
    case kByMarkBe:
    case kIso2022:
    case kAscii:
      return 1;
    case kBinary: {
      if (byte_nuls_ > 0) return 1;
      const double share = static_cast<double>(byte_controls_) / static_cast<double>(size_);
      return std::min(1.0, 0.5 + 50 * share);  // 0.5 at the limit, 1 at 1 %
    }
    case kUnknown:
      // The more characters that did not look Japanese, the surer.
      return std::min(1.0, 0.5 + static_cast<double>(best.wide + best.errors) / 128);
    default:
      return Share(ranked, kReadings, 0);
  }
}

int C_EncodingDetector::GetCandidates(tag_Candidate* out, int max) const {
  if (out == nullptr || max < 1) return 0;
  const int kind = Decide();
  if (kind >= kReadings && kind != kBinary && kind != kUnknown) {
    out[0] = {GetCharType(), GetName(), size_ == 0 ? 0.0 : 1.0};
    return 1;
  }
  tag_Ranked ranked[kReadings];
  Rank(ranked);
  const int n = std::min(max, static_cast<int>(kReadings));
  for (int i = 0; i < n; ++i) {
    out[i] = {kReadingTypes[ranked[i].reading], reading_name(ranked[i].reading),
              Share(ranked, kReadings, i)};
  }
  return n;
}

std::int64_t C_EncodingDetector::GetErrorOffset(CharCode::CHAR_TYPE type) const {
  switch (type) {
    case CharCode::UTF8:
      return readings_[kUtf8].first_error;
    case CharCode::SJIS:
      return readings_[kSjis].first_error;
    case CharCode::EUC:
      return readings_[kEuc].first_error;
    case CharCode::UTF16LE:
      return readings_[kLe].first_error;
    case CharCode::UTF16BE:
      return readings_[kBe].first_error;
    case CharCode::ISO2022JP:
      return first_high_not_kana_;
    default:
      return -1;
  }
}

C_EncodingDetector::LINE_END_KIND C_EncodingDetector::GetLineEnd() const {
  switch (GetCharType()) {
    case CharCode::UTF16LE:
      return le_.Kind();
    case CharCode::UTF16BE:
      return be_.Kind();
    default:
      return bytes_.Kind();
  }
}

const char* C_EncodingDetector::GetLineEndName(LINE_END_KIND kind) {
  switch (kind) {
    case LINE_END_LF:
      return "LF";
    case LINE_END_CRLF:
      return "CRLF";
    case LINE_END_CR:
      return "CR";
    case LINE_END_MIXED:
      return "mixed";
    default:
      return "none";
  }
}

}  // namespace nokra
