// Windows-safe file names: the characters Windows forbids in file names, and
// the tab, replaced by full-width lookalikes in byte text of any supported
// character set and in UTF-16 text.
#include <nokra/encoding/system.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "encoding/buffer_internal.h"
#include "encoding/jis_internal.h"
#include "encoding/working_encoding_internal.h"
#include "strings/string_access_internal.h"

namespace nokra::common {
namespace {

struct tag_WinnameRow {
  char character;
  const char* sjis;  // the replacement in Shift_JIS, two bytes
  const char* utf8;  // the same in UTF-8, three bytes
  char16_t wide;     // the same as a UTF-16 unit
};

// clang-format off
constexpr tag_WinnameRow kWinnameRows[] = {
  // character  Shift_JIS    UTF-8             UTF-16
  {'"',         "\x81\x67",  "\xE2\x80\x9C",   u'\u201C'},  // 0 "   left double quotation mark
  {'\\',        "\x81\x8F",  "\xEF\xBF\xA5",   u'\uFFE5'},  // 1 \   full-width yen sign
  {'/',         "\x81\x5E",  "\xEF\xBC\x8F",   u'\uFF0F'},  // 2 /   full-width solidus
  {'*',         "\x81\x96",  "\xEF\xBC\x8A",   u'\uFF0A'},  // 3 *   full-width asterisk
  {'<',         "\x81\x83",  "\xEF\xBC\x9C",   u'\uFF1C'},  // 4 <   full-width less-than sign
  {'>',         "\x81\x84",  "\xEF\xBC\x9E",   u'\uFF1E'},  // 5 >   full-width greater-than sign
  {':',         "\x81\x46",  "\xEF\xBC\x9A",   u'\uFF1A'},  // 6 :   full-width colon
  {'?',         "\x81\x48",  "\xEF\xBC\x9F",   u'\uFF1F'},  // 7 ?   full-width question mark
  {'|',         "\x81\x62",  "\xEF\xBD\x9C",   u'\uFF5C'},  // 8 |   full-width vertical line
  {'\t',        "\x81\x40",  "\xE3\x80\x80",   u'\u3000'},  // 9 tab ideographic space
};
// clang-format on
static_assert(std::size(kWinnameRows) == 10);

// What the walk does with a byte: copy it, replace it by the replacement of
// row (action - 1), or measure the character it begins (kLead).
constexpr std::uint8_t kCopy = 0;
constexpr std::uint8_t kLead = 0xFF;

struct Actions {
  std::array<std::uint8_t, 256> sjis{};
  std::array<std::uint8_t, 256> utf8{};
};

constexpr Actions kActions = [] {
  Actions a;
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (detail::is_sjis_lead(byte)) a.sjis[c] = kLead;
    if (c >= 0xC0) a.utf8[c] = kLead;  // 0x80-0xBF measure 1: copied alone
  }
  for (std::size_t i = 0; i < std::size(kWinnameRows); ++i) {
    const auto c = static_cast<unsigned char>(kWinnameRows[i].character);
    a.sjis[c] = a.utf8[c] = static_cast<std::uint8_t>(i + 1);
  }
  return a;
}();

constexpr bool is_utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The worker on Shift_JIS (utf8 false) or UTF-8 text, up to its first NUL.
// Runs of bytes that stay are copied in one piece.
C_String winname_worker(const C_String& work, bool utf8) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(work.GetString());
  const auto* const end = begin + detail::text_length(work);
  const std::array<std::uint8_t, 256>& actions = utf8 ? kActions.utf8 : kActions.sjis;
  const std::size_t replacement_length = utf8 ? 3 : 2;

  // Each byte gives at most three.
  const auto n = static_cast<std::size_t>(end - begin);
  detail::Scratch<char> scratch(3 * n);
  char* o = scratch.data();
  const auto put = [&o](const void* from, std::size_t count) {
    o = static_cast<char*>(std::memcpy(o, from, count)) + count;
  };

  const unsigned char* run = begin;
  const unsigned char* p = begin;
  while (p < end) {
    const std::uint8_t action = actions[*p];
    if (action == kCopy) {
      ++p;
      continue;
    }
    if (action == kLead) {
      // Whole only when every byte after the first can continue the character.
      if (!utf8) {
        if (end - p >= 2 && detail::is_sjis_trail(p[1])) {
          p += 2;
          continue;
        }
        put(run, static_cast<std::size_t>(p - run));
        *o++ = '_';
        run = ++p;
        continue;
      }
      const auto length = static_cast<std::size_t>(System::utf8_char_bytes_count(*p));
      std::size_t i = 1;
      while (i < length && p + i < end && is_utf8_continuation(p[i])) ++i;
      p += i == length ? length : 1;
      continue;
    }
    const tag_WinnameRow& row = kWinnameRows[action - 1];
    put(run, static_cast<std::size_t>(p - run));
    put(utf8 ? row.utf8 : row.sjis, replacement_length);
    run = ++p;
  }
  put(run, static_cast<std::size_t>(p - run));
  return detail::result_string(scratch.data(), static_cast<std::size_t>(o - scratch.data()));
}

}  // namespace

C_String System::to_create_winname(const C_String& text, const char* charset) {
  return detail::with_working_encoding(text, charset,
                                       [](const C_String& work, CharCode::CHAR_TYPE type) {
                                         return winname_worker(work, type == CharCode::UTF8);
                                       });
}

C_String System::_to_create_winname_a(const C_String& text) {
  return to_create_winname(text, nullptr);
}

C_WString System::_to_create_winname_w(const C_WString& text) {
  const char16_t* const units = text.GetString();
  const int n = detail::text_end(units, text.Length());
  detail::ResultBuilder<char16_t> out(n);
  int run = 0;
  for (int i = 0; i < n; ++i) {
    const char16_t unit = units[i];
    const std::uint8_t action = unit < 0x80 ? kActions.utf8[unit] : kCopy;
    if (action == kCopy) continue;
    out.append(units + run, i - run);
    out.push(kWinnameRows[action - 1].wide);
    run = i + 1;
  }
  out.append(units + run, n - run);
  return out.take();
}

C_WString System::_to_create_winname(const C_WString& text) { return _to_create_winname_w(text); }

}  // namespace nokra::common
