// Wildcard matching of file names: `*`, `?`, the ".*" ending, letter case and
// multi-byte characters.
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace nokra::platform {
namespace {

// One expectation: whether match_wildcard accepts `name` against `pattern`, with `why` naming the
// rule that the row checks.
struct MatchCase {
  // Bytes with '*' for any run of characters and '?' for exactly one, plus a final ".*" that may
  // also match nothing; everything else, letter case and spaces included, must match exactly.
  const char* pattern;
  // A multi-byte sequence counts as one character only when it is complete and well formed; the
  // bytes of a cut or overlong sequence, and stray bytes, each count as one character.
  const char* name;
  // The expected result; the false rows pin where stars stop backtracking and which parts of a
  // pattern may vanish.
  bool matches;
  // Printed with the pattern and name when the row fails.
  const char* why;
};

// clang-format off
constexpr MatchCase kMatchCases[] = {
  {"*",         "a.txt",            true,  "star takes everything"},
  {"*",         ".profile",         true,  "a leading dot is an ordinary character"},
  {"*.txt",     "a.txt",            true,  "suffix"},
  {"*.txt",     "a.TXT",            false, "letter case counts"},
  {"*.txt",     "a.txt.bak",        false, "the whole name must match"},
  {"*.txt",     ".txt",             true,  "star takes nothing"},
  {"*.*",       "readme",           true,  "*.* also matches names without a dot"},
  {"*.*",       "a.b.c",            true,  "*.* with several dots"},
  {"readme.*",  "readme",           true,  "a final .* may match nothing"},
  {"readme.*",  "readme.md",        true,  "a final .* with an extension"},
  {"readme.*",  "readmes",          false, "the dot is still needed before other text"},
  {"*.tar.*",   "x.tar",            true,  "only the final .* may vanish"},
  {"*.tar.gz",  "x.tar",            false, "no other part may vanish"},
  {"a?c",       "abc",              true,  "question mark takes one"},
  {"a?c",       "ac",               false, "question mark never takes none"},
  {"a?c",       "abbc",             false, "question mark never takes two"},
  {"a*b*c",     "aXbYbZc",          true,  "stars backtrack"},
  {"a*b*c",     "aXbYbZ",           false, "stars backtrack, then fail"},
  {"*ab",       "aab",              true,  "star retries after a partial match"},
  {"**",        "x",                true,  "consecutive stars"},
  {"a*",        "a",                true,  "trailing star takes nothing"},
  {"with space.txt", "with space.txt", true, "literal name with a space"},
  {"with space.txt", "with_space.txt", false, "a space is not a wildcard"},
  {"?",         "\xE3\x81\x82",     true,  "one question mark takes a three-byte character (hiragana a)"},
  {"??",        "\xE3\x81\x82",     false, "a multi-byte character is one character"},
  {"???.txt",   "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", true, "three kanji, three marks"},
  {"?",         "\xF0\x9F\x98\x80", true,  "a four-byte character is one"},
  {"*\xE8\xAA\x9E.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", true, "star before a kanji"},
  {"?",         "\xFF",             true,  "a stray byte counts as one character"},
  {"???",       "\xE3\x81" "a",     true,  "each byte of a cut sequence is a character of its own"},
  {"??",        "\xE3\x81" "a",     false, "a cut sequence is not one character"},
  {"?",         "\xC0\x80",         false, "an overlong form is two stray bytes"},
  {"\xC3*",     "\xC3\xA9",         false, "a stray lead byte never matches the start of a character"},
  {"\xC3*",     "\xC3" "x",          true,  "a stray byte matches itself"},
  {"?\xA9",     "\xC3\xA9",         false, "nor a stray continuation byte its end"},
  {"x",         "",                 false, "empty name"},
};
// clang-format on

TEST(MatchWildcard, Cases) {
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const MatchCase& c : kMatchCases) {
    // The trace tags any failure in this iteration; pattern and name are streamed as raw bytes.
    SCOPED_TRACE(testing::Message() << c.why << ": " << c.pattern << " vs " << c.name);
    // The pattern comes first and the candidate name second; swapping them would change the result
    // for every row that holds a wildcard.
    EXPECT_EQ(c.matches, match_wildcard(c.pattern, c.name));
  }
}

}  // namespace
}  // namespace nokra::platform
