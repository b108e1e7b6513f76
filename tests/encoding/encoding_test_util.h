// Helpers for the encoding tests: byte strings with embedded NULs and glibc
// iconv as the independent converter.
#pragma once

#include <iconv.h>

#include <nokra/strings/c_string.h>

#include <optional>
#include <string>
#include <string_view>

namespace nokra::test {

// A C_String holding exactly these bytes, NULs included.
inline C_String ByteString(std::string_view bytes) {
  C_String text;
  if (!bytes.empty()) {
    text.SetBytes(bytes.data(), 0, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
  }
  return text;
}

// A conversion by glibc iconv; nothing when iconv rejects any of the input.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<std::string> operator()(std::string_view in) const {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    // Flush the shift state (ISO-2022-JP returns to ASCII).
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace nokra::test
