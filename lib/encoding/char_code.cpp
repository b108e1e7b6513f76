// CharCode: character-set names and their numbers.
#include <nokra/encoding/char_code.h>

#include <cstddef>
#include <iterator>

namespace nokra {
namespace {

struct CharTypeName {
  const char* name;  // upper case, as getCharType compares it
  CharCode::CHAR_TYPE type;
};

// Searched in this order by both directions: getCharTypeString gives the first
// name of a type, so "SJIS" comes before the longer Shift_JIS forms and the
// hyphenated UTF names before the short ones.
// clang-format off
constexpr CharTypeName kCharTypeNames[] = {
  {"SJIS",        CharCode::SJIS},
  {"SHIFT-JIS",   CharCode::SJIS},
  {"SHIFT_JIS",   CharCode::SJIS},
  {"CP932",       CharCode::CP932},
  {"EUC",         CharCode::EUC},
  {"JIS",         CharCode::JIS},
  {"UTF-7",       CharCode::UTF7},
  {"UTF-8",       CharCode::UTF8},
  {"UTF-16",      CharCode::UTF16},
  {"UTF-16BE",    CharCode::UTF16BE},
  {"UTF-16LE",    CharCode::UTF16LE},
  {"UTF-32",      CharCode::UTF32},
  {"UTF-32BE",    CharCode::UTF32BE},
  {"UTF-32LE",    CharCode::UTF32LE},
  {"UTF7",        CharCode::UTF7},
  {"UTF8",        CharCode::UTF8},
  {"UTF16",       CharCode::UTF16},
  {"UTF16BE",     CharCode::UTF16BE},
  {"UTF16LE",     CharCode::UTF16LE},
  {"UTF32",       CharCode::UTF32},
  {"UTF32BE",     CharCode::UTF32BE},
  {"UTF32LE",     CharCode::UTF32LE},
  {"ISO-2022-JP", CharCode::ISO2022JP},
  {nullptr,       CharCode::UNKNOWN},  // end of table
};
// clang-format on
static_assert(std::size(kCharTypeNames) == 23 + 1);

// The name, up to its first NUL with its ASCII letters in upper case, equals
// `upper` (as C_String::ToUpper would make it, without building the copy).
bool matches(const char* name, std::size_t length, const char* upper) {
  std::size_t i = 0;
  for (; i < length && name[i] != '\0'; ++i) {
    const char c =
        name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != upper[i]) return false;  // also stops at the end of `upper`
  }
  return upper[i] == '\0';
}

}  // namespace

CharCode::CHAR_TYPE CharCode::getCharType(const C_String& name) {
  const auto length = static_cast<std::size_t>(name.Length() > 0 ? name.Length() : 0);
  for (const CharTypeName* row = kCharTypeNames; row->name != nullptr; ++row) {
    if (matches(name.GetString(), length, row->name)) return row->type;
  }
  return UNKNOWN;
}

const char* CharCode::getCharTypeString(const CHAR_TYPE& type) {
  for (const CharTypeName* row = kCharTypeNames; row->name != nullptr; ++row) {
    if (row->type == type) return row->name;
  }
  return nullptr;
}

}  // namespace nokra
