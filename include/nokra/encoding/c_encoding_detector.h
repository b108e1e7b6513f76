// nokra::C_EncodingDetector: which Japanese encoding a text most likely is, and
// its line ends.
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/export.h>

#include <cstddef>
#include <cstdint>

namespace nokra {

// Reads a text in chunks of any size and tells which of ASCII, UTF-8, Shift_JIS
// (CP932), EUC-JP, ISO-2022-JP and UTF-16 (LE or BE) it most likely is, and
// which line ends it uses. Memory stays fixed however much is read.
//
// The rules, in order: a byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE);
// NUL bytes that fall nearly all on odd (even) offsets make UTF-16LE (BE); text
// with an ISO-2022-JP escape sequence and no bytes above 0x7F other than raw
// half-width katakana (as System::sjis_to_jis writes them) is ISO-2022-JP; text
// without bytes above 0x7F is ASCII; otherwise the byte encoding with the fewest malformed
// characters wins, UTF-8 first when it has none, and between Shift_JIS and
// EUC-JP the one whose reading gives the more typical Japanese text (kana,
// common kanji) rather than half-width katakana. Short texts can be ambiguous:
// "ｱｲ" in Shift_JIS is also a valid EUC-JP kanji.
//
// Copyable; one thread uses an object at a time.
//
// Example:
//
//   C_EncodingDetector guess;
//   guess.Write(chunk, size);  // as often as needed
//   if (guess.GetCharType() == CharCode::EUC && guess.GetLineEnd() ==
//   C_EncodingDetector::LINE_END_CRLF) ...
class NOKRA_EXPORT C_EncodingDetector {
 public:
  enum LINE_END_KIND {
    LINE_END_NONE = 0,  // no line end at all
    LINE_END_LF = 1,
    LINE_END_CRLF = 2,
    LINE_END_CR = 3,
    LINE_END_MIXED = 4,  // more than one of the three
  };

  C_EncodingDetector();

  // Reads the next `size` bytes of the text. A null `data` is taken as empty.
  void Write(const void* data, std::size_t size);

  // The likeliest character set, for what was read so far: CharCode::SJIS, EUC,
  // ISO2022JP, UTF8, UTF16LE or UTF16BE. ASCII text (IsAscii) gives UTF8, as it
  // reads the same in every byte encoding; so does empty text.
  CharCode::CHAR_TYPE GetCharType() const;
  // 1 when every byte is below 0x80 and there is no ISO-2022-JP escape, else 0.
  int IsAscii() const;
  // 1 when the text starts with a byte-order mark of GetCharType(), else 0.
  int HasBom() const;
  // The display name: "ASCII", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8",
  // "UTF-16LE" or "UTF-16BE" (static text).
  const char* GetName() const;
  // The line ends, counted in the units of GetCharType() (a CR LF is one end).
  LINE_END_KIND GetLineEnd() const;
  // "none", "LF", "CRLF", "CR" or "mixed" (static text).
  static const char* GetLineEndName(LINE_END_KIND kind);

 private:
  // Line ends seen in one unit width; a CR at the end is held until the next unit.
  struct tag_LineEnds {
    std::int64_t lf = 0, crlf = 0, cr = 0;
    bool cr_pending = false;
    void Add(unsigned unit);
    LINE_END_KIND Kind() const;
  };
  // A byte encoding read byte by byte: bytes still owed by the current character,
  // malformed characters, and evidence weights.
  struct tag_Reading {
    int owed = 0;
    unsigned lead = 0;
    std::int64_t errors = 0;
    std::int64_t multibyte = 0;
    double score = 0;
    std::int64_t Errors() const { return errors + (owed > 0 ? 1 : 0); }
  };
  void ReadUtf8(unsigned char c);
  void ReadSjis(unsigned char c);
  void ReadEuc(unsigned char c);
  bool IsUtf16(bool* big) const;

  std::uint64_t size_ = 0;
  std::uint64_t high_ = 0;           // bytes above 0x7F
  std::uint64_t high_not_kana_ = 0;  // ... other than half-width katakana
  std::uint64_t nul_even_ = 0, nul_odd_ = 0;
  std::uint64_t escapes_ = 0;  // ISO-2022-JP escape sequences
  unsigned char head_[3] = {0, 0, 0};
  unsigned esc_state_ = 0;  // bytes of an escape sequence seen so far
  unsigned char esc_first_ = 0;
  unsigned odd_byte_ = 0;  // the first byte of a UTF-16 unit, when pending
  tag_Reading utf8_, sjis_, euc_;
  tag_LineEnds bytes_, le_, be_;
};

}  // namespace nokra
