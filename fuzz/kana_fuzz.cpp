// Fuzz target for mb_convert_kana and mb_convert_case: any bytes, any option
// letters, every character-set name the round trip knows (and some it refuses).
// Input: one byte choosing the character set and case mode, one byte giving the
// length of the options that follow, then the text.
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using nokra::C_String;
using nokra::C_WString;
using nokra::common::System;

namespace {

const char* const kCharsets[] = {nullptr, "Shift_JIS", "CP932",    "EUC",         "JIS",
                                 "UTF-8", "UTF-16",    "UTF-16LE", "ISO-2022-JP", "bogus"};
constexpr std::size_t kCharsetCount = sizeof kCharsets / sizeof kCharsets[0];

C_String Text(const std::uint8_t* data, std::size_t size) {
  C_String s;
  if (size > 0) s.SetBytes(data, 0, static_cast<int>(size), static_cast<int>(size));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t selector = data[0];
  const char* charset = kCharsets[selector % kCharsetCount];
  const int mode = static_cast<int>(selector / kCharsetCount % 3);
  std::size_t option_length = data[1] % 16;
  data += 2;
  size -= 2;
  if (option_length > size) option_length = size;
  // Options are NUL-terminated text: a NUL ends them early.
  const std::string options(reinterpret_cast<const char*>(data), option_length);
  const bool null_options = option_length == 1 && data[0] == '!';
  const C_String text = Text(data + option_length, size - option_length);

  const C_String kana =
      System::mb_convert_kana(text, null_options ? nullptr : options.c_str(), charset);
  const C_String cased = System::mb_convert_case(text, mode, charset);

  // Without a step letter the text comes back as it was in the encodings the
  // workers use directly.
  const bool direct =
      charset == nullptr || selector % kCharsetCount <= 2 || selector % kCharsetCount == 5;
  if (direct && options.find_first_of("rRnNaAsSkhcCKH") == std::string::npos && !null_options &&
      !(kana == text)) {
    std::abort();
  }
  // Letter case never changes a length.
  if (direct && cased.Length() != text.Length()) std::abort();

  // The UTF-16 forms on the same bytes taken as UTF-16 units.
  const C_WString wide = text.ToByteWString();
  (void)System::mb_htoz_kanakana_w(wide, 1);
  (void)System::mb_ztoh_kanakana_w(wide);
  (void)System::mb_ztoh_alnumsymbol_w(wide);
  (void)System::mb_htoz_alnumsymbol_a(text);
  (void)System::mb_htoz_kanahira_a(text, 1);
  return 0;
}
