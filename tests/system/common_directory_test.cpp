// Current directory, directory creation, the file test, sleeping, byte order.
#include <nokra/system/nokra_common.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <string>

#include "support/support.h"

namespace nokra::common {
namespace {

namespace fs = std::filesystem;
using test::TempDirTest;
using test::Utf16;

// Follows symbolic links, as fs::is_directory does, so a link to a directory also counts.
bool IsDirectory(const std::string& path) { return fs::is_directory(path); }

// Puts the process back in the directory it was in.
class CwdGuard {
 public:
  // The path is taken when the guard is built, so the guard must come before any chdir in the
  // test. The destructor changes back even when an ASSERT leaves the test early.
  CwdGuard() : saved_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(saved_); }
  // Copying is refused so that only one object restores the saved directory.
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  fs::path saved_;
};

using CommonDirectoryTest = TempDirTest;

// The expected value is 1 on a little-endian host and 0 on any other, as std::endian reports it.
TEST(IsLittleEndian, MatchesTheCompiler) {
  EXPECT_EQ(std::endian::native == std::endian::little ? 1 : 0, nokra_IsLittleEndian());
}

TEST_F(CommonDirectoryTest, CurrentDirectoryIsUtf16OfThePath) {
  CwdGuard guard;
  // A name outside ASCII shows the path is read as UTF-8.
  const std::string dir = fs::canonical(dir_).string() + "/\xE8\xA1\xA8 dir";  // 表
  ASSERT_TRUE(fs::create_directory(dir));
  ASSERT_EQ(0, chdir(dir.c_str()));
  EXPECT_EQ(C_WString(Utf16(dir).c_str()), nokra_GetCurrentDirectory());

  // A long path takes the growing buffer.
  std::string deep = dir;
  // This adds 40 levels of 20 letters each, cycling 'a' to 'z' then 'a' to 'n', which is 840 more
  // bytes of path.
  for (int i = 0; i < 40; ++i) deep += "/" + std::string(20, static_cast<char>('a' + i % 26));
  // All 40 levels are made in one call, so the chdir below has a real target.
  fs::create_directories(deep);
  ASSERT_EQ(0, chdir(deep.c_str()));
  EXPECT_EQ(C_WString(Utf16(deep).c_str()), nokra_GetCurrentDirectory());
}

TEST_F(CommonDirectoryTest, CurrentDirectoryThatWasRemovedIsEmpty) {
  CwdGuard guard;
  const std::string gone = PathOf("gone");
  ASSERT_TRUE(fs::create_directory(gone));
  ASSERT_EQ(0, chdir(gone.c_str()));
  // Once rmdir succeeds, the process stands in a directory that no longer exists, and the expected
  // result is an empty string.
  ASSERT_EQ(0, rmdir(gone.c_str()));
  EXPECT_EQ(C_WString(), nokra_GetCurrentDirectory());
}

// The result is 1 when the call made something and 0 when the directory already existed or could
// not be made.
TEST_F(CommonDirectoryTest, CreateDirectoryCases) {
  ASSERT_TRUE(fs::create_directory(PathOf("old")));
  WriteFile(PathOf("file"), "x");
  struct Case {
    const char* path;
    int result;
    const char* made;  // a directory that exists afterwards, or null
    const char* why;
  };
  // The rows run in order: the sixth row reuses the path the third row made, so reordering them
  // changes its expected result.
  const Case kCases[] = {
      {"old", 0, "old", "existing directory"},
      {"new", 1, "new", "parent exists"},
      {"old/a/b/c", 1, "old/a/b/c", "three new levels"},
      {"m/n\\o", 1, "m/n/o", "a backslash that was cut becomes a slash"},
      {"t/u/", 1, "t/u", "trailing separator"},
      {"old/a/b/c", 0, "old/a/b/c", "made before: the second taker gets 0"},
      {"file", 0, nullptr, "a file in the way"},
      {"file/sub/deeper", 0, nullptr, "a file in the way of a parent"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.result, nokra_CreateDirectory(WPathOf(c.path), 0777));
    if (c.made != nullptr) {
      EXPECT_TRUE(IsDirectory(PathOf(c.made)));
    }
  }
  // An empty path makes nothing and gives 0.
  EXPECT_EQ(0, nokra_CreateDirectory(C_WString(), 0777));
  EXPECT_FALSE(fs::exists(PathOf("file/sub")));
}

TEST_F(CommonDirectoryTest, CreateDirectoryUnderUnwritableParentGivesZero) {
  ASSERT_TRUE(fs::create_directory(PathOf("ro")));
  // 0755 on the temporary directory lets the unprivileged child reach "ro", whose 0555 mode then
  // refuses new entries.
  ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
  ASSERT_EQ(0, chmod(PathOf("ro").c_str(), 0555));
  const C_WString path = WPathOf("ro/a/b");
  // Permissions do not bind root, so the attempt runs in a child as nobody.
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // The group is dropped before the user, because after setuid the process may no longer change
    // its group. Exit code 99 marks a failed drop and fails the check below.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    // The result, 0 or 1, becomes the exit status. _exit keeps the child from running the parent's
    // exit handlers.
    _exit(nokra_CreateDirectory(path, 0777));
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // Not even the first missing level may be left behind.
  EXPECT_FALSE(fs::exists(PathOf("ro/a")));
}

TEST_F(CommonDirectoryTest, IsExistFile) {
  WriteFile(PathOf("file"), "x");
  WriteFile(PathOf("empty"), "");
  ASSERT_TRUE(fs::create_directory(PathOf("dir")));
  // Only regular files give 1, empty ones included. A directory, a missing name and an empty path
  // all give 0.
  EXPECT_EQ(1, nokra_IsExistFile(WPathOf("file")));
  EXPECT_EQ(1, nokra_IsExistFile(WPathOf("empty")));
  EXPECT_EQ(0, nokra_IsExistFile(WPathOf("dir")));
  EXPECT_EQ(0, nokra_IsExistFile(WPathOf("missing")));
  EXPECT_EQ(0, nokra_IsExistFile(C_WString()));
}

TEST(SleepMillis, SleepsAtLeastThatLong) {
  // The steady clock is used so wall-clock changes cannot skew the measurement. Only a lower bound
  // is checked, since the scheduler may oversleep.
  const auto start = std::chrono::steady_clock::now();
  nokra_sleep_millis(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace nokra::common
