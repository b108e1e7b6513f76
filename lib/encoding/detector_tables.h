// What characters cost the encoding detector: -2 log2 of their share of
// Japanese text, in half-bits. The tables are generated; see detector_tables.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nokra::detail {

// A character outside the dense blocks below and its cost.
struct tag_DetectCost {
  std::uint16_t code;
  std::uint8_t cost;
};

// ASCII characters, controls included.
extern const std::uint8_t kDetectAsciiCost[128];
// Shift_JIS double-byte codes: lead 0x81-0x9F, 0xE0-0xFC (60) by trail
// 0x40-0x7E, 0x80-0xFC (188). 255 for codes CP932 leaves undefined and the
// user-defined area.
extern const std::uint8_t kDetectSjisCost[60 * 188];
// U+3000-U+30FF (punctuation, hiragana, katakana), U+4E00-U+9FFF (kanji),
// U+FF00-U+FFEF (full-width forms, half-width katakana).
extern const std::uint8_t kDetectKanaCost[256];
extern const std::uint8_t kDetectCjkCost[0xA000 - 0x4E00];
extern const std::uint8_t kDetectFormsCost[0xFFF0 - 0xFF00];
// Every other character CP932 holds or the counted text uses, by code.
extern const tag_DetectCost kDetectOtherCost[];
extern const std::size_t kDetectOtherCount;

// The readings Japanese ones are weighed against, priced by the share of each
// character in the language's own text (255: undefined; detector_foreign_tables.cpp).
// Bytes 0x80-0xFF as Windows-1252 in German, French and Spanish text.
extern const std::uint8_t kDetectLatinCost[128];
// Rows by cells of GB2312 (EUC-CN) in Chinese text, and of EUC-KR in Korean
// text: bytes 0xA1-0xFE twice.
extern const std::uint8_t kDetectGbCost[94 * 94];
extern const std::uint8_t kDetectKrCost[94 * 94];

}  // namespace nokra::detail
