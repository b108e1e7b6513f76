// The link rule of shared directories, row by row, and the guarded open on
// links of this user (links of other users are tested where root can make
// them, in the files tests).
#include "platform/shared_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "support/support.h"

namespace nokra::platform {
namespace {

TEST(MayFollowLink, ProtectedSymlinksRule) {
  constexpr std::uint32_t kMe = 1000;
  constexpr std::uint32_t kOther = 1001;
  constexpr std::uint32_t kRoot = 0;
  struct Case {
    LinkFacts facts;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {{01777, kRoot, kOther}, false, "another user's link in /tmp"},
      {{01777, kRoot, kMe}, true, "my own link in /tmp"},
      {{01777, kRoot, kRoot}, true, "the directory owner's link in /tmp"},
      {{01777, kOther, kOther}, true, "the owner's link in a shared directory of theirs"},
      {{01773, kRoot, kOther}, false, "others may write and search but not read"},
      {{01770, kRoot, kOther}, true, "sticky, but only the group may write"},
      {{00777, kRoot, kOther}, true, "writable by all, but not sticky"},
      {{01755, kRoot, kOther}, true, "sticky, but only the owner may write"},
      {{00755, kOther, kOther}, true, "an ordinary directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.allowed, may_follow_link(c.facts, kMe));
  }
}

class GuardedOpenTest : public test::TempDirTest {};

// In a directory of this user's own, every link is followed; in a shared one,
// this user's own links too. A plain file and a new name open as usual.
TEST_F(GuardedOpenTest, OwnLinksAndPlainFilesOpen) {
  for (const mode_t mode : {0700, 01777}) {
    SCOPED_TRACE(mode);
    const std::string shared = PathOf(std::to_string(mode));
    ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
    ASSERT_EQ(0, chmod(shared.c_str(), mode));
    WriteFile(PathOf("target"), "t");
    ASSERT_EQ(0, symlink(PathOf("target").c_str(), (shared + "/link").c_str()));
    WriteFile(shared + "/plain", "p");
    for (const char* leaf : {"link", "plain", "new"}) {
      SCOPED_TRACE(leaf);
      const std::string path = shared + "/" + leaf;
      const int fd = open_file_guarding_links(
          path.c_str(), kOpenReadWrite | kOpenCreate | kOpenAppend, kPermissionWrite);
      ASSERT_NE(-1, fd) << errno;
      EXPECT_EQ(1, write_file(fd, "+", 1));
      close_file(fd);
    }
    EXPECT_EQ("t+", ReadFile(PathOf("target")));
    EXPECT_EQ("p+", ReadFile(shared + "/plain"));
    EXPECT_EQ("+", ReadFile(shared + "/new"));
  }
}

TEST_F(GuardedOpenTest, PathsWithoutADirectoryPartOrEndingInASlash) {
  // A name ending in "/" is a directory, which open refuses.
  EXPECT_EQ(-1, open_file_guarding_links((dir_ + "/").c_str(), kOpenReadWrite, 0));
  EXPECT_EQ(EISDIR, errno);
  EXPECT_EQ(-1, open_file_guarding_links(PathOf("missing/x").c_str(), kOpenReadWrite, 0));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-1, open_file_guarding_links(PathOf("x").c_str(), 3, 0));
  EXPECT_EQ(EINVAL, errno);
}

}  // namespace
}  // namespace nokra::platform
