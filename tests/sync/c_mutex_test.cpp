// C_Mutex on one thread, and named mutexes between processes (fork).
#include <gtest/gtest.h>
#include <nokra/sync/c_event.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/named_lock.h"
#include "private_dir_fixture.h"
#include "support/support.h"

namespace nokra {
namespace {

using test::Hex;

constexpr std::uint32_t kNoThread = 0xFFFFFFFF;

C_WString Wide(std::u16string_view units) {
  C_WString text;
  for (const char16_t unit : units) text._appendchar(unit);
  return text;
}

TEST(Mutex, HoldsAreNotCounted) {
  C_Mutex mutex;
  EXPECT_EQ(kNoThread, mutex.GetLockedID());
  EXPECT_EQ(0, mutex.Unlock());  // never locked
  EXPECT_EQ(1, mutex.Lock());
  EXPECT_EQ(0, mutex.Lock());
  EXPECT_EQ(static_cast<std::uint32_t>(gettid()), mutex.GetLockedID());
  EXPECT_EQ(1, mutex.IsLockedByCurrentThread());
  EXPECT_NE(0, mutex.Unlock());  // one Unlock frees it
  EXPECT_EQ(kNoThread, mutex.GetLockedID());
  EXPECT_EQ(0, mutex.IsLockedByCurrentThread());
  EXPECT_EQ(0, mutex.Unlock());
  EXPECT_EQ(1, mutex.Lock());
  EXPECT_NE(0, mutex.Unlock());
}

// A child process that opens a named mutex and locks it, reporting through a
// pipe: 'r' just before Lock, then Lock's result + 'b' ('c' for 1; 'x' when
// it was taken but records the wrong owner). With
// `hold`, it keeps the mutex until the parent writes a byte or goes away.
class Locker {
 public:
  Locker(const C_WString& name, bool hold) : hold_(hold) {
    int report[2];
    int go[2];
    if (pipe(report) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      close(go[1]);
      C_Mutex mutex(name);
      char message = 'r';
      if (write(report[1], &message, 1) != 1) _exit(2);
      message = static_cast<char>('b' + mutex.Lock());
      // The owner is this process's thread, not the parent's it was forked from.
      if (message == 'c' && mutex.GetLockedID() != static_cast<std::uint32_t>(gettid()))
        message = 'x';
      if (write(report[1], &message, 1) != 1) _exit(2);
      if (hold && read(go[0], &message, 1) < 0) _exit(2);
      mutex.Unlock();
      _exit(0);
    }
    close(report[1]);
    close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }
  ~Locker() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(report_);
    close(go_);
  }
  Locker(const Locker&) = delete;
  Locker& operator=(const Locker&) = delete;

  // The next report, or 0 when none comes within `ms`.
  char Next(int ms) {
    pollfd wait{report_, POLLIN, 0};
    char message = 0;
    if (poll(&wait, 1, ms) != 1 || read(report_, &message, 1) != 1) return 0;
    return message;
  }
  // Lets a holding child unlock and end; its exit status.
  int Finish() {
    const char go = 'g';
    if (hold_ && write(go_, &go, 1) != 1) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  bool hold_;
  pid_t pid_ = -1;
  int report_ = -1;
  int go_ = -1;
};

constexpr int kPromptMs = 10000;  // something that must happen
constexpr int kWindowMs = 150;    // time given to something that must not

class NamedMutexTest : public test::PrivateDirTest {
 protected:
  // A lock file must be exactly what excludes the child: it waits while we
  // hold the name and gets it once we let go.
  void ExpectExcludes(const C_WString& name) {
    C_Mutex mutex(name);
    ASSERT_EQ(1, mutex.Lock());
    Locker child(name, false);
    ASSERT_EQ('r', child.Next(kPromptMs));
    EXPECT_EQ(0, child.Next(kWindowMs)) << "the child took a held mutex";
    EXPECT_NE(0, mutex.Unlock());
    EXPECT_EQ('c', child.Next(kPromptMs));
    EXPECT_EQ(0, child.Finish());
  }
};

TEST_F(NamedMutexTest, TwoProcessesExcludeEachOther) { ExpectExcludes(C_WString(u"nokra-test")); }

TEST_F(NamedMutexTest, KilledHolderLeavesItTakeable) {
  const C_WString name(u"abandoned");
  Locker holder(name, true);
  ASSERT_EQ('r', holder.Next(kPromptMs));
  ASSERT_EQ('c', holder.Next(kPromptMs));
  Locker waiter(name, false);
  ASSERT_EQ('r', waiter.Next(kPromptMs));
  EXPECT_EQ(0, waiter.Next(kWindowMs)) << "the holder did not hold it";
  holder.Kill();
  EXPECT_EQ('c', waiter.Next(kPromptMs));
  C_Mutex mutex(name);
  EXPECT_EQ(1, mutex.Lock());
}

TEST_F(NamedMutexTest, NamesOfEveryKindWorkInsideThePrivateDirectory) {
  const std::u16string names[] = {
      u"a/b",
      u"../../escape",
      u"..",
      u"/",
      u"\\Global\\x",
      std::u16string(u"nul\0inside\0", 11),
      u"\u6392\u4ED6\u5236\u5FA1",                // 排他制御
      std::u16string(260, u'\u30ED'),             // 260 units of ロ: 780 bytes
      std::u16string(258, u'a') + u"\U0001F512",  // 260 units, ending with a pair
  };
  for (const std::u16string& name : names) {
    SCOPED_TRACE(Hex(name));
    ExpectExcludes(Wide(name));
  }
  // Nothing outside the private directory, and only lock files and their
  // directories inside it.
  EXPECT_EQ(std::vector<std::string>{"run"}, Entries(dir_));
  EXPECT_EQ(std::vector<std::string>{"nokra"}, Entries(runtime_));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PrivateDir())) {
    const std::string leaf = entry.path().filename().string();
    SCOPED_TRACE(entry.path().string());
    EXPECT_FALSE(entry.is_symlink());
    if (entry.is_directory()) {
      EXPECT_TRUE(leaf == "mutex" || leaf.ends_with(".d"));
    } else {
      EXPECT_TRUE(entry.is_regular_file());
      EXPECT_TRUE(leaf.ends_with(".lock"));
    }
  }
  struct stat facts {};
  ASSERT_EQ(0, stat(PrivateDir().c_str(), &facts));
  EXPECT_EQ(0700u, facts.st_mode & 07777);
}

TEST_F(NamedMutexTest, DifferentNamesAreDifferentMutexes) {
  struct Case {
    std::u16string held;
    std::u16string other;
  };
  const Case cases[] = {
      {u"a", std::u16string(u"a\0", 2)},
      {u"\xD800", u"\xFFFD"},  // a lone surrogate is not its replacement
      {u"Name", u"name"},
      {std::u16string(100, u'a'), std::u16string(101, u'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.held) + " / " + Hex(c.other));
    C_Mutex mutex(Wide(c.held));
    ASSERT_EQ(1, mutex.Lock());
    Locker child(Wide(c.other), false);
    EXPECT_EQ('r', child.Next(kPromptMs));
    EXPECT_EQ('c', child.Next(kPromptMs));
    EXPECT_NE(0, mutex.Unlock());
  }
}

TEST_F(NamedMutexTest, EmptyNameIsAnUnnamedMutex) {
  C_Mutex mutex{C_WString()};
  EXPECT_EQ(1, mutex.Lock());
  EXPECT_NE(0, mutex.Unlock());
  EXPECT_TRUE(Entries(runtime_).empty());
}

TEST_F(NamedMutexTest, TooLongNameNeverLocks) {
  C_Mutex mutex(Wide(std::u16string(261, u'a')));
  EXPECT_EQ(-1, mutex.Lock());
  EXPECT_EQ(kNoThread, mutex.GetLockedID());
  EXPECT_EQ(0, mutex.IsLockedByCurrentThread());
  EXPECT_EQ(0, mutex.Unlock());
}

TEST_F(NamedMutexTest, UnsafePrivateDirectoryIsRefused) {
  const std::string dir = PrivateDir();
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(0, mkdir(elsewhere.c_str(), 0700));
  struct Case {
    const char* why;
    bool needs_root;
    int (*make)(const std::string& dir, const std::string& elsewhere);
  };
  const Case cases[] = {
      {"group-writable", false,
       [](const std::string& d, const std::string&) {
         return mkdir(d.c_str(), 0700) | chmod(d.c_str(), 0770);
       }},
      {"world-writable", false,
       [](const std::string& d, const std::string&) {
         return mkdir(d.c_str(), 0700) | chmod(d.c_str(), 0703);
       }},
      {"another user's", true,
       [](const std::string& d, const std::string&) {
         return mkdir(d.c_str(), 0700) | chown(d.c_str(), 65534, 65534);
       }},
      {"a link to a private directory", false,
       [](const std::string& d, const std::string& e) { return symlink(e.c_str(), d.c_str()); }},
      {"a file", false,
       [](const std::string& d, const std::string&) { return mkfifo(d.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needs_root && geteuid() != 0) continue;  // only root can give files away
    std::filesystem::remove_all(dir);
    ASSERT_EQ(0, c.make(dir, elsewhere));
    C_Mutex mutex(C_WString(u"refused"));
    EXPECT_EQ(-1, mutex.Lock());
    EXPECT_EQ(kNoThread, mutex.GetLockedID());
    EXPECT_EQ(0, mutex.Unlock());
  }
  EXPECT_TRUE(Entries(elsewhere).empty());
  // A private directory made beforehand by the user serves.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  C_Mutex mutex(C_WString(u"accepted"));
  EXPECT_EQ(1, mutex.Lock());
  EXPECT_NE(0, mutex.Unlock());
}

// Runs `body` in a child process that sees `tmp` as /tmp (a private mount
// namespace), so the fallback directory is made in the test's own directory.
// The child's exit status; 77 when the namespace can't be had.
int RunWithTmp(const std::string& tmp, int (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(tmp.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0) {
      _exit(77);
    }
    _exit(body());
  }
  int status = 0;
  if (pid == -1 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Locks a named mutex and checks that its lock file is in the per-user
// directory under /tmp, held there, and free again after Unlock. 0, or the
// step that failed.
int LockInTmp() {
  const std::string base = "/tmp/nokra-" + std::to_string(geteuid());
  std::string file = base;
  for (const std::string& part : platform::lock_file_components(u"fallback")) file += "/" + part;
  C_Mutex mutex(C_WString(u"fallback"));
  if (mutex.Lock() != 1) return 1;
  struct stat facts {};
  if (lstat(base.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
      (facts.st_mode & 07777) != 0700 || facts.st_uid != geteuid()) {
    return 2;
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == -1) return 3;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK;
  if (mutex.Unlock() == 0) return 4;
  const bool freed = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return !held ? 5 : !freed ? 6 : 0;
}

TEST_F(NamedMutexTest, UnusableRuntimeDirectoryFallsBackToTmp) {
  const std::string tmp = dir_ + "/tmp";
  ASSERT_EQ(0, mkdir(tmp.c_str(), 0700));
  ASSERT_EQ(0, chmod(tmp.c_str(), 01777));
  const std::string open_dir = dir_ + "/open";
  ASSERT_EQ(0, mkdir(open_dir.c_str(), 0700));
  ASSERT_EQ(0, chmod(open_dir.c_str(), 0770));
  WriteFile(dir_ + "/file", "");
  struct Case {
    std::string runtime_dir;
    const char* why;
  };
  const Case cases[] = {
      {dir_ + "/missing", "a directory that does not exist"},
      {open_dir, "a directory its group may write"},
      {dir_ + "/file", "a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    setenv("XDG_RUNTIME_DIR", c.runtime_dir.c_str(), 1);
    const int status = RunWithTmp(tmp, LockInTmp);
    if (status == 77) GTEST_SKIP() << "no private mount namespace to put /tmp in";
    EXPECT_EQ(0, status);
  }
  // Nothing was made in the unusable directories, and the fallback held the
  // lock files.
  EXPECT_TRUE(Entries(open_dir).empty());
  EXPECT_EQ(std::vector<std::string>{"nokra-" + std::to_string(geteuid())}, Entries(tmp));
}

}  // namespace
}  // namespace nokra
