// Sample texts and the glibc iconv peer shared by the benchmarks.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nokra::bench {

// Japanese prose (kanji, kana, ASCII, full-width and half-width forms) in UTF-8,
// repeated to at least `bytes` bytes, cut on a character boundary.
std::string JapaneseUtf8(std::size_t bytes);
// The same text in Shift_JIS (CP932), converted with glibc iconv.
std::string JapaneseSjis(std::size_t bytes);
// XML markup with Japanese element text and attribute values in UTF-8 (mostly
// ASCII), repeated to at least `bytes` bytes, cut on a record boundary.
std::string JapaneseMarkupUtf8(std::size_t bytes);

// A glibc iconv descriptor opened once and reused: iconv at its best. Throws
// std::runtime_error when iconv does not know the pair.
class IconvPeer {
 public:
  IconvPeer(const char* to, const char* from);
  ~IconvPeer();
  IconvPeer(const IconvPeer&) = delete;
  IconvPeer& operator=(const IconvPeer&) = delete;

  // Converts all `in_bytes` bytes at `in` into `out`, which has room for
  // `out_bytes`, starting from the initial shift state. Returns the bytes
  // written. Throws std::runtime_error when iconv rejects the input or `out` is
  // too small. Inline and allocation-free, so timed loops pay for iconv alone.
  std::size_t Convert(const void* in, std::size_t in_bytes, void* out, std::size_t out_bytes) {
    return Run(in, in_bytes, out, out_bytes, false);
  }
  // Convert, then the shift state flushed into `out` too: how a text in a
  // stateful encoding (ISO-2022-JP) ends, back in ASCII.
  std::size_t ConvertAndFlush(const void* in, std::size_t in_bytes, void* out,
                              std::size_t out_bytes) {
    return Run(in, in_bytes, out, out_bytes, true);
  }
  // ConvertAndFlush into a new string, for preparing inputs outside the timed loops.
  std::string Convert(std::string_view in);

 private:
  std::size_t Run(const void* in, std::size_t in_bytes, void* out, std::size_t out_bytes,
                  bool flush) {
    constexpr auto kFailed = static_cast<std::size_t>(-1);
    char* src = static_cast<char*>(const_cast<void*>(in));
    char* dst = static_cast<char*>(out);
    std::size_t dst_left = out_bytes;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    bool ok = iconv(cd_, &src, &in_bytes, &dst, &dst_left) != kFailed;
    if (ok && flush) ok = iconv(cd_, nullptr, nullptr, &dst, &dst_left) != kFailed;
    if (!ok) throw std::runtime_error("iconv");
    return out_bytes - dst_left;
  }

  iconv_t cd_;
};

}  // namespace nokra::bench
