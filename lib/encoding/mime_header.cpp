// Mail header fields: encoded words (decoding and encoding), unfolding, and
// structured values with RFC 2231 parameters.
#include <nokra/encoding/c_mime.h>
#include <nokra/encoding/system.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/mime_internal.h"

namespace nokra {
namespace detail {
namespace {

C_String bytes_of(std::string_view bytes) {
  C_String text;
  if (!bytes.empty()) {
    const int n = static_cast<int>(bytes.size());
    text.SetBytes(bytes.data(), 0, n, n);
  }
  return text;
}

void append(const C_String& text, std::string* out) {
  out->append(text.GetString(), static_cast<std::size_t>(text.Length()));
}

}  // namespace

// Only ASCII 'A' to 'Z' change; bytes at or above 0x80 are left as they are, so multibyte text
// passes through untouched.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Matches case-insensitively against fixed alias lists, and anything else is kUnknown. parse_word
// rejects a word with an unknown charset, while mail_to_utf8 passes kUnknown bytes through
// unchanged.
MailCharset mail_charset(std::string_view name) {
  // RFC 2231 lets an encoded word name its language: "UTF-8*ja".
  name = name.substr(0, name.find('*'));
  // Without a '*', find gives npos and substr keeps the whole name.
  const std::string n = ascii_lower(name);
  if (n == "utf-8" || n == "utf8" || n == "us-ascii" || n == "ascii") return MailCharset::kUtf8;
  if (n == "iso-2022-jp" || n == "iso-2022-jp-1" || n == "iso-2022-jp-2" || n == "iso-2022-jp-3" ||
      n == "csiso2022jp" || n == "jis") {
    return MailCharset::kJis;
  }
  if (n == "shift_jis" || n == "shift-jis" || n == "sjis" || n == "x-sjis" || n == "cp932" ||
      n == "windows-31j" || n == "ms_kanji" || n == "csshiftjis") {
    return MailCharset::kSjis;
  }
  if (n == "euc-jp" || n == "x-euc-jp" || n == "eucjp" || n == "cseucpkdfmtjapanese") {
    return MailCharset::kEuc;
  }
  if (n == "iso-8859-1" || n == "iso8859-1" || n == "iso_8859-1" || n == "latin1" || n == "l1" ||
      n == "cp819") {
    return MailCharset::kLatin1;
  }
  return MailCharset::kUnknown;
}

// Picks 1 to 4 bytes by the size of the code point. For example, U+00E9 is below 0x800, so it
// gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The Japanese charsets all end in one sjis_to_utf8 call: ISO-2022-JP and EUC-JP are turned into
// Shift_JIS first. Latin-1 maps each byte to the code point of the same value. UTF-8 and unknown
// bytes are appended unchanged.
void mail_to_utf8(MailCharset charset, std::string_view bytes, std::string* out) {
  using common::System;
  switch (charset) {
    case MailCharset::kJis:
      append(System::sjis_to_utf8(System::jis_to_sjis(bytes_of(bytes))), out);
      return;
    case MailCharset::kSjis:
      append(System::sjis_to_utf8(bytes_of(bytes)), out);
      return;
    case MailCharset::kEuc:
      append(System::sjis_to_utf8(System::euc_to_sjis(bytes_of(bytes))), out);
      return;
    case MailCharset::kLatin1:
      for (const char c : bytes) append_utf8(static_cast<unsigned char>(c), out);
      return;
    case MailCharset::kUtf8:
    case MailCharset::kUnknown:
      out->append(bytes);
      return;
  }
}

}  // namespace detail

namespace {

using detail::base64_value;
using detail::hex_value;
using detail::MailCharset;

// kMaxParameters bounds how many named parameters ParseValue accepts. kMaxSections bounds a
// section index. kFoldColumns is the line width Encode folds at.
constexpr std::size_t kMaxParameters = 256;
constexpr int kMaxSections = 1000;
constexpr std::size_t kFoldColumns = 76;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// RFC 2047 token characters: printable ASCII but the especials.
bool is_word_token(char c) {
  // Space, control bytes, DEL and every byte at or above 0x80 are rejected, whether char is signed
  // or not.
  if (c <= ' ' || c >= 0x7F) return false;
  return std::string_view("()<>@,;:\"/[]?.=").find(c) == std::string_view::npos;
}

// Base64 of an encoded word; padding may be left out. False when malformed.
bool decode_b(std::string_view text, std::string* out) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Once trailing '=' are stripped, a length of 4k+1 leaves one lone 6-bit symbol that cannot make
  // a byte. Lengths of 4k+2 and 4k+3 give one or two final bytes.
  if (text.size() % 4 == 1) return false;
  std::uint32_t group = 0;
  int count = 0;
  for (const char c : text) {
    const int v = base64_value(c);
    if (v < 0) return false;
    group = (group << 6) | static_cast<std::uint32_t>(v);
    // Four symbols fill 24 bits, written as three bytes with the high byte first.
    if (++count == 4) {
      *out += static_cast<char>(group >> 16);
      *out += static_cast<char>(group >> 8);
      *out += static_cast<char>(group);
      group = 0;
      count = 0;
    }
  }
  // Two leftover symbols hold 12 bits, whose top 8 form the byte. For example, "QQ" gives group
  // 0x410 and emits 0x41. Three leftover symbols hold 18 bits and give two bytes.
  if (count == 2) *out += static_cast<char>(group >> 4);
  if (count == 3) {
    *out += static_cast<char>(group >> 10);
    *out += static_cast<char>(group >> 2);
  }
  return true;
}

// The Q encoding: '_' is a space, "=XX" a byte. False when malformed.
bool decode_q(std::string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      *out += ' ';
    } else if (c == '=') {
      // "=XX" needs two characters after the '='. A '=' among the last two characters makes the
      // whole word unreadable.
      if (i + 2 >= text.size()) return false;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      *out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      *out += c;
    }
  }
  return true;
}

// Control bytes that would break the header's lines become spaces.
void defuse_line_breaks(std::string* bytes) {
  // Runs on decoded bytes, so text from an encoded word or a parameter never carries CR, LF or NUL
  // into the result.
  for (char& c : *bytes) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
}

// Filled by parse_word. end is the index just past the closing "?=", where Decode resumes
// scanning.
struct Word {
  MailCharset charset = MailCharset::kUnknown;
  std::string bytes;  // decoded, in `charset`
  std::size_t end = 0;
};

// The encoded word at text[at] ("=?" there), or false when there is none
// that can be read. Scans no further than the first '?' or blank after the
// encoding letter, so failed attempts never rescan the text.
bool parse_word(std::string_view text, std::size_t at, Word* word) {
  const std::size_t n = text.size();
  std::size_t p = at + 2;
  const std::size_t charset_start = p;
  while (p < n && (is_word_token(text[p]) || text[p] == '*')) ++p;
  // After at least one charset character there must be "?X?": one encoding letter between two '?'.
  if (p == charset_start || p + 2 >= n || text[p] != '?' || text[p + 2] != '?') return false;
  const std::string_view charset = text.substr(charset_start, p - charset_start);
  const char encoding = text[p + 1];
  p += 3;
  const std::size_t payload_start = p;
  while (p < n && text[p] != '?' && text[p] > ' ' && text[p] < 0x7F) ++p;
  if (p + 1 >= n || text[p] != '?' || text[p + 1] != '=') return false;
  word->charset = detail::mail_charset(charset);
  if (word->charset == MailCharset::kUnknown) return false;
  const std::string_view payload = text.substr(payload_start, p - payload_start);
  // Decode reuses one Word across calls, so bytes left from an earlier word are cleared first.
  word->bytes.clear();
  bool ok = false;
  if (encoding == 'B' || encoding == 'b') {
    ok = decode_b(payload, &word->bytes);
  } else if (encoding == 'Q' || encoding == 'q') {
    ok = decode_q(payload, &word->bytes);
  }
  // Any encoding letter other than B or Q leaves ok false.
  if (!ok) return false;
  defuse_line_breaks(&word->bytes);
  word->end = p + 2;
  return true;
}

// Removes each line end that a blank follows; drops a last line end.
std::string unfold(std::string_view field) {
  // For example, "a\r\n b" becomes "a b": the line end goes and the blank stays. A bare CR or LF
  // counts the same as CRLF. A line end followed by a non-blank is kept.
  std::string text;
  text.reserve(field.size());
  const std::size_t n = field.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = field[i];
    if (c == '\r' || c == '\n') {
      std::size_t j = i;
      if (c == '\r' && j + 1 < n && field[j + 1] == '\n') ++j;
      // A line end that closes the field ends the loop, so it is dropped.
      if (j + 1 == n) break;
      if (is_blank(field[j + 1])) {
        i = j;
        continue;
      }
    }
    text += c;
  }
  return text;
}

// Percent escapes of an RFC 2231 value; a '%' without two digits stays.
void percent_decode(std::string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' in the last two positions, or one followed by non-hex characters such as "%G1", is
    // copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    *out += text[i];
  }
}

// A reader of structured values: skips blanks and comments.
class Cursor {
 public:
  // pos_ only moves forward, and every member reads from it; there is no rewind.
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Next() { ++pos_; }
  // Comments count as blanks here, so one between tokens disappears.
  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '(') {
        SkipComment();
      } else {
        break;
      }
    }
  }
  // Up to the next `stop` character outside quotes and comments, comments
  // dropped, blanks at both ends trimmed; quoted strings lose their quotes.
  std::string Until(std::string_view stop) {
    std::string out;
    SkipBlanks();
    // A stop character inside quotes or a comment does not end the value, because those branches
    // consume the quoted string or comment whole.
    while (!AtEnd() && stop.find(text_[pos_]) == std::string_view::npos) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        std::string quoted;
        while (!AtEnd() && text_[pos_] != '"') {
          // A backslash inside quotes is dropped and the next character kept. An unclosed quote
          // runs to the end of the text.
          if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
          quoted += text_[pos_++];
        }
        if (!AtEnd()) ++pos_;
        out += quoted;
      } else if (c == '(') {
        SkipComment();
      } else {
        out += c;
        ++pos_;
      }
    }
    // The trim also cuts blanks that came from inside quotes at the end. For example, the quoted
    // value "a " yields a.
    while (!out.empty() &&
           (out.back() == ' ' || out.back() == '\t' || out.back() == '\r' || out.back() == '\n')) {
      out.pop_back();
    }
    return out;
  }

 private:
  // Comments nest; a backslash quotes the next character.
  void SkipComment() {
    // Entered with pos_ on '(', which raises depth to 1, and returns after the matching ')'. An
    // unclosed comment consumes the rest of the text.
    int depth = 0;
    while (!AtEnd()) {
      const char c = text_[pos_++];
      if (c == '\\') {
        if (!AtEnd()) ++pos_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return;
      }
    }
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The sections of one parameter name, as they came.
struct Sections {
  // Only the first plain value and the first extended value are kept. Every numbered section is
  // collected as its index plus whether it ended in '*'.
  bool has_plain = false;
  std::string plain;  // name=value
  bool has_extended = false;
  std::string extended;                                             // name*=charset'lang'value
  std::vector<std::pair<int, std::pair<bool, std::string>>> parts;  // name*N[*]=
};

// An extended name*= value wins over numbered sections, which win over a plain value. It takes a
// non-const reference because it sorts parts in place.
std::string join_sections(Sections& s) {
  if (s.has_extended) {
    std::string_view text = s.extended;
    const std::size_t q1 = text.find('\'');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
    // Without the charset'lang' quotes, the extended value is read as header text, so encoded
    // words in it still decode.
    if (q2 == std::string_view::npos) return C_MimeHeader::Decode(text);
    std::string bytes;
    percent_decode(text.substr(q2 + 1), &bytes);
    defuse_line_breaks(&bytes);
    std::string out;
    detail::mail_to_utf8(detail::mail_charset(text.substr(0, q1)), bytes, &out);
    return out;
  }
  if (!s.parts.empty()) {
    // stable_sort keeps repeats of one index in arrival order. The loop then stops at a repeat or
    // a gap, since index no longer equals next. For example, indexes 0, 2 join only section 0.
    std::stable_sort(s.parts.begin(), s.parts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string bytes;
    MailCharset charset = MailCharset::kUnknown;
    int next = 0;
    for (const auto& [index, part] : s.parts) {
      if (index != next) break;
      ++next;
      std::string_view text = part.second;
      // A section without a trailing '*' is taken literally, with no percent decoding.
      if (!part.first) {
        bytes += text;
        continue;
      }
      // Only section 0 may carry the charset'lang' prefix; later sections are percent-decoded in
      // the same charset.
      if (index == 0) {
        const std::size_t q1 = text.find('\'');
        const std::size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
        if (q2 != std::string_view::npos) {
          charset = detail::mail_charset(text.substr(0, q1));
          text = text.substr(q2 + 1);
        }
      }
      percent_decode(text, &bytes);
    }
    defuse_line_breaks(&bytes);
    // Without a known charset, the joined bytes are read as header text. That decodes any encoded
    // words and takes plain text as UTF-8, or as ISO-2022-JP if an ESC byte appears.
    if (charset == MailCharset::kUnknown) return C_MimeHeader::Decode(bytes);
    std::string out;
    detail::mail_to_utf8(charset, bytes, &out);
    return out;
  }
  return C_MimeHeader::Decode(s.plain);
}

// ---- encoding

// The next code point of UTF-8 text at *i; U+FFFD for each byte that does
// not start a well-formed sequence.
char32_t next_code_point(std::string_view text, std::size_t* i) {
  const auto b0 = static_cast<unsigned char>(text[*i]);
  ++*i;
  if (b0 < 0x80) return b0;
  int need;
  char32_t c;
  char32_t min;
  // 0x80 to 0xC1 and 0xF5 to 0xFF never start a sequence here, so each gives U+FFFD after
  // consuming one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  // j walks the continuation bytes while *i stays just after the lead. On failure only the lead is
  // consumed, so "\xE3\x41" gives U+FFFD and then 'A'.
  std::size_t j = *i;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= text.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(text[j]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms such as 0xE0 0x80 0x80. Surrogates and values above 0x10FFFF also
  // give U+FFFD.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  *i = j;
  return c;
}

// One character as it goes into a word: its bytes, and for ISO-2022-JP
// whether they are a two-byte JIS X 0208 code.
struct Unit {
  std::string bytes;
  bool kanji = false;
};

// The JIS X 0208 codes of the half-width punctuation that kana conversion
// keeps: ｡ ｢ ｣ ､ ･ become 。「」、・.
constexpr unsigned kHalfPunctuation[] = {0x2123, 0x2156, 0x2157, 0x2122, 0x2126};

// ASCII stays one non-kanji byte. Other characters go through Shift_JIS: a two-byte result becomes
// its JIS code, and a single byte from 0xA1 to 0xA5 maps through kHalfPunctuation. Anything else
// becomes "?" and adds one to *substituted when it is given.
std::vector<Unit> jis_units(std::string_view utf8, std::int64_t* substituted) {
  using common::System;
  // Half-width katakana have no ISO-2022-JP form: full width first, sound
  // marks joined.
  const C_String wide = System::mb_convert_kana(detail::bytes_of(utf8), "KV", "UTF-8");
  const std::string_view text(wide.GetString(), static_cast<std::size_t>(wide.Length()));
  std::vector<Unit> units;
  std::string one;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(text, &i);
    Unit unit;
    if (c < 0x80) {
      unit.bytes = static_cast<char>(c);
      units.push_back(std::move(unit));
      continue;
    }
    one.clear();
    // A malformed sequence is converted as U+FFFD, not as its raw bytes.
    if (c == 0xFFFD) {
      detail::append_utf8(c, &one);
    } else {
      one.assign(text.substr(start, i - start));
    }
    // A nonzero used_default leaves code at 0. The range check below then turns the character into
    // "?".
    int used_default = 0;
    const C_String sjis = System::utf8_to_sjis(detail::bytes_of(one), &used_default);
    unsigned code = 0;
    if (used_default == 0 && sjis.Length() == 2) {
      code = static_cast<unsigned>(
          System::sjis_to_jis_char(static_cast<unsigned char>(sjis.GetString()[0]),
                                   static_cast<unsigned char>(sjis.GetString()[1])));
    } else if (used_default == 0 && sjis.Length() == 1) {
      const auto b = static_cast<unsigned char>(sjis.GetString()[0]);
      // 0xA1 picks kHalfPunctuation[0], up to 0xA5 picking the fifth entry.
      if (b >= 0xA1 && b <= 0xA5) code = kHalfPunctuation[b - 0xA1];
    }
    const unsigned j1 = code >> 8;
    const unsigned j2 = code & 0xFF;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {
      // No JIS X 0208 form (the IBM extensions of CP932 included).
      if (substituted != nullptr) ++*substituted;
      unit.bytes = "?";
    } else {
      unit.bytes = {static_cast<char>(j1), static_cast<char>(j2)};
      unit.kanji = true;
    }
    units.push_back(std::move(unit));
  }
  return units;
}

// Each code point is re-encoded, so malformed input leaves as the three bytes of U+FFFD.
std::vector<Unit> utf8_units(std::string_view utf8) {
  std::vector<Unit> units;
  for (std::size_t i = 0; i < utf8.size();) {
    Unit unit;
    detail::append_utf8(next_code_point(utf8, &i), &unit.bytes);
    units.push_back(std::move(unit));
  }
  return units;
}

// Padded Base64 length. For example, 4 bytes give 8 characters and 39 bytes give 52.
constexpr std::size_t base64_length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Each escape is 3 bytes long, which is the 3 that Encode adds when it sizes a mode switch.
constexpr char kEscKanji[] = "\x1B$B";
constexpr char kEscAscii[] = "\x1B(B";

}  // namespace

// Scans the unfolded field for "=?", moving one character on when a word cannot be parsed. Plain
// text between words is read as ISO-2022-JP if the field holds any ESC byte, and as UTF-8
// otherwise.
std::string C_MimeHeader::Decode(std::string_view field) {
  const std::string text = unfold(field);
  const MailCharset plain_charset =
      text.find('\x1B') != std::string::npos ? MailCharset::kJis : MailCharset::kUtf8;
  std::string out;
  out.reserve(text.size());
  // Bytes of adjacent words in one charset wait here, to be converted at once.
  std::string pending;
  MailCharset pending_charset = MailCharset::kUnknown;
  bool after_word = false;
  const auto flush = [&] {
    if (!pending.empty()) detail::mail_to_utf8(pending_charset, pending, &out);
    pending.clear();
  };
  std::size_t plain_start = 0;
  std::size_t i = 0;
  Word word;
  while (i + 1 < text.size()) {
    if (text[i] != '=' || text[i + 1] != '?' || !parse_word(text, i, &word)) {
      ++i;
      continue;
    }
    const std::string_view between = std::string_view(text).substr(plain_start, i - plain_start);
    const bool blank = std::all_of(between.begin(), between.end(), is_blank);
    // Blanks between two encoded words are dropped, and the words' bytes join before conversion,
    // so a character split across words is rebuilt. For example, "=?UTF-8?Q?a?= =?UTF-8?Q?b?="
    // gives "ab". A change of charset flushes, so each run converts in its own charset.
    if (!(after_word && blank)) {
      flush();
      detail::mail_to_utf8(plain_charset, between, &out);
    } else if (word.charset != pending_charset) {
      flush();
    }
    pending_charset = word.charset;
    pending += word.bytes;
    after_word = true;
    i = plain_start = word.end;
  }
  flush();
  // Converts the text after the last word, or the whole field when no word was found.
  detail::mail_to_utf8(plain_charset, std::string_view(text).substr(plain_start), &out);
  return out;
}

// Lowercases the value before the first ';' and every parameter name. Joins each name's sections
// and lists the names in the order they first appeared.
C_MimeHeader::tag_Value C_MimeHeader::ParseValue(std::string_view value) {
  tag_Value result;
  Cursor cursor(value);
  result.value = detail::ascii_lower(cursor.Until(";"));
  std::vector<std::string> order;
  std::map<std::string, Sections> by_name;
  std::size_t count = 0;
  while (!cursor.AtEnd() && count < kMaxParameters) {
    // The loop only runs when not at the end, so the character here is the ';' that stopped Until.
    cursor.Next();  // the ';'
    std::string name = detail::ascii_lower(cursor.Until("=;"));
    // A parameter without '=' is skipped; the next pass steps over the ';' that stopped it. It
    // does not count toward kMaxParameters, and neither does an empty name.
    if (cursor.Peek() != '=') continue;
    cursor.Next();
    const std::string text = cursor.Until(";");
    if (name.empty()) continue;
    ++count;
    // name*, name*N, name*N*
    bool extended = false;
    int section = -1;
    if (name.back() == '*') {
      extended = true;
      name.pop_back();
    }
    const std::size_t star = name.rfind('*');
    // One to three trailing digits after '*' make a section number, so stoi stays in range. For
    // example, "title*1*" is extended section 1 of "title". A longer digit run stays in the name.
    if (star != std::string::npos && star + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(star) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        name.size() - star <= 4) {
      section = std::stoi(name.substr(star + 1));
      name.resize(star);
    }
    // try_emplace keeps the first sighting's place in order, and later sections merge into the
    // same entry.
    auto [it, added] = by_name.try_emplace(name);
    if (added) order.push_back(name);
    Sections& s = it->second;
    if (section >= 0) {
      if (section < kMaxSections) s.parts.push_back({section, {extended, text}});
    } else if (extended) {
      if (!s.has_extended) s.extended = text;
      s.has_extended = true;
    } else {
      if (!s.has_plain) s.plain = text;
      s.has_plain = true;
    }
  }
  for (const std::string& name : order) {
    result.parameters.push_back({name, join_sections(by_name[name])});
  }
  return result;
}

// Linear search that returns the first exact match. ParseValue stores names lowercased, so name
// should be lowercase to match.
const std::string* C_MimeHeader::Find(const tag_Value& value, std::string_view name) {
  for (const tag_Parameter& p : value.parameters) {
    if (p.name == name) return &p.value;
  }
  return nullptr;
}

// Returns an empty string for charsets other than UTF-8 and ISO-2022-JP/JIS, and the line
// unchanged when it is all ASCII. Otherwise only the stretch of words holding non-ASCII bytes
// becomes Base64 words, folded to stay within kFoldColumns.
std::string C_MimeHeader::Encode(std::string_view line, CharCode::CHAR_TYPE charset,
                                 std::string_view eol, std::int64_t* substituted) {
  const bool jis = charset == CharCode::ISO2022JP || charset == CharCode::JIS;
  if (!jis && charset != CharCode::UTF8) return std::string();
  const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(line.begin(), line.end(), non_ascii)) return std::string(line);

  // The field name and its colon are never encoded.
  std::size_t value_start = 0;
  const std::size_t colon = line.find(':');
  // The name must be non-empty printable ASCII without blanks; otherwise the whole line counts as
  // value.
  if (colon != std::string_view::npos && colon > 0 &&
      std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return c > ' ' && c < 0x7F; })) {
    value_start = colon + 1;
  }
  // The stretch of words that hold non-ASCII characters.
  std::size_t first = line.size();
  std::size_t last = value_start;
  // For example, "Subject: Re: café ok" gives head "Subject: Re: ", span "café" and tail " ok".
  // Setting i to end skips the rest of the current word.
  for (std::size_t i = value_start; i < line.size(); ++i) {
    if (!non_ascii(line[i])) continue;
    std::size_t start = i;
    while (start > value_start && !is_blank(line[start - 1])) --start;
    std::size_t end = i;
    while (end < line.size() && !is_blank(line[end])) ++end;
    first = std::min(first, start);
    last = std::max(last, end);
    i = end;
  }
  if (first >= last) return std::string(line);
  const std::string_view head = line.substr(0, first);
  const std::string_view span = line.substr(first, last - first);
  const std::string_view tail = line.substr(last);

  const std::vector<Unit> units = jis ? jis_units(span, substituted) : utf8_units(span);
  const std::string_view prefix = jis ? "=?ISO-2022-JP?B?" : "=?UTF-8?B?";
  constexpr std::size_t kSuffix = 2;  // "?="

  std::string out(head);
  std::size_t column = head.size();
  std::string payload;
  bool kanji = false;
  // Characters left for Base64 after the prefix and "?=" at a column. For example, column 9 with
  // the 10-character UTF-8 prefix leaves 55, so 39 bytes fit (52 characters) but 40 would need 56.
  const auto room = [&](std::size_t at_column) {
    const std::size_t used = at_column + prefix.size() + kSuffix;
    return used < kFoldColumns ? kFoldColumns - used : 0;
  };
  const auto close_word = [&] {
    // Each word returns to ASCII before closing. Resetting kanji makes the next word's first kanji
    // unit write kEscKanji again.
    if (kanji) payload += kEscAscii;
    kanji = false;
    out += prefix;
    const C_String b64 =
        common::System::base64_encode(reinterpret_cast<const unsigned char*>(payload.data()),
                                      static_cast<unsigned int>(payload.size()), false, false);
    out.append(b64.GetString(), static_cast<std::size_t>(b64.Length()));
    out += "?=";
    column += prefix.size() + static_cast<std::size_t>(b64.Length()) + kSuffix;
    payload.clear();
  };
  const auto fold = [&] {
    out += eol;
    out += ' ';
    // A continuation line starts with one space, counted as column 1.
    column = 1;
  };
  bool open = false;  // a word has units in it
  for (const Unit& unit : units) {
    // grown adds 3 bytes for a mode switch and, for a kanji unit, 3 more kept for the closing
    // return to ASCII. For example, a first kanji unit in an empty payload needs 0+3+2+3 = 8
    // bytes, which is 12 Base64 characters.
    const std::size_t grown =
        payload.size() + (unit.kanji != kanji ? 3 : 0) + unit.bytes.size() + (unit.kanji ? 3 : 0);
    if (base64_length(grown) > room(column)) {
      if (open) {
        close_word();
        fold();
      } else if (!out.empty() && is_blank(out.back())) {
        // Not even one character fits after the name: fold at the blank.
        const char blank = out.back();
        // The trailing blank of head moves after the line end, so the first word starts a
        // continuation line.
        out.pop_back();
        out += eol;
        out += blank;
        column = 1;
      }
    }
    if (unit.kanji != kanji) payload += unit.kanji ? kEscKanji : kEscAscii;
    kanji = unit.kanji;
    payload += unit.bytes;
    open = true;
  }
  if (open) close_word();
  // When the tail would pass the width and starts with a blank, the line end goes before it. That
  // blank then becomes the continuation's leading whitespace.
  if (!tail.empty() && column + tail.size() > kFoldColumns && is_blank(tail.front())) {
    out += eol;
  }
  out += tail;
  return out;
}

}  // namespace nokra
