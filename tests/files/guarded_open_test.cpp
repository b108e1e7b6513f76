// The trace log and the settings files in a shared directory like /tmp: a
// symbolic link that another user planted at their name is refused, and a
// link of the caller's own is followed as before.
#include <nokra/files/c_ini_file.h>
#include <nokra/files/c_trace.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/support.h"

namespace nokra {
namespace {

using test::TempDirTest;
using test::Utf16;

constexpr uid_t kOtherUser = 65534;  // nobody

C_WString W(const std::string& utf8) { return C_WString(Utf16(utf8).c_str()); }

// Each opener opens `path` and, when that worked, writes something through it.
struct Opener {
  const char* name;
  bool (*open_and_write)(const C_WString& path);
};

bool trace_line(const C_WString& path, int lock_mode) {
  C_Trace trace;
  trace.SetTraceName(path);
  trace.OnLock(lock_mode);
  if (trace.TraceON(0) != 1) return false;
  trace.Trace(u"planted?");
  trace.TraceOFF();
  return true;
}

const Opener kOpeners[] = {
    {"trace log", [](const C_WString& path) { return trace_line(path, 0); }},
    {"trace log in lock mode", [](const C_WString& path) { return trace_line(path, 1); }},
    {"byte settings file",
     [](const C_WString& path) {
       C_IniFile ini;
       if (ini.Open(path) != 1) return false;
       ini.SetStr("key", "value");
       ini.Commit();
       return true;
     }},
    {"wide settings file",
     [](const C_WString& path) {
       C_WIniFile ini;
       if (ini.Open(path) != 1) return false;
       ini.SetStr(u"key", u"value");
       ini.Commit();
       return true;
     }},
};

class GuardedOpenTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    shared_ = PathOf("shared");
    ASSERT_EQ(0, mkdir(shared_.c_str(), 0700));
    ASSERT_EQ(0, chmod(shared_.c_str(), 01777));  // like /tmp
  }
  // A link at shared/<leaf> to `target`, owned by `owner` (ours when -1).
  void Plant(const std::string& leaf, const std::string& target, uid_t owner) {
    const std::string link = shared_ + "/" + leaf;
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    if (owner != static_cast<uid_t>(-1)) {
      ASSERT_EQ(0, lchown(link.c_str(), owner, owner));
    }
  }
  std::string shared_;
};

TEST_F(GuardedOpenTest, AnotherUsersLinkIsRefused) {
  // Only root can give a link to another user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a second user's link";
  const std::string target = PathOf("victim");
  WriteFile(target, "precious");
  for (const Opener& o : kOpeners) {
    SCOPED_TRACE(o.name);
    Plant("to-file", target, kOtherUser);
    Plant("to-nowhere", PathOf("created"), kOtherUser);
    EXPECT_FALSE(o.open_and_write(W(shared_ + "/to-file")));
    EXPECT_FALSE(o.open_and_write(W(shared_ + "/to-nowhere")));
    EXPECT_EQ("precious", ReadFile(target));
    EXPECT_NE(0, access(PathOf("created").c_str(), F_OK)) << "a file was made through the link";
    // Nothing stays behind: no lock directory, no file in the link's place.
    unlink((shared_ + "/to-file").c_str());
    unlink((shared_ + "/to-nowhere").c_str());
    for (const char* leaf : {"_lock_to-file", "_lock_to-nowhere", "to-file", "to-nowhere"}) {
      EXPECT_NE(0, access((shared_ + "/" + leaf).c_str(), F_OK)) << leaf << " remains";
    }
  }
}

TEST_F(GuardedOpenTest, OwnLinksAndTheDirectoryOwnersAreFollowed) {
  const std::string target = PathOf("mine");
  for (const Opener& o : kOpeners) {
    SCOPED_TRACE(o.name);
    WriteFile(target, "");
    Plant("link", target, static_cast<uid_t>(-1));
    EXPECT_TRUE(o.open_and_write(W(shared_ + "/link")));
    EXPECT_NE("", ReadFile(target)) << "nothing reached the link's target";
    unlink((shared_ + "/link").c_str());
  }
  if (geteuid() != 0) return;
  // A shared directory of another user, and that user's link in it.
  ASSERT_EQ(0, chown(shared_.c_str(), kOtherUser, kOtherUser));
  for (const Opener& o : kOpeners) {
    SCOPED_TRACE(o.name);
    WriteFile(target, "");
    Plant("link", target, kOtherUser);
    EXPECT_TRUE(o.open_and_write(W(shared_ + "/link")));
    EXPECT_NE("", ReadFile(target));
    unlink((shared_ + "/link").c_str());
    rmdir((shared_ + "/_lock_link").c_str());
  }
}

}  // namespace
}  // namespace nokra
