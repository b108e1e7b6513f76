/*
 * Builds the benchmark inputs by repeating one fixed UTF-8 paragraph or one XML record, and wraps
 * a single iconv descriptor for conversions. Each generator appends whole copies until the text is
 * at least `bytes` long, so it may run past `bytes` by up to one copy less one byte, and a request
 * for 0 gives an empty string. IconvPeer::Convert(string_view) sizes a buffer and leaves the
 * conversion to the inline ConvertAndFlush.
 */
#include "bench_support.h"

#include <stdexcept>

namespace nokra::bench {
namespace {

// Mixed text: kanji, hiragana, katakana, ASCII, full-width letters and symbols,
// half-width katakana.
constexpr const char kParagraph[] =
    "\xE5\x90\xBE\xE8\xBC\xA9\xE3\x81\xAF\xE7\x8C\xAB\xE3\x81\xA7\xE3\x81\x82\xE3\x82\x8B\xE3\x80"
    "\x82\xE5\x90\x8D\xE5\x89\x8D\xE3\x81\xAF\xE3\x81\xBE\xE3\x81\xA0\xE7\x84\xA1\xE3\x81\x84\xE3"
    "\x80\x82 Version 2.1 \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2"
    "\xE3\x81\xAE\xE8\xA8\xAD\xE5\xAE\x9A\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xEF\xBC"
    "\x88\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x89\xE3"
    "\x82\x92\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x81\xBF\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"
    "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85 <b>&amp;</b> \xE3\x80\x8C\xE6\x9D\xB1\xE4\xBA"
    "\xAC\xE3\x80\x8D\xE3\x81\xA8\xE3\x80\x8C\xE5\xA4\xA7\xE9\x98\xAA\xE3\x80\x8D\xE3\x80\x81\xE3"
    "\x81\x8C\xE3\x81\x8E\xE3\x81\x90\xE3\x81\x92\xE3\x81\x94\xE3\x83\x91\xE3\x83\x94\xE3\x83\x97"
    "\r\n";

// One record of a settings file in XML: element and attribute names, numbers
// and entities in ASCII, names and descriptions in Japanese.
constexpr const char kRecord[] =
    "  <item id=\"1042\" type=\"string\" updated=\"2024-03-01T09:30:00\">\r\n"
    "    <name lang=\"ja\">\xE8\xA8\xAD\xE5\xAE\x9A\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4"
    "\xE3\x83\xAB</name>\r\n"
    "    <value unit=\"ms\">250</value>\r\n"
    "    <description>\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xA8\xE5\xA4\xA7\xE9\x98\xAA"
    "\xE3\x81\xAE\xE6\x8E\xA5\xE7\xB6\x9A &amp; \xEF\xBD\xB6\xEF\xBE\x80 "
    "(\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3)</description>\r\n"
    "    <path>C:\\Program Files\\Sample\\config.xml</path>\r\n"
    "  </item>\r\n";

}  // namespace

std::string JapaneseMarkupUtf8(std::size_t bytes) {
  // The result ends only after a complete record, so the text ends on a record boundary whatever
  // `bytes` is.
  std::string text;
  while (text.size() < bytes) text += kRecord;
  return text;
}

std::string JapaneseUtf8(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += kParagraph;
  return text;
}

std::string JapaneseSjis(std::size_t bytes) {
  std::string sjis;
  // The paragraph is converted once and the converted copy is repeated, so iconv runs on one
  // paragraph and not on each copy.
  const std::string one = IconvPeer("CP932", "UTF-8").Convert(kParagraph);
  while (sjis.size() < bytes) sjis += one;
  return sjis;
}

IconvPeer::IconvPeer(const char* to, const char* from) : cd_(iconv_open(to, from)) {
  // iconv_open reports failure as (iconv_t)-1 and not as null, so a null check would not catch an
  // unknown pair.
  if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
}

IconvPeer::~IconvPeer() { iconv_close(cd_); }

std::string IconvPeer::Convert(std::string_view in) {
  // Four output bytes per input byte plus 16 bytes of slack; if the output needs more,
  // ConvertAndFlush throws instead of cutting the text short, and the resize then trims to the
  // bytes written.
  std::string out(in.size() * 4 + 16, '\0');
  out.resize(ConvertAndFlush(in.data(), in.size(), out.data(), out.size()));
  return out;
}

}  // namespace nokra::bench
