// glibc iconv as the independent converter that tests take expected values from.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nokra::test {

// One iconv descriptor, opened once and used for whole inputs.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // False when iconv does not know the pair of encodings.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // All of `in`, converted from the initial shift state, with the shift state
  // flushed at the end (ISO-2022-JP returns to ASCII). Nothing when iconv rejects
  // or leaves any of the input; then *error holds iconv's errno (EILSEQ, or
  // EINVAL for a sequence cut by the end), else 0.
  std::optional<std::string> operator()(std::string_view in, int* error = nullptr) const {
    if (error != nullptr) *error = 0;
    if (!ok()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    errno = 0;
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == kFailed || src_left != 0) {
      if (error != nullptr) *error = errno;
      return std::nullopt;
    }
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == kFailed) {
      if (error != nullptr) *error = errno;
      return std::nullopt;
    }
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  static constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
  iconv_t cd_;
};

}  // namespace nokra::test
