// Fuzz target: the HTML and XML escapers and unescapers, byte and wide, buffer
// and string forms, on any bytes and under each character-set name.
//
// Input: the first byte picks the character-set name (low 4 bits) and the quote
// style (bits 4-5); the rest is the text (as bytes, and as UTF-16 units for the
// wide forms).
#include <nokra/encoding/system.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz_support.h"

namespace {

using nokra::C_String;
using nokra::C_StringMemory;
using nokra::C_WString;
using nokra::C_WStringMemory;
using nokra::CharCode;
using nokra::common::System;
using nokra::fuzz::AsString;
using nokra::fuzz::Check;

constexpr const char* kNames[] = {
    "SJIS",  "Shift_JIS", "CP932",  "EUC",    "JIS",   "UTF-8",       "utf8",  "UTF-16",
    "UTF-7", "UTF-16LE",  "UTF-32", "EUC-JP", "bogus", "ISO-2022-JP", nullptr, "",
};
static_assert(std::size(kNames) == 16);

template <class T>
struct Entity {
  T character;
  const T* text;
};

// The expected escaping, worked out unit by unit: every markup character the
// style asks for becomes its entity, every other unit stays. (Trail bytes of
// well-formed multi-byte characters are never markup characters, and malformed
// ones must not hide them, so no character measure is needed here.)
template <class T>
std::basic_string<T> ReferenceEscape(const std::basic_string<T>& in, const Entity<T> (&table)[5],
                                     int style, bool xml) {
  std::basic_string<T> out;
  for (T c : in) {
    bool done = false;
    for (std::size_t i = 0; i < 5 && !done; ++i) {
      if (table[i].character != c) continue;
      bool wanted = true;
      if (!xml && c == T('"')) wanted = (style & 1) == 0;
      if (!xml && c == T('\'')) wanted = (style & 2) != 0;
      if (wanted) {
        out += table[i].text;
        done = true;
      } else {
        break;
      }
    }
    if (!done) out += c;
  }
  return out;
}

// The expected unescaping: one pass, the first entity that matches wins.
template <class T>
std::basic_string<T> ReferenceUnescape(const std::basic_string<T>& in,
                                       const Entity<T> (&table)[5]) {
  std::basic_string<T> out;
  for (std::size_t i = 0; i < in.size();) {
    bool matched = false;
    for (const Entity<T>& e : table) {
      const std::basic_string<T> entity(e.text);
      if (in.compare(i, entity.size(), entity) == 0) {
        out += e.character;
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += in[i++];
  }
  return out;
}

constexpr Entity<char> kHtml[5] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&#039;"}, {'<', "&lt;"}, {'>', "&gt;"}};
constexpr Entity<char> kXml[5] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};
constexpr Entity<char16_t> kHtmlW[5] = {
    {u'&', u"&amp;"}, {u'"', u"&quot;"}, {u'\'', u"&#039;"}, {u'<', u"&lt;"}, {u'>', u"&gt;"}};

std::string Text(C_StringMemory& m) {
  Check(m.Get() == nullptr || std::strlen(m.Get()) == m.Length());
  return m.Get() == nullptr ? std::string() : std::string(m.Get(), m.Length());
}
std::u16string Text(C_WStringMemory& m) {
  Check(m.Get() == nullptr || std::char_traits<char16_t>::length(m.Get()) == m.Length());
  return m.Get() == nullptr ? std::u16string() : std::u16string(m.Get(), m.Length());
}
std::string Bytes(const C_String& s) {
  return std::string(s.GetString(), static_cast<std::size_t>(s.Length()));
}
std::u16string Units(const C_WString& s) {
  return std::u16string(s.GetString(), static_cast<std::size_t>(s.Length()));
}

void FuzzByteBuffers(const std::string& text, int style) {
  C_StringMemory m;
  for (CharCode::CHAR_TYPE type : {CharCode::SJIS, CharCode::UTF8}) {
    Check(System::htmlspecialchars_fast(&m, text.c_str(), style, type) == m.Length());
    const std::string escaped = Text(m);
    Check(escaped == ReferenceEscape(text, kHtml, style, false));
    Check(System::htmlspecialchars_decode_fast(&m, escaped.c_str()) == m.Length());
    Check(Text(m) == text);

    Check(System::xmlspecialchars_fast(&m, text.c_str(), type) == m.Length());
    const std::string xml = Text(m);
    Check(xml == ReferenceEscape(text, kXml, 0, true));
    Check(System::xmlspecialchars_decode_fast(&m, xml.c_str()) == m.Length());
    Check(Text(m) == text);
  }
  Check(System::htmlspecialchars_decode_fast(&m, text.c_str()) == m.Length());
  Check(Text(m) == ReferenceUnescape(text, kHtml));
  Check(System::xmlspecialchars_decode_fast(&m, text.c_str()) == m.Length());
  Check(Text(m) == ReferenceUnescape(text, kXml));
}

void FuzzWideBuffers(const std::u16string& text, int style) {
  C_WStringMemory m;
  Check(System::_htmlspecialchars_fast_w(&m, text.c_str(), style) == m.Length());
  const std::u16string escaped = Text(m);
  Check(escaped == ReferenceEscape(text, kHtmlW, style, false));
  Check(System::_htmlspecialchars_decode_fast_w(&m, escaped.c_str()) == m.Length());
  Check(Text(m) == text);
  Check(System::_htmlspecialchars_decode_fast_w(&m, text.c_str()) == m.Length());
  Check(Text(m) == ReferenceUnescape(text, kHtmlW));
}

void FuzzStrings(const C_String& input, const std::string& text, const char* name, int style) {
  const C_String escaped = System::htmlspecialchars(input, style, name);
  const C_String decoded = System::htmlspecialchars_decode(input, name);
  const C_String xml = System::xmlspecialchars(input, name);
  const C_String xml_decoded = System::xmlspecialchars_decode(input, name);
  const CharCode::CHAR_TYPE type = CharCode::getCharType(name != nullptr ? name : "SJIS");
  switch (type) {
    case CharCode::SJIS:
    case CharCode::CP932:
    case CharCode::UTF8: {
      // Worked on as they are: the same bytes as the buffer forms.
      C_StringMemory m;
      System::htmlspecialchars_fast(&m, text.c_str(), style, type);
      Check(Bytes(escaped) == Text(m));
      System::htmlspecialchars_decode_fast(&m, text.c_str());
      Check(Bytes(decoded) == Text(m));
      System::xmlspecialchars_fast(&m, text.c_str(), type);
      Check(Bytes(xml) == Text(m));
      System::xmlspecialchars_decode_fast(&m, text.c_str());
      Check(Bytes(xml_decoded) == Text(m));
      break;
    }
    case CharCode::UTF16: {
      // Escaped in UTF-8, so no markup unit survives in the UTF-16 result.
      const std::u16string units = Units(escaped.ToByteWString());
      Check(units.find(u'<') == std::u16string::npos && units.find(u'>') == std::u16string::npos);
      break;
    }
    case CharCode::EUC:
    case CharCode::JIS:
      break;
    default:
      Check(escaped.Empty() && decoded.Empty() && xml.Empty() && xml_decoded.Empty());
  }
}

void FuzzWideStrings(const std::u16string& text, int style) {
  const C_WString input(text.c_str());
  const C_WString escaped = System::_htmlspecialchars_w(input, style);
  const std::u16string units = Units(escaped);
  Check(units.find(u'<') == std::u16string::npos && units.find(u'>') == std::u16string::npos);
  // Through UTF-8 and back: the text as UTF-8 carries it (lone surrogates become U+FFFD).
  const C_WString carried = System::utf8_to_utf16(System::utf16_to_utf8(input));
  Check(Units(System::_htmlspecialchars_decode_w(escaped)) == Units(carried));
  System::_htmlspecialchars_decode_w(input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  const char* name = kNames[data[0] & 15];
  const int style = (data[0] >> 4) & 3;
  const std::size_t n = size - 1;

  const C_String input = AsString(data + 1, n);
  const std::string text(input.GetString());  // the buffer forms read up to the first NUL

  std::u16string wide(n / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data + 1, 2 * wide.size());
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));

  FuzzByteBuffers(text, style);
  FuzzWideBuffers(wide, style);
  FuzzStrings(input, text, name, style);
  FuzzWideStrings(wide, style);
  return 0;
}
