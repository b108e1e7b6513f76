// nokra::C_EncodingDetector: which Japanese encoding a text most likely is, how
// sure that is, and its line ends.
#pragma once

#include <nokra/encoding/char_code.h>
#include <nokra/export.h>

#include <cstddef>
#include <cstdint>

namespace nokra {

// Reads a text in chunks of any size and tells which of ASCII, UTF-8, Shift_JIS
// (CP932), EUC-JP, ISO-2022-JP and UTF-16 (LE or BE) it most likely is, how sure
// that is, and which line ends it uses; or that it is binary data, or text in no
// Japanese encoding. Memory stays fixed however much is read, and the answers
// never depend on how the text was cut into chunks.
//
// How it decides, in order:
// - A byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE).
// - An ISO-2022-JP escape sequence with no byte above 0x7F other than raw
//   half-width katakana (as System::sjis_to_jis writes them) makes ISO-2022-JP.
// - Otherwise the text is read as UTF-8, Shift_JIS, EUC-JP, UTF-16LE and
//   UTF-16BE at once. Each reading costs what its characters cost in Japanese
//   text (the rarer, the dearer; the costs come from counting real Japanese
//   text), plus a heavy price per malformed character, and the cheapest reading
//   wins. Runs of half-width katakana cost less than lone ones; UTF-16 is read
//   unit by unit with its surrogate pairs, so NUL bytes are no precondition.
// - Text without bytes above 0x7F that reads best as bytes is ASCII.
// - Binary: the winning reading holds NUL characters, or more than 1 in 200 of
//   its characters are control characters that text does not use (other than
//   TAB, LF, VT, FF, CR, ESC and the 0x1A end mark), and no well-formed UTF-16
//   reading is free of them (NUL bytes as the high halves of ASCII are text).
// - Every 64 KiB of text, readings more than 1000 bits dearer than the best are
//   no longer followed; once one is left, only its well-formedness, line ends
//   and control bytes are, at the speed of a few vector passes.
// - Unknown: the text is cheaper as Latin-1, GB2312 or EUC-KR text (priced by
//   those languages' own character shares) than in any Japanese encoding but
//   UTF-8; or every reading is mostly malformed.
// Short texts can be ambiguous: "あ" in EUC-JP is also "､｢" in Shift_JIS.
//
// Copyable; one thread uses an object at a time.
//
// Example:
//
//   C_EncodingDetector guess;
//   guess.Write(chunk, size);  // as often as needed
//   if (guess.IsBinary() != 0 || guess.IsUnknown() != 0) refuse(guess.GetName());
//   else if (guess.GetConfidence() < 0.9) warn(guess.GetName());
//   C_EncodingDetector::tag_Candidate best[3];
//   const int n = guess.GetCandidates(best, 3);  // likeliest first
class NOKRA_EXPORT C_EncodingDetector {
 public:
  enum LINE_END_KIND {
    LINE_END_NONE = 0,  // no line end at all
    LINE_END_LF = 1,
    LINE_END_CRLF = 2,
    LINE_END_CR = 3,
    LINE_END_MIXED = 4,  // more than one of the three
  };

  // One possible encoding of the text and how likely it is (0 to 1).
  struct tag_Candidate {
    CharCode::CHAR_TYPE type;
    const char* name;  // as GetName() would give it (static text)
    double confidence;
  };

  C_EncodingDetector();

  // Reads the next `size` bytes of the text. A null `data` is taken as empty.
  void Write(const void* data, std::size_t size);

  // The likeliest character set, for what was read so far: CharCode::SJIS, EUC,
  // ISO2022JP, UTF8, UTF16LE or UTF16BE. ASCII text (IsAscii) gives UTF8, as it
  // reads the same in every byte encoding; so does empty text. Binary data and
  // text in no Japanese encoding give CharCode::UNKNOWN (-1).
  CharCode::CHAR_TYPE GetCharType() const;
  // 1 when every byte is below 0x80, there is no ISO-2022-JP escape, and the
  // text is neither UTF-16 nor binary; else 0.
  int IsAscii() const;
  // 1 when the text holds bytes no text has: NUL or control bytes (outside the
  // shape of UTF-16 text, where NUL bytes are the high halves of ASCII); else 0.
  int IsBinary() const;
  // 1 when nothing in it is Japanese-shaped (Latin-1, GB2312 or EUC-KR text,
  // say) and it is not binary; else 0.
  int IsUnknown() const;
  // 1 when the text starts with a byte-order mark of GetCharType(), else 0.
  int HasBom() const;
  // The display name: "ASCII", "Shift_JIS", "EUC-JP", "ISO-2022-JP", "UTF-8",
  // "UTF-16LE", "UTF-16BE", "binary" or "unknown" (static text).
  const char* GetName() const;
  // How sure GetName() is, from 0 to 1: 1 for a byte-order mark or non-empty
  // ASCII, 0 for empty text; otherwise the weight of the winning reading among
  // all readings (for "binary" and "unknown", how far the text is from the
  // limits above).
  double GetConfidence() const;
  // Fills up to `max` candidates, likeliest first, and returns how many (0 when
  // `out` is null or `max` < 1). Their confidences add up to at most 1. Text
  // decided by a mark, by escapes or by being ASCII has one candidate; binary
  // and unknown text lists its readings as text, likeliest first.
  int GetCandidates(tag_Candidate* out, int max) const;
  // Where the first malformed character in `type` starts, as a byte offset (SJIS,
  // EUC, UTF8, UTF16LE, UTF16BE; ISO2022JP: the first byte above 0x7F other than
  // raw half-width katakana), or -1 when everything read so far is well formed in
  // it or `type` is another value. A character cut by the end of what was read
  // so far is not malformed yet. For a reading no longer followed (see above)
  // this is what was seen until it was dropped; GetCharType()'s is always current.
  std::int64_t GetErrorOffset(CharCode::CHAR_TYPE type) const;
  // The line ends, counted in the units of GetCharType() (a CR LF is one end;
  // bytes for binary and unknown text).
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
  // One reading of the text: the character being read, the malformed ones, and
  // what the well-formed ones cost (half-bits) and hold.
  struct tag_Reading {
    int owed = 0;                 // bytes (units) still owed by the current character
    unsigned lead = 0;            // what the current character has so far
    std::uint32_t last_half = 0;  // the last character, when half-width katakana
    std::int64_t errors = 0;      // malformed characters
    std::int64_t start = 0;       // where the current character started
    std::int64_t first_error = -1;
    std::int64_t cost = 0;  // half-bits, malformed characters included
    std::int64_t wide = 0;  // well-formed characters other than ASCII
    std::int64_t kana = 0;  // (no longer counted; kept for the layout)
    // Control characters text does not use, NUL included, and NULs: UTF-16
    // readings only. The byte readings keep the other languages' readings here.
    std::int64_t controls = 0;
    std::int64_t nuls = 0;
    bool dropped = false;  // too far behind to be followed any more
    void Fail(std::int64_t at);
    // A well-formed character; `half` is its code when half-width katakana, else 0.
    void Char(unsigned cost_of, bool is_kana, std::uint32_t half);
    std::int64_t Errors() const { return errors + (owed > 0 ? 1 : 0); }
  };
  enum { kUtf8, kSjis, kEuc, kLe, kBe, kReadings };
  struct tag_Ranked {
    int reading;
    std::int64_t cost;
  };

  void ReadUtf8(unsigned char c);
  void ReadSjis(unsigned char c);
  void ReadEuc(unsigned char c);
  void ReadUnit(tag_Reading& r, unsigned unit);
  // Every live reading, byte by byte (ASCII runs counted only).
  void WriteFull(const unsigned char* p, std::size_t size);
  // The one reading left: well-formedness and counts only.
  void WriteLone(const unsigned char* p, std::size_t size);
  void FeedLone(unsigned char c, std::uint64_t at);
  // Whole characters of the lone byte reading from p[i]; returns where a
  // character cut by `size` starts (or `size`).
  std::size_t ValidateLone(const unsigned char* p, std::size_t i, std::size_t size,
                           std::uint64_t base);
  // Line ends, controls and NULs of bytes all byte readings see as ASCII.
  void CountLineEnds(const unsigned char* p, std::size_t size);
  // Stops following readings far behind the best.
  void Prune();
  // The readings by cost, cheapest first; returns how many (all five).
  int Rank(tag_Ranked* out) const;
  // The decision: a reading index, or one of the kinds below.
  enum { kByMarkUtf8 = kReadings, kByMarkLe, kByMarkBe, kIso2022, kAscii, kBinary, kUnknown };
  int Decide() const;
  // The reading holds NUL characters or too many controls.
  bool IsBinaryReading(int reading) const;
  double Share(const tag_Ranked* ranked, int n, int i) const;

  std::uint64_t size_ = 0;
  std::uint64_t high_ = 0;           // bytes above 0x7F
  std::uint64_t high_not_kana_ = 0;  // ... other than half-width katakana
  std::int64_t first_high_not_kana_ = -1;
  std::uint64_t escapes_ = 0;       // ISO-2022-JP escape sequences
  std::int64_t ascii_cost_ = 0;     // what the bytes below 0x80 cost as bytes
  bool price_ascii_ = true;         // ... while UTF-16 readings are followed
  std::int64_t byte_controls_ = 0;  // control bytes text does not use, NUL included
  std::int64_t byte_nuls_ = 0;
  std::int64_t high_controls_[2] = {0, 0};  // control bytes but NUL, at even and odd offsets
  unsigned char head_[3] = {0, 0, 0};
  unsigned esc_state_ = 0;  // bytes of an escape sequence seen so far
  unsigned char esc_first_ = 0;
  unsigned odd_byte_ = 0;  // the first byte of a UTF-16 unit, when pending
  tag_Reading readings_[kReadings];
  int lone_ = -1;  // the only reading still followed, once there is one
  tag_LineEnds bytes_, le_, be_;
};

}  // namespace nokra
