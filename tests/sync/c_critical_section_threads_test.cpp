// C_CriticalSection and C_CriticalLock between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include <nokra/sync/c_critical_section.h>

namespace nokra {
namespace {

// Time given to a thread to do something it must not do.
constexpr auto kWindow = std::chrono::milliseconds(100);

// After two Enters and one Leave, the main thread holds one entry. The other thread must block in
// Enter until that entry goes. `left` is set to 1 just before the final Leave, so the other thread
// can check that it got in only afterwards.
TEST(CriticalSectionThreads, SecondThreadWaitsForTheLastLeave) {
  C_CriticalSection section;
  section.Enter();
  section.Enter();
  section.Leave();
  std::atomic<int> left{0};  // Leave calls by the main thread still owed
  std::atomic<bool> entered{false};
  std::latch started(1);
  int seen_count = -1;
  int seen_owned_before = -1;
  std::thread other([&] {
    seen_owned_before = section.IsLockedByCurrentThread();
    section.Leave();  // not the holder: ignored
    started.count_down();
    section.Enter();
    entered = true;
    EXPECT_EQ(1, left.load()) << "entered before the holder's last Leave";
    seen_count = section.GetEnterCount();
    section.Leave();
  });
  started.wait();
  // The sleep gives the other thread time to enter by mistake; the count checked below shows its
  // Leave did not drop the main thread's entry.
  std::this_thread::sleep_for(kWindow);
  EXPECT_FALSE(entered.load());
  EXPECT_EQ(1, section.GetEnterCount());
  EXPECT_EQ(1, section.IsLockedByCurrentThread());
  left = 1;
  section.Leave();
  other.join();
  EXPECT_EQ(0, seen_owned_before);
  EXPECT_EQ(1, seen_count);
  EXPECT_EQ(0, section.GetEnterCount());
}

// Each round reads counter under the outer lock and writes it under a nested inner one. A lost
// update would leave the total below 4 × 10000 = 40000.
TEST(CriticalSectionThreads, NestedHoldersExcludeEachOther) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 10000;
  C_CriticalSection section;
  long counter = 0;  // guarded by section; TSan checks the exclusion
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        C_CriticalLock outer(&section);
        const long before = counter;
        {
          C_CriticalLock inner(&section);
          inner.Lock();
          counter = before + 1;
        }
        EXPECT_EQ(1, outer.IsLockedByCurrentThread());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(kThreads * kRounds, counter);
  EXPECT_EQ(0, section.GetEnterCount());
}

// mine enters in its constructor and is released at once so that holder can take the section. The
// latch `held` orders the checks after holder's entry, and `done` keeps that entry in place until
// the checks end.
TEST(CriticalLockThreads, IsLockedSeesAnotherThreadsHold) {
  C_CriticalSection section;
  C_CriticalLock mine(&section);
  mine.Unlock(1);
  std::latch held(1);
  std::latch done(1);
  std::thread holder([&] {
    C_CriticalLock lock(&section);
    held.count_down();
    done.wait();
  });
  held.wait();
  EXPECT_EQ(1, mine.IsLocked());
  EXPECT_EQ(0, mine.IsLockedByCurrentThread());
  done.count_down();
  holder.join();
  EXPECT_EQ(0, mine.IsLocked());
}

}  // namespace
}  // namespace nokra
