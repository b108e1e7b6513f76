// Fuzz target: the mail header decoder, the parameter parser and the message
// decoder on any bytes.
//
// Input: the first byte is a split point for the message decoder (its value
// times the input length / 256); the rest is the field or message.
// Properties: a field without "=?", escape, CR or LF decodes to itself; the
// message decoder gives the same output in two chunks as in one.
#include <nokra/encoding/c_mime.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace {

using nokra::C_MimeDecoder;
using nokra::C_MimeHeader;
using nokra::CharCode;
using nokra::fuzz::Check;

std::string Message(std::string_view text, std::size_t split) {
  std::string out;
  C_MimeDecoder mail(CharCode::UTF8, [&out](const char* p, std::size_t n) {
    out.append(p, n);
    return true;
  });
  mail.Write(text.data(), split);
  mail.Write(text.data() + split, text.size() - split);
  mail.Finish();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = text.size() * data[0] / 256;

  const std::string decoded = C_MimeHeader::Decode(text);
  if (text.find("=?") == std::string_view::npos &&
      text.find_first_of(std::string_view("\x1B\r\n", 3)) == std::string_view::npos) {
    Check(decoded == text);
  }
  const C_MimeHeader::tag_Value value = C_MimeHeader::ParseValue(text);
  Check(value.parameters.size() <= 256);
  Check(Message(text, split) == Message(text, 0));
  return 0;
}
