// Splitting paths into directory part and last name, byte and wide forms.
#include <nokra/system/nokra_common.h>

#include "support/support.h"

namespace nokra::common {
namespace {

using test::Hex;

// dir and name are the expected outputs of nokra_GetLastPathA and nokra_GetLastNameA for path.
struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* why;
};

// Shift_JIS: 0x95 0x5C is a kanji whose trail byte is a backslash.
constexpr SplitCase kByteCases[] = {
    {"C:\\dir\\file.txt", "C:\\dir", "file.txt", "backslashes"},
    {"/usr/lib/x.so", "/usr/lib", "x.so", "slashes"},
    {"a/b\\c", "a/b", "c", "both kinds"},
    {"file.txt", "", "file.txt", "no separator"},
    {"/file", "", "file", "only separator at index 0"},
    {"dir/", "dir", "", "separator at the end"},
    {"", "", "", "empty"},
    {"\x95\x5C\\x", "\x95\x5C", "x", "trail byte 0x5C is not a separator"},
    {"d\\\x95\x5C", "d", "\x95\x5C", "kanji as the last name"},
    {"\x95\x5C", "", "\x95\x5C", "kanji alone"},
    {"d/\x81/x", "d/\x81", "x", "stray lead byte keeps the separator after it"},
    {"d/\x81\\x", "d", "\x81\\x", "0x81 0x5C is one character"},
    {"d/\x81", "d", "\x81", "lead byte cut by the end"},
    {"\xB1\\x", "\xB1", "x", "half-width kana is one byte"},
};

// The byte forms walk the text as Shift_JIS, where a lead byte takes the next byte with it. So
// 0x5C after a lead byte is no separator, while a lead byte cut off by the end stands alone. A
// separator at index 0 still gives an empty directory part.
TEST(LastNameAndPath, ByteForms) {
  for (const SplitCase& c : kByteCases) {
    // Paths are printed as hex, because most of these byte strings are not valid text.
    SCOPED_TRACE(testing::Message() << c.why << ": " << Hex(c.path));
    EXPECT_EQ(Hex(c.dir), Hex(nokra_GetLastPathA(C_String(c.path))));
    EXPECT_EQ(Hex(c.name), Hex(nokra_GetLastNameA(C_String(c.path))));
  }
}

struct WideSplitCase {
  const char16_t* path;
  const char16_t* dir;
  const char16_t* name;
};

// In the wide forms each UTF-16 unit is judged alone, so a backslash unit is always a separator
// and no lead-byte rule applies.
TEST(LastNameAndPath, WideFormsTakeEveryUnitAlone) {
  constexpr WideSplitCase kCases[] = {
      {u"C:\\dir\\file.txt", u"C:\\dir", u"file.txt"},
      {u"a/b\\c", u"a/b", u"c"},
      {u"file", u"", u"file"},
      {u"\\file", u"", u"file"},
      {u"dir/", u"dir", u""},
      {u"", u"", u""},
      {u"\u8868\\x", u"\u8868", u"x"},  // 表: its CP932 trail byte is 0x5C
      {u"\u30bd/\u30bd", u"\u30bd", u"\u30bd"},
  };
  for (const WideSplitCase& c : kCases) {
    SCOPED_TRACE(Hex(c.path));
    // The W and unsuffixed forms must give identical results for each row.
    EXPECT_EQ(C_WString(c.dir), nokra_GetLastPathW(C_WString(c.path)));
    EXPECT_EQ(C_WString(c.dir), nokra_GetLastPath(C_WString(c.path)));
    EXPECT_EQ(C_WString(c.name), nokra_GetLastNameW(C_WString(c.path)));
    EXPECT_EQ(C_WString(c.name), nokra_GetLastName(C_WString(c.path)));
  }
}

}  // namespace
}  // namespace nokra::common
