// Sample texts shared by the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace nokra::bench {

// Japanese prose (kanji, kana, ASCII, full-width and half-width forms) in UTF-8,
// repeated to at least `bytes` bytes, cut on a character boundary.
std::string JapaneseUtf8(std::size_t bytes);
// The same text in Shift_JIS (CP932), converted with glibc iconv.
std::string JapaneseSjis(std::size_t bytes);

}  // namespace nokra::bench
