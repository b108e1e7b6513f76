// C_FileStream locks waited for while another thread holds the range.
#include <nokra/files/c_file_stream.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/support.h"

namespace nokra {
namespace {

using namespace nokra::file_open;
using test::TempDirTest;

// Two streams on one file, as two processes would hold it.
class FileLockWaitTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    WriteFile(PathOf("lock"), std::string(64, 'x'));
    const int flags = _O_BINARY | _O_CREAT | _O_RDWR;
    ASSERT_EQ(1, a_.Open(WPathOf("lock"), flags));
    ASSERT_EQ(1, b_.Open(WPathOf("lock"), flags));
  }
  C_FileStream a_;
  C_FileStream b_;
};

TEST_F(FileLockWaitTest, WaitEndsWhenTheHolderUnlocks) {
  ASSERT_EQ(0, a_.Lock(0, 10));
  b_.SetLockWait(true, 10000);
  std::thread holder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(1, a_.Unlock(0, 10));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, b_.Lock(0, 10));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  holder.join();
  EXPECT_GE(elapsed, 100);
  EXPECT_LT(elapsed, 5000);
  EXPECT_EQ(1, a_.Lock(0, 10));  // now b holds it
}

}  // namespace
}  // namespace nokra
