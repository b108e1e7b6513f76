// C_Find::SetVtlDir leaves the process's current directory alone while another
// thread opens relative paths.
#include <fcntl.h>
#include <nokra/files/c_find.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include "support/support.h"

namespace nokra {
namespace {

using test::TempDirTest;

// Runs in `home`, which holds a "marker" reading "home"; "other" holds one
// reading "other". The current directory is restored afterwards.
class FindCwdTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(0, mkdir(PathOf("home").c_str(), 0755));
    ASSERT_EQ(0, mkdir(PathOf("other").c_str(), 0755));
    WriteFile(PathOf("home/marker"), "home");
    WriteFile(PathOf("other/marker"), "other");
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_NE(-1, saved_);
    ASSERT_EQ(0, chdir(PathOf("home").c_str()));
  }
  void TearDown() override {
    if (saved_ != -1) {
      EXPECT_EQ(0, fchdir(saved_));
      close(saved_);
    }
    TempDirTest::TearDown();
  }
  int saved_ = -1;
};

// What the relative name "marker" opens now.
std::string ReadMarker() {
  const int fd = open("marker", O_RDONLY | O_CLOEXEC);
  if (fd == -1) return "(none)";
  char buffer[16];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "(empty)";
}

TEST_F(FindCwdTest, SetVtlDirLeavesTheCurrentDirectoryAlone) {
  constexpr int kRounds = 2000;
  std::latch start(2);
  std::atomic<bool> done{false};
  int wrong = 0;
  int reads = 0;
  std::thread reader([&] {
    start.arrive_and_wait();
    while (!done.load()) {
      if (ReadMarker() != "home") ++wrong;
      ++reads;
    }
  });
  start.arrive_and_wait();
  C_Find find;
  int stored = 0;
  const C_WString other = WPathOf("other");
  for (int i = 0; i < kRounds; ++i) stored += find.SetVtlDir(other);
  done = true;
  reader.join();

  EXPECT_EQ(kRounds, stored);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(0, wrong) << "of " << reads << " relative opens";
  EXPECT_EQ("home", ReadMarker());
  // The stored directory is usable from here.
  ASSERT_EQ(1, find.Start(u"mark*", 1));
  EXPECT_EQ(5, find.GetSize(u"marker"));
}

}  // namespace
}  // namespace nokra
