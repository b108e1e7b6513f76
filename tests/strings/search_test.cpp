// IndexOf, LastIndexOf, SubString, StartsWith, EndsWith, Enclose and Replace.
#include <nokra/strings/c_string.h>

#include "support/support.h"

namespace nokra {
namespace {

using test::Bytes;
using test::Units;

// An empty needle matches at any start below the length, so "" from 2 gives 2. A start at or past
// the length, or below zero, finds nothing.
TEST(StringSearch, IndexOf) {
  const C_String s("abcabc");
  EXPECT_EQ(1, s.IndexOf('b'));
  EXPECT_EQ(4, s.IndexOf('b', 2));
  EXPECT_EQ(-1, s.IndexOf('b', 6));
  EXPECT_EQ(-1, s.IndexOf('b', -1));
  EXPECT_EQ(3, s.IndexOf("abc", 1));
  EXPECT_EQ(-1, s.IndexOf("abcd"));
  EXPECT_EQ(2, s.IndexOf("", 2));
  EXPECT_EQ(-1, s.IndexOf("", 6));  // start at the length
  EXPECT_EQ(-1, s.IndexOf(static_cast<const char*>(nullptr)));
  // Unlike an empty literal, an empty C_String needle finds nothing even from the default start.
  EXPECT_EQ(-1, s.IndexOf(C_String()));
  EXPECT_EQ(4, s.IndexOf(C_String("bc"), 2));
  // The int overload takes a unit value; -1 matches no unit.
  EXPECT_EQ(-1, s.IndexOf(-1));
  const C_String high("a\x82\xA0");
  // As an int, 0x82 is the non-negative unit value and finds the byte at index 1.
  EXPECT_EQ(1, high.IndexOf(0x82));
  EXPECT_EQ(-1, high.IndexOf(static_cast<char>(0x82)));  // a negative char never matches
}

TEST(StringSearch, IndexOfStopsAtFirstNul) {
  C_String s;
  // The five bytes are stored with a NUL at index 2. The searches below end there, so the 'b' at
  // index 4 and the "ab" at index 3 are never reached.
  ASSERT_TRUE(s.SetBytes("ab\0ab", 0, 5, 5));
  EXPECT_EQ(-1, s.IndexOf('b', 2));
  EXPECT_EQ(-1, s.IndexOf("ab", 1));
}

TEST(StringSearch, LastIndexOf) {
  const C_String s("abcabc");
  EXPECT_EQ(4, s.LastIndexOf('b'));
  // The start is the last index looked at, scanning backwards: from 3 the nearest 'b' is at 1.
  EXPECT_EQ(1, s.LastIndexOf('b', 3));
  EXPECT_EQ(4, s.LastIndexOf('b', 100));  // clamped to the last unit
  EXPECT_EQ(3, s.LastIndexOf("abc"));
  // A match may begin at or before the start, so "abc" from 2 is found at 0.
  EXPECT_EQ(0, s.LastIndexOf("abc", 2));
  EXPECT_EQ(-1, s.LastIndexOf(static_cast<const char*>(nullptr)));
  EXPECT_EQ(-1, C_String().LastIndexOf('a'));
  // Empty search texts: the classes differ.
  EXPECT_EQ(5, s.LastIndexOf(""));
  // For C_String, an empty needle, literal or object, reports 5, the last index of the six units.
  // C_WString reports -1 for both.
  EXPECT_EQ(5, s.LastIndexOf(C_String()));
  const C_WString w(u"abcabc");
  EXPECT_EQ(-1, w.LastIndexOf(""));
  EXPECT_EQ(-1, w.LastIndexOf(C_WString()));
  // The wide class takes byte text too, converted before the search.
  EXPECT_EQ(3, w.LastIndexOf("abc"));
  EXPECT_EQ(4, w.LastIndexOf(u'b'));
}

TEST(StringSearch, WideFormsConvertByteText) {
  const C_WString w(u"x\u3042y\u3042");
  // The two-byte search text converts to one unit, so matches are found at unit indexes 1 and 3,
  // not byte offsets.
  EXPECT_EQ(1, w.IndexOf("\x82\xA0"));
  EXPECT_EQ(3, w.IndexOf("\x82\xA0", 2));
  EXPECT_EQ(2, w.IndexOf("", 2));
  // As with C_String, an empty object needle finds nothing while "" from 2 gives 2.
  EXPECT_EQ(-1, w.IndexOf(C_WString()));
  EXPECT_EQ(3, w.LastIndexOf("\x82\xA0"));
  EXPECT_TRUE(w.StartsWith("x\x82\xA0"));
  EXPECT_TRUE(w.EndsWith("y\x82\xA0"));
  EXPECT_EQ(0x3042, w.IndexOf(0x3042) == 1 ? 0x3042 : 0);
}

TEST(StringSearch, SubString) {
  const C_String s("abcdef");
  // The second argument is an inclusive end index: (3, 3) gives one unit and (0, 99) gives 100. An
  // end equal to the length is still accepted.
  EXPECT_EQ(C_String("abcdef"), s.SubString(0, s.Length()));
  // An end before the start gives an empty result rather than a failure.
  EXPECT_TRUE(s.SubString(2, 1).Empty());
  EXPECT_EQ(C_String("d"), s.SubString(3, 3));
  EXPECT_TRUE(s.SubString(s.Length()).Empty());
  EXPECT_EQ(C_String("cdef"), s.SubString(2));
  EXPECT_TRUE(s.SubString(-1).Empty());
  // An end past the length, or below zero, makes the whole result empty, not a clamped one.
  EXPECT_TRUE(s.SubString(0, 7).Empty());
  EXPECT_TRUE(s.SubString(0, -1).Empty());
  const std::string long_text(100, 'm');
  const C_String big((long_text + "n").c_str());
  EXPECT_EQ(long_text, Bytes(big.SubString(0, 99)));
  const C_WString w(u"\u3042\u3044\u3046");
  EXPECT_EQ(u"\u3044", Units(w.SubString(1, 1)));
  EXPECT_EQ(u"\u3044\u3046", Units(w.SubString(1)));
}

TEST(StringSearch, StartsAndEndsWith) {
  const C_String s("prefix-suffix");
  EXPECT_TRUE(s.StartsWith("pre"));
  // The second argument is where the comparison begins: "fix" is matched at index 3.
  EXPECT_TRUE(s.StartsWith("fix", 3));
  EXPECT_FALSE(s.StartsWith("fix", -1));
  // At exactly the length an empty prefix matches, one past it nothing does.
  EXPECT_TRUE(s.StartsWith("", s.Length()));
  EXPECT_FALSE(s.StartsWith("", s.Length() + 1));
  EXPECT_FALSE(s.StartsWith(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(s.EndsWith("suffix"));
  EXPECT_TRUE(s.EndsWith(""));
  EXPECT_FALSE(s.EndsWith("xprefix-suffix"));
  EXPECT_FALSE(s.EndsWith(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(s.EndsWith(C_String("x")));
  EXPECT_TRUE(C_WString(u"ab").StartsWith(C_WString(u"a")));
  EXPECT_FALSE(C_WString(u"ab").EndsWith(C_WString(u"abc")));
}

// Enclose returns the text between the first opener at or after the start and the next closer. The
// end is the index just past the closer: 6 for x="ab"c, whose closer is at 5. With no closer it
// takes the rest and reports -1. A nonzero include wraps the result in both delimiters even when
// they were absent.
TEST(StringSearch, Enclose) {
  struct Case {
    const char* text;
    int include;
    const char* expected;
    int end;
  };
  const Case cases[] = {
      {"x=\"ab\"c", 0, "ab", 6},   {"x=\"ab\"c", 1, "\"ab\"", 6}, {"x=\"ab", 0, "ab", -1},
      {"x=\"ab", 1, "\"ab\"", -1}, {"xyz", 0, "", -1},           {"xyz", 1, "\"\"", -1},
      {"\"\"", 0, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " include " << c.include);
    // Starting from 99 shows that end is written on every case, including the -1 ones.
    int end = 99;
    const C_String s(c.text);
    EXPECT_EQ(C_String(c.expected), s.Enclose("\"", "\"", 0, &end, c.include));
    EXPECT_EQ(c.end, end);
    int wide_end = 99;
    EXPECT_EQ(C_WString(c.expected), C_WString(c.text).Enclose("\"", "\"", 0, &wide_end, c.include));
    EXPECT_EQ(c.end, wide_end);
  }
  // The search starts at 1, past the first '<', so the opener found is the one at 3.
  EXPECT_EQ(C_String("b"), C_String("<a><b>").Enclose("<", ">", 1, nullptr, 0));
  EXPECT_EQ(C_WString(u"in"),
            C_WString(u"[[in]]").Enclose(C_WString(u"[["), C_WString(u"]]"), 0, nullptr, 0));
}

TEST(StringSearch, Replace) {
  // Matches are replaced left to right without overlap: "aaa" with "aa" gives one replacement and
  // the last 'a' stays.
  EXPECT_EQ(C_String("ba"), C_String("aaa").Replace("aa", "b"));
  EXPECT_EQ(C_String("bcb"), C_String("abcab").Replace("a", ""));
  // For C_String an empty object replacement, an empty needle, or a null replacement all leave the
  // text unchanged. The empty literal replacement removes the matches.
  EXPECT_EQ(C_String("abcab"), C_String("abcab").Replace(C_String("a"), C_String()));
  EXPECT_EQ(C_String("abcab"), C_String("abcab").Replace("", "x"));
  EXPECT_EQ(C_String("abcab"), C_String("abcab").Replace("a", nullptr));
  EXPECT_EQ(C_String("xyz"), C_String("xyz").Replace("q", "r"));
  // The source holds two backslashes, and each one is replaced on its own.
  EXPECT_EQ(C_String("a//b"), C_String("a\\\\b").Replace(C_String("\\"), C_String("/")));
  const std::string long_text(200, 'a');
  EXPECT_EQ(std::string(200, 'b'), Bytes(C_String(long_text.c_str()).Replace("a", "b")));
  EXPECT_EQ(C_WString(u"C:/sdk/"), C_WString(u"C:\\sdk\\").Replace("\\", "/"));
  // For C_WString both an empty object and a null replacement remove the matches, unlike C_String.
  EXPECT_EQ(C_WString(u"bcb"), C_WString(u"abcab").Replace(C_WString(u"a"), C_WString()));
  EXPECT_EQ(C_WString(u"bcb"), C_WString(u"abcab").Replace("a", nullptr));
}

}  // namespace
}  // namespace nokra
