// The private directory's place and checks, and the lock-name encoding.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/named_lock.h"
#include "support/support.h"

namespace nokra::platform {
namespace {

using nokra::test::Hex;

// private_dir_path appends "/nokra" to the runtime directory only when that directory is set,
// absolute and passes the ownership and mode checks. Every other case falls back to /tmp/nokra-
// followed by the uid passed in, here 1000.
TEST(PrivateDirPath, RuntimeDirWhenUsableElseTmp) {
  // The case names show the three DirFacts fields in order: is-a-directory, owner uid and
  // permission bits.
  const DirFacts ours{true, 1000, 0700};
  const DirFacts open_to_group{true, 1000, 0770};
  const DirFacts someone_elses{true, 1001, 0700};
  const DirFacts a_file{false, 1000, 0600};
  struct Case {
    const char* runtime_dir;
    const DirFacts* facts;
    const char* path;
    const char* why;
  };
  // Trailing slashes are dropped before the suffix is added, so "/run/user/1000//" gives the same
  // path as the usual case. A null facts pointer counts as a directory that is not there.
  const Case cases[] = {
      {"/run/user/1000", &ours, "/run/user/1000/nokra", "the usual case"},
      {"/run/user/1000//", &ours, "/run/user/1000/nokra", "trailing slashes"},
      {nullptr, nullptr, "/tmp/nokra-1000", "unset"},
      {"", nullptr, "/tmp/nokra-1000", "empty"},
      {"run/user/1000", &ours, "/tmp/nokra-1000", "relative: would depend on the directory"},
      {"/run/user/1000", nullptr, "/tmp/nokra-1000", "missing"},
      {"/run/user/1000", &open_to_group, "/tmp/nokra-1000", "others may write into it"},
      {"/run/user/1001", &someone_elses, "/tmp/nokra-1000", "another user's"},
      {"/run/user/1000", &a_file, "/tmp/nokra-1000", "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.path, private_dir_path(c.runtime_dir, c.facts, 1000));
  }
}

// is_private_dir accepts only a directory owned by the given uid with neither the group nor the
// other write bit set. Read and search bits for others do not matter, and a sticky bit does not
// rescue a world-writable directory.
TEST(IsPrivateDir, OwnerAndWriteBits) {
  struct Case {
    DirFacts facts;
    bool accepted;
    const char* why;
  };
  const Case cases[] = {
      {{true, 1000, 0700}, true, "made by us"},
      {{true, 1000, 0755}, true, "readable by others, writable only by us"},
      {{true, 1000, 0720}, false, "group-writable"},
      {{true, 1000, 0702}, false, "world-writable"},
      {{true, 1000, 01777}, false, "sticky and world-writable, like /tmp"},
      {{true, 1001, 0700}, false, "another user's"},
      {{true, 0, 0700}, false, "root's, for a user"},
      {{false, 1000, 0700}, false, "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.accepted, is_private_dir(c.facts, 1000));
  }
}

// The UTF-16 name is turned into UTF-8 and written as lowercase hex under a "mutex" component with
// a ".lock" suffix. "../x" becomes 2e2e2f78, so no slash or dot-dot reaches the path, and an
// embedded NUL becomes 00. Lone or misordered surrogates still get three bytes each instead of a
// replacement character.
TEST(LockFileComponents, HexOfUtf8) {
  struct Case {
    std::u16string name;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {u"a", {"mutex", "61.lock"}},
      {u"../x", {"mutex", "2e2e2f78.lock"}},
      {std::u16string(u"a\0b", 3), {"mutex", "610062.lock"}},
      {u"\u30ED\u30C3\u30AF", {"mutex", "e383ade38383e382af.lock"}},  // ロック
      {u"\U0001F512", {"mutex", "f09f9492.lock"}},                    // a surrogate pair
      {u"\xD800", {"mutex", "eda080.lock"}},                          // a lone surrogate
      {u"\xDC00\xD800", {"mutex", "edb080eda080.lock"}},              // a pair in the wrong order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.name));
    EXPECT_EQ(c.parts, lock_file_components(c.name));
  }
}

TEST(LockFileComponents, LongNamesSplitIntoShortComponents) {
  // 100 bytes fill one component; the 101st starts a directory level.
  std::string hex100;
  for (int i = 0; i < 100; ++i) hex100 += "61";
  EXPECT_EQ((std::vector<std::string>{"mutex", hex100 + ".lock"}),
            lock_file_components(std::u16string(100, u'a')));
  // Hex doubles the length, so a full component is 200 digits plus its suffix. The 101st 'a' lands
  // alone in the final "61.lock".
  EXPECT_EQ((std::vector<std::string>{"mutex", hex100 + ".d", "61.lock"}),
            lock_file_components(std::u16string(101, u'a')));

  // The longest name of the widest units: 780 bytes.
  const std::vector<std::string> widest =
      lock_file_components(std::u16string(kMaxLockNameUnits, u'\uFFFF'));
  ASSERT_FALSE(widest.empty());
  // Each part must fit the usual 255-byte limit on one file name. At three UTF-8 bytes per unit,
  // 780 bytes means kMaxLockNameUnits is 260; that is 1560 hex digits, split into seven ".d"
  // levels and one ".lock" file.
  for (const std::string& part : widest) EXPECT_LE(part.size(), 255u) << part;
}

TEST(LockFileComponents, EmptyAndTooLongNamesAreRefused) {
  // Both an empty name and one unit over kMaxLockNameUnits give an empty vector. Any accepted name
  // gives at least two parts, so empty is an unambiguous refusal.
  EXPECT_TRUE(lock_file_components(u"").empty());
  EXPECT_TRUE(lock_file_components(std::u16string(kMaxLockNameUnits + 1, u'a')).empty());
  EXPECT_FALSE(lock_file_components(std::u16string(kMaxLockNameUnits, u'a')).empty());
}

TEST(LockFileComponents, DistinctNamesNeverShareAFile) {
  // Pairs that a lossy or unsplit encoding would merge.
  const std::u16string names[] = {
      u"a",
      std::u16string(u"a\0", 2),
      u"A",
      u"\xD800",
      u"\xFFFD",                  // what a lossy UTF-8 conversion makes of a lone surrogate
      u"\xD83D\xDD12",            // a pair
      std::u16string(100, u'a'),  // exactly one component of hex
      std::u16string(101, u'a'),  // one more byte: a directory level
      std::u16string(200, u'a'),
      std::u16string(100, u'a') + u"b",
  };
  std::set<std::vector<std::string>> seen;
  for (const std::u16string& name : names) {
    SCOPED_TRACE(Hex(name));
    const std::vector<std::string> parts = lock_file_components(name);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ("mutex", parts[0]);
    // Every part after "mutex" must be lowercase hex digits followed by ".d", or by ".lock" on the
    // last part. find_first_not_of lands exactly where the suffix begins only when every earlier
    // character is a hex digit.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string suffix = i + 1 == parts.size() ? ".lock" : ".d";
      const std::size_t digits = parts[i].size() - suffix.size();
      EXPECT_EQ(suffix, parts[i].substr(digits));
      EXPECT_EQ(digits, parts[i].find_first_not_of("0123456789abcdef")) << parts[i];
    }
    EXPECT_TRUE(seen.insert(parts).second);
  }
}

}  // namespace
}  // namespace nokra::platform
