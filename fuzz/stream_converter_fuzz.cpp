// Fuzz target: C_StreamConverter gives the same bytes, counts and positions
// whatever the chunks, and for Shift_JIS to UTF-8 the bytes of System::sjis_to_utf8.
//
// Input: byte 0 picks the input (low 3 bits) and output (bits 3-5) encodings,
// byte 1 the line-end mode (low 2 bits) and the byte-order-mark options (bits
// 2-3); bytes 2-4 are three split points (each taken modulo the text's length
// plus one); the rest is the text.
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz_support.h"

namespace {

using nokra::C_StreamConverter;
using nokra::CharCode;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

constexpr CharCode::CHAR_TYPE kTypes[] = {
    CharCode::SJIS,    CharCode::EUC,     CharCode::JIS,   CharCode::UTF8,
    CharCode::UTF16LE, CharCode::UTF16BE, CharCode::UTF16, CharCode::ISO2022JP,
};
static_assert(std::size(kTypes) == 8);

struct Out {
  std::string bytes;
  std::int64_t substitutions = 0;
  std::int64_t invalid = 0;
  C_StreamConverter::tag_Position first_substitution;
  C_StreamConverter::tag_Position first_invalid;
};

bool same(const C_StreamConverter::tag_Position& a, const C_StreamConverter::tag_Position& b) {
  return a.offset == b.offset && a.line == b.line;
}

// Converts text[0, n) cut at the given (sorted) points.
Out Run(CharCode::CHAR_TYPE from, CharCode::CHAR_TYPE to, const C_StreamConverter::tag_Options& o,
        const std::uint8_t* text, std::size_t n, const std::size_t* cuts, std::size_t count) {
  Out out;
  C_StreamConverter conv(
      from, to,
      [&out](const char* p, std::size_t size) {
        out.bytes.append(p, size);
        return true;
      },
      o);
  std::size_t at = 0;
  for (std::size_t i = 0; i <= count; ++i) {
    const std::size_t end = i < count ? cuts[i] : n;
    Check(conv.Write(text + at, end - at) == 1);
    at = end;
  }
  Check(conv.Finish() == 1);
  out.substitutions = conv.GetSubstitutionCount();
  out.invalid = conv.GetInvalidCount();
  out.first_substitution = conv.GetFirstSubstitution();
  out.first_invalid = conv.GetFirstInvalid();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5 || size > (1u << 20)) return 0;
  const CharCode::CHAR_TYPE from = kTypes[data[0] & 7];
  const CharCode::CHAR_TYPE to = kTypes[(data[0] >> 3) & 7];
  C_StreamConverter::tag_Options options;
  options.line_end = static_cast<C_StreamConverter::LINE_END>(data[1] & 3);
  options.skip_bom = (data[1] & 4) != 0;
  options.write_bom = (data[1] & 8) != 0;
  const std::uint8_t* text = data + 5;
  const std::size_t n = size - 5;
  std::size_t cuts[3];
  for (int i = 0; i < 3; ++i) cuts[i] = data[2 + i] % (n + 1);
  std::sort(std::begin(cuts), std::end(cuts));

  const Out whole = Run(from, to, options, text, n, nullptr, 0);
  const Out cut = Run(from, to, options, text, n, cuts, 3);
  Check(whole.bytes == cut.bytes);
  Check(whole.substitutions == cut.substitutions);
  Check(whole.invalid == cut.invalid);
  Check(same(whole.first_substitution, cut.first_substitution));
  Check(same(whole.first_invalid, cut.first_invalid));

  if (from == CharCode::SJIS && to == CharCode::UTF8 && (data[1] & 0xF) == 0 &&
      std::memchr(text, 0, n) == nullptr) {
    const nokra::C_String oneshot = nokra::common::System::sjis_to_utf8(AsString(text, n));
    Check(whole.bytes ==
          std::string(oneshot.GetString(), static_cast<std::size_t>(oneshot.Length())));
  }
  return 0;
}
