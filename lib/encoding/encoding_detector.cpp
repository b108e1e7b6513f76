// C_EncodingDetector: byte-by-byte readings of the text in each candidate
// encoding, counted as it arrives.
#include <nokra/encoding/c_encoding_detector.h>

#include <cstring>

#include "encoding/jis_internal.h"

namespace nokra {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned kCr = 0x0D;
constexpr unsigned kLf = 0x0A;

// How typical of Japanese text a Shift_JIS double-byte character is: kana and
// the common (level 1) kanji above the rare kanji and the symbol rows.
double sjis_weight(unsigned lead, unsigned trail) {
  if (lead == 0x82 && trail >= 0x9F) return 2;  // hiragana
  if (lead == 0x83 && trail <= 0x96) return 2;  // katakana
  if (lead >= 0x88 && lead <= 0x98) return 1.5;
  if (lead == 0x81 || (lead >= 0x99 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA)) return 1;
  return 0.5;
}

// The same for an EUC-JP pair.
double euc_weight(unsigned lead) {
  if (lead == 0xA4 || lead == 0xA5) return 2;  // hiragana, katakana
  if (lead >= 0xB0 && lead <= 0xCF) return 1.5;
  if (lead == 0xA1 || (lead >= 0xD0 && lead <= 0xF4)) return 1;
  return 0.5;
}

// A half-width katakana byte counts for little: EUC-JP kana and kanji read as
// Shift_JIS come out as runs of them.
constexpr double kHalfWidthWeight = 0.5;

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

C_EncodingDetector::C_EncodingDetector() = default;

void C_EncodingDetector::ReadUtf8(unsigned char c) {
  tag_Reading& r = utf8_;
  if (r.owed > 0) {
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    // The first continuation byte excludes overlong forms, surrogates and
    // values above U+10FFFF.
    if (r.lead == 0xE0) lo = 0xA0;
    if (r.lead == 0xED) hi = 0x9F;
    if (r.lead == 0xF0) lo = 0x90;
    if (r.lead == 0xF4) hi = 0x8F;
    r.lead = 0;
    if (c >= lo && c <= hi) {
      if (--r.owed == 0) ++r.multibyte;
      return;
    }
    ++r.errors;  // the sequence is cut; this byte starts anew
    r.owed = 0;
  }
  if (c < 0x80) return;
  if (c >= 0xC2 && c <= 0xDF) {
    r.owed = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    r.owed = 2;
  } else if (c >= 0xF0 && c <= 0xF4) {
    r.owed = 3;
  } else {
    ++r.errors;
    return;
  }
  r.lead = c;
}

void C_EncodingDetector::ReadSjis(unsigned char c) {
  tag_Reading& r = sjis_;
  if (r.owed > 0) {
    r.owed = 0;
    if (detail::is_sjis_trail(c)) {
      ++r.multibyte;
      r.score += sjis_weight(r.lead, c);
      return;
    }
    ++r.errors;
  }
  if (c < 0x80) return;
  if (detail::is_sjis_lead(c)) {
    r.owed = 1;
    r.lead = c;
  } else if (detail::is_sjis_kana(c)) {
    r.score += kHalfWidthWeight;
  } else {
    ++r.errors;  // 0x80, 0xA0, 0xFD-0xFF: defined by CP932 but never in text
  }
}

void C_EncodingDetector::ReadEuc(unsigned char c) {
  tag_Reading& r = euc_;
  if (r.owed > 0) {
    const bool kana = r.lead == 0x8E;
    if (kana ? detail::is_sjis_kana(c) : detail::is_euc_kanji(c)) {
      if (--r.owed == 0) {
        ++r.multibyte;
        // 0x8E before a kana byte is as telling as the Shift_JIS kanji it also reads as.
        r.score += kana ? 1.5 : r.lead == 0x8F ? 0.5 : euc_weight(r.lead);
      }
      return;
    }
    ++r.errors;
    r.owed = 0;
  }
  if (c < 0x80) return;
  if (c == 0x8E || detail::is_euc_kanji(c)) {
    r.owed = 1;
  } else if (c == 0x8F) {
    r.owed = 2;  // JIS X 0212: two more bytes
  } else {
    ++r.errors;
    return;
  }
  r.lead = c;
}

void C_EncodingDetector::Write(const void* data, std::size_t size) {
  if (data == nullptr) return;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    const bool odd = (size_ & 1) != 0;
    if (size_ < 3) head_[size_] = c;
    ++size_;
    if (c == 0) ++(odd ? nul_odd_ : nul_even_);
    if (odd) {
      le_.Add(odd_byte_ | unsigned{c} << 8);
      be_.Add(odd_byte_ << 8 | c);
    } else {
      odd_byte_ = c;
    }
    bytes_.Add(c);
    // ESC $ B, ESC $ @, ESC ( B, ESC ( J, ESC ( I.
    if (esc_state_ == 1 && (c == '$' || c == '(')) {
      esc_state_ = 2;
      esc_first_ = c;
    } else if (esc_state_ == 2) {
      if ((esc_first_ == '$' && (c == 'B' || c == '@')) ||
          (esc_first_ == '(' && (c == 'B' || c == 'J' || c == 'I'))) {
        ++escapes_;
      }
      esc_state_ = 0;
    } else {
      esc_state_ = 0;
    }
    if (c == kEsc) esc_state_ = 1;
    if (c >= 0x80) ++high_;
    if (c >= 0x80 && !detail::is_sjis_kana(c)) ++high_not_kana_;
    ReadUtf8(c);
    ReadSjis(c);
    ReadEuc(c);
  }
}

bool C_EncodingDetector::IsUtf16(bool* big) const {
  // NULs are the high bytes of ASCII characters; plain byte text has none.
  const std::uint64_t nuls = nul_even_ + nul_odd_;
  if (nuls == 0 || nuls < size_ / 256) return false;
  *big = nul_even_ > nul_odd_;
  return (*big ? nul_even_ : nul_odd_) * 10 >= nuls * 9;
}

CharCode::CHAR_TYPE C_EncodingDetector::GetCharType() const {
  if (size_ >= 2 && head_[0] == 0xFF && head_[1] == 0xFE) return CharCode::UTF16LE;
  if (size_ >= 2 && head_[0] == 0xFE && head_[1] == 0xFF) return CharCode::UTF16BE;
  if (size_ >= 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF) {
    return CharCode::UTF8;
  }
  bool big = false;
  if (IsUtf16(&big)) return big ? CharCode::UTF16BE : CharCode::UTF16LE;
  // ISO-2022-JP as the library writes it keeps half-width katakana as raw bytes.
  if (escapes_ > 0 && high_not_kana_ == 0) return CharCode::ISO2022JP;
  if (high_ == 0) return CharCode::UTF8;
  const std::int64_t utf8 = utf8_.Errors();
  const std::int64_t sjis = sjis_.Errors();
  const std::int64_t euc = euc_.Errors();
  if (utf8 <= sjis && utf8 <= euc) return CharCode::UTF8;
  if (sjis != euc) return sjis < euc ? CharCode::SJIS : CharCode::EUC;
  return sjis_.score >= euc_.score ? CharCode::SJIS : CharCode::EUC;
}

int C_EncodingDetector::IsAscii() const {
  bool big = false;
  return high_ == 0 && escapes_ == 0 && !IsUtf16(&big) ? 1 : 0;
}

int C_EncodingDetector::HasBom() const {
  switch (GetCharType()) {
    case CharCode::UTF16LE:
      return size_ >= 2 && head_[0] == 0xFF && head_[1] == 0xFE ? 1 : 0;
    case CharCode::UTF16BE:
      return size_ >= 2 && head_[0] == 0xFE && head_[1] == 0xFF ? 1 : 0;
    case CharCode::UTF8:
      return size_ >= 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF ? 1 : 0;
    default:
      return 0;
  }
}

const char* C_EncodingDetector::GetName() const {
  if (IsAscii() != 0) return "ASCII";
  switch (GetCharType()) {
    case CharCode::SJIS:
      return "Shift_JIS";
    case CharCode::EUC:
      return "EUC-JP";
    case CharCode::ISO2022JP:
      return "ISO-2022-JP";
    case CharCode::UTF16LE:
      return "UTF-16LE";
    case CharCode::UTF16BE:
      return "UTF-16BE";
    default:
      return "UTF-8";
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
