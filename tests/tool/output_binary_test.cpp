// Where `-o` writes, run through the built binary: every kind of target and
// the state it is left in after a good run and after a failed one, and the
// temporary file removed when a signal ends the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "tool/tool_test_util.h"

namespace nokra {
namespace {

using test::Golden;
using test::kGolden;
using test::Nokra;
using test::ReadAll;
using test::ToolResult;

class OutputTarget : public test::TempDirTest {
 protected:
  // Every entry of the directory tree: kind and content (a link's target).
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      const std::string path = e.path().string();
      if (e.is_symlink()) {
        entries[path] = "link to " + std::filesystem::read_symlink(e.path()).string();
      } else if (e.is_regular_file()) {
        entries[path] = "file " + ReadAll(path);
      } else {
        entries[path] = "other";
      }
    }
    return entries;
  }
  static struct stat Lstat(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
    return st;
  }
  static std::vector<std::string> Convert(const std::string& target, const std::string& input) {
    return {"convert", "--from", "SJIS", "--to", "UTF-8", "-o", target, input};
  }
};

TEST_F(OutputTarget, EachKindOfFileIsReplacedWholeOrLeftAsItWas) {
  const std::string input = kGolden + "/text.sjis";
  const std::string converted = Golden("text.utf8");
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* why;
    std::function<std::string()> setup;             // makes the target; returns the -o operand
    std::function<void(const std::string&)> check;  // the state after a good run
  };
  const Case cases[] = {
      {"a regular file keeps its mode",
       [&] {
         WriteFile(PathOf("plain.txt"), "old\n");
         ::chmod(PathOf("plain.txt").c_str(), 0640);
         return PathOf("plain.txt");
       },
       [&](const std::string& target) {
         EXPECT_EQ(converted, ReadFile(target));
         EXPECT_EQ(0640u, Lstat(target).st_mode & 07777);
       }},
      {"a symlink is followed: the link stays, the real file gets the text",
       [&] {
         WriteFile(PathOf("real.txt"), "old\n");
         ::chmod(PathOf("real.txt").c_str(), 0604);
         ::symlink("real.txt", PathOf("link.txt").c_str());
         return PathOf("link.txt");
       },
       [&](const std::string& target) {
         EXPECT_TRUE(S_ISLNK(Lstat(target).st_mode));
         EXPECT_EQ(converted, ReadFile(PathOf("real.txt")));
         EXPECT_EQ(0604u, Lstat(PathOf("real.txt")).st_mode & 07777);
       }},
      {"a symlink to a file not made yet makes that file",
       [&] {
         ::symlink("made.txt", PathOf("dangling.txt").c_str());
         return PathOf("dangling.txt");
       },
       [&](const std::string& target) {
         EXPECT_TRUE(S_ISLNK(Lstat(target).st_mode));
         EXPECT_EQ(converted, ReadFile(PathOf("made.txt")));
       }},
      {"two hard links: written in place, both names see the text",
       [&] {
         WriteFile(PathOf("a.txt"), std::string(1000, 'x'));  // longer than the new text
         ::link(PathOf("a.txt").c_str(), PathOf("b.txt").c_str());
         return PathOf("a.txt");
       },
       [&](const std::string& target) {
         EXPECT_EQ(converted, ReadFile(PathOf("b.txt")));
         EXPECT_EQ(Lstat(target).st_ino, Lstat(PathOf("b.txt")).st_ino);
         EXPECT_EQ(2u, Lstat(target).st_nlink);
       }},
      {"another user's file keeps its owner and group (root only)",
       [&] {
         WriteFile(PathOf("theirs.txt"), "old\n");
         if (root) {
           EXPECT_EQ(0, ::chown(PathOf("theirs.txt").c_str(), 65534, 65534));
         }
         return PathOf("theirs.txt");
       },
       [&](const std::string& target) {
         EXPECT_EQ(converted, ReadFile(target));
         if (root) {
           EXPECT_EQ(65534u, Lstat(target).st_uid);
           EXPECT_EQ(65534u, Lstat(target).st_gid);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string target = c.setup();
    const auto before = Snapshot();
    // An input fails: every file as it was, no temporary file left.
    ToolResult r = Nokra(Convert(target, PathOf("missing")));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(before, Snapshot());
    // A write fails (a file-size limit): the same. Standard error is closed,
    // so a file the tool opens would take its number if nothing kept it.
    const int status = test::ForkTool(Convert(target, input), [] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {100, 100};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::close(2);
    });
    EXPECT_EQ(1, status);
    EXPECT_EQ(before, Snapshot());
    r = Nokra(Convert(target, input));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    c.check(target);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
  }
}

TEST_F(OutputTarget, FifosAndDevicesAreWrittenDirectly) {
  const std::string input = kGolden + "/text.sjis";
  // A FIFO: its reader gets the text and it stays a FIFO.
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ToolResult r = Nokra(Convert(fifo, input));
  EXPECT_EQ(0, r.status) << r.err;
  std::string got(4096, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(Golden("text.utf8"), got);
  EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));

  // Names for the tool's own descriptors: the output goes where they point.
  r = Nokra(Convert("/dev/stdout", input));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(Golden("text.utf8"), r.out);
  const std::string log = PathOf("log.txt");
  WriteFile(log, "kept\n");
  const int status = test::ForkTool(Convert("/dev/fd/1", input), [&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ::dup2(fd, 1);
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ("kept\n" + Golden("text.utf8"), ReadFile(log)) << "appended, as the shell's >>";

  // Devices of our own where root may make them (a device replaced by a file
  // is the fault this guards against, so the system's own are not risked as
  // root); else the system's /dev/full, which no other user can replace.
  std::string null_device;
  std::string full_device = "/dev/full";
  if (::geteuid() == 0) {
    null_device = PathOf("null");
    full_device = PathOf("full");
    if (::mknod(null_device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
        ::mknod(full_device.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
      GTEST_SKIP() << "root may not make devices here";
    }
  }
  if (!null_device.empty()) {
    r = Nokra(Convert(null_device, input));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(S_ISCHR(Lstat(null_device).st_mode));
  }
  r = Nokra(Convert(full_device, input));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("nokra: " + full_device + ": No space left on device\n", r.err);
  EXPECT_TRUE(S_ISCHR(Lstat(full_device).st_mode));
}

TEST_F(OutputTarget, ReadOnlyDirectory) {
  // As another user when run as root, who may write anywhere.
  const bool root = ::geteuid() == 0;
  const std::string ro = PathOf("ro");
  ASSERT_EQ(0, ::mkdir(ro.c_str(), 0755));
  WriteFile(ro + "/file.txt", "old\n");
  ASSERT_EQ(0, ::chmod((ro + "/file.txt").c_str(), 0666));
  ASSERT_EQ(0, ::chmod(ro.c_str(), 0555));
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  const ino_t inode = Lstat(ro + "/file.txt").st_ino;
  const std::string err_path = PathOf("err.txt");
  const auto run = [&](const std::string& target) {
    const int status = test::ForkTool(Convert(target, kGolden + "/text.sjis"), [&] {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(err, 2);
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    });
    return status;
  };
  // A file the user may write: written in place, nothing else appears.
  EXPECT_EQ(0, run(ro + "/file.txt")) << ReadAll(err_path);
  EXPECT_EQ(Golden("text.utf8"), ReadFile(ro + "/file.txt"));
  EXPECT_EQ(inode, Lstat(ro + "/file.txt").st_ino);
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(ro),
                             std::filesystem::directory_iterator()));
  // A new file can't be made there.
  EXPECT_EQ(1, run(ro + "/new.txt"));
  EXPECT_EQ("nokra: " + ro + "/new.txt: Permission denied\n", ReadAll(err_path));
  ::chmod(ro.c_str(), 0755);
}

TEST_F(OutputTarget, AFileTheUserCannotGiveAwayIsWrittenInPlace) {
  // Another user's file, writable by all, in a directory all may write: a new
  // file could not get its owner, so the text goes into the file itself.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the other user's file";
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0777));
  const std::string target = PathOf("theirs.txt");
  WriteFile(target, "old\n");
  ASSERT_EQ(0, ::chown(target.c_str(), 65534, 65534));
  ASSERT_EQ(0, ::chmod(target.c_str(), 0666));
  const ino_t inode = Lstat(target).st_ino;
  const int status = test::ForkTool(Convert(target, kGolden + "/text.sjis"), [] {
    if (::setgid(65533) != 0 || ::setuid(65533) != 0) ::_exit(126);
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ(Golden("text.utf8"), ReadFile(target));
  const struct stat st = Lstat(target);
  EXPECT_EQ(inode, st.st_ino);
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(0666u, st.st_mode & 07777);
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));
}

TEST_F(OutputTarget, SignalsRemoveTheTemporaryFile) {
  const std::string target = PathOf("out.txt");
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    WriteFile(target, "old\n");
    int fds[2];
    ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC));
    // The tool waits on standard input with its temporary file made.
    const pid_t pid =
        test::StartTool({"convert", "--from", "SJIS", "--to", "UTF-8", "-o", target}, [&] {
          ::dup2(fds[0], 0);
          ::signal(sig, SIG_DFL);
        });
    ::close(fds[0]);
    ASSERT_TRUE(test::WriteAllTo(fds[1], "abc"));
    const auto files = [&] {
      return std::distance(std::filesystem::directory_iterator(dir_),
                           std::filesystem::directory_iterator());
    };
    for (int i = 0; i < 500 && files() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(2, files()) << "the temporary file";
    ::kill(pid, sig);
    EXPECT_EQ(128 + sig, test::WaitTool(pid));
    ::close(fds[1]);
    EXPECT_EQ(1, files());
    EXPECT_EQ("old\n", ReadFile(target));
  }
}

TEST_F(OutputTarget, InPlaceReplacesEachFileOnlyWhenItsOwnConversionSucceeded) {
  WriteFile(PathOf("a.txt"), Golden("text.sjis"));
  WriteFile(PathOf("same.txt"), "ASCII only\n");
  const ino_t same_inode = Lstat(PathOf("same.txt")).st_ino;
  ASSERT_EQ(0, ::mkdir(PathOf("dir").c_str(), 0755));
  WriteFile(PathOf("z.txt"), Golden("text.sjis"));
  const ToolResult r =
      Nokra({"convert", "-f", "SJIS", "-t", "UTF-8", "--in-place", PathOf("a.txt"),
             PathOf("same.txt"), PathOf("missing.txt"), PathOf("dir"), PathOf("z.txt")});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("nokra: " + PathOf("missing.txt") + ": No such file or directory\n" +
                "nokra: " + PathOf("dir") + ": Is a directory\n" +
                "nokra: 2 file(s) converted, 1 unchanged, 2 failed\n",
            r.err);
  EXPECT_EQ(Golden("text.utf8"), ReadFile(PathOf("a.txt")));
  EXPECT_EQ(Golden("text.utf8"), ReadFile(PathOf("z.txt")));
  EXPECT_EQ(same_inode, Lstat(PathOf("same.txt")).st_ino) << "an unchanged file is not rewritten";
  EXPECT_EQ(4, std::distance(std::filesystem::directory_iterator(dir_),
                             std::filesystem::directory_iterator()));
}

}  // namespace
}  // namespace nokra
