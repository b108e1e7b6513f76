// C_Event and C_Mutex between threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include <nokra/sync/c_event.h>

#include "private_dir_fixture.h"

namespace nokra {
namespace {

// Time given to a thread to do something it must not do.
constexpr auto kWindow = std::chrono::milliseconds(100);

// Both waiters wait without a time limit. set_called is stored before SetEvent, so a waiter that
// finds it false returned too early.
TEST(EventThreads, OneSetReleasesEveryWaiter) {
  C_Event event;
  std::atomic<bool> set_called{false};
  std::latch started(2);
  std::vector<std::thread> waiters;
  int results[2] = {-1, -1};
  bool early[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&, i] {
      started.count_down();
      results[i] = event.Wait(-1);
      early[i] = !set_called.load();
    });
  }
  started.wait();
  std::this_thread::sleep_for(kWindow);  // let both reach the wait
  set_called = true;
  event.SetEvent();
  for (std::thread& waiter : waiters) waiter.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0, results[i]);
    EXPECT_FALSE(early[i]) << "waiter " << i << " returned before SetEvent";
  }
  EXPECT_EQ(1, event.IsSignal());  // a wait leaves a manual-reset event set
}

// The 60 s time-out is far beyond the 30 s bound, so the check fails only if the wait ran to its
// time-out instead of ending at SetEvent.
TEST(EventThreads, TimedWaitEndsWhenSet) {
  C_Event event;
  std::latch started(1);
  int result = -1;
  std::thread waiter([&] {
    started.count_down();
    result = event.Wait(60000);
  });
  started.wait();
  const auto start = std::chrono::steady_clock::now();
  event.SetEvent();
  waiter.join();
  EXPECT_EQ(0, result);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// Lock returns 1 when it takes the mutex and 0 when the caller already holds it; holds are not
// counted. The other thread's Unlock is refused with 0, and its Lock blocks until the main thread
// unlocks.
TEST(MutexThreads, OtherThreadsWaitAndCantUnlock) {
  C_Mutex mutex;
  ASSERT_EQ(1, mutex.Lock());
  ASSERT_EQ(0, mutex.Lock());
  const std::uint32_t me = mutex.GetLockedID();
  std::atomic<bool> unlocked{false};
  std::latch refused(1);
  int foreign_unlock = -1;
  int foreign_owned = -1;
  int lock_result = -1;
  bool took_early = false;
  std::thread other([&] {
    foreign_owned = mutex.IsLockedByCurrentThread();
    foreign_unlock = mutex.Unlock();
    refused.count_down();
    lock_result = mutex.Lock();
    took_early = !unlocked.load();
    // GetLockedID reports the kernel thread id of the thread that holds the mutex.
    EXPECT_EQ(static_cast<std::uint32_t>(gettid()), mutex.GetLockedID());
    EXPECT_NE(0, mutex.Unlock());
  });
  refused.wait();
  EXPECT_EQ(0, foreign_unlock);
  EXPECT_EQ(0, foreign_owned);
  EXPECT_EQ(me, mutex.GetLockedID());  // the refused Unlock changed nothing
  std::this_thread::sleep_for(kWindow);
  unlocked = true;
  EXPECT_NE(0, mutex.Unlock());
  other.join();
  EXPECT_EQ(1, lock_result);
  EXPECT_FALSE(took_early);
}

class NamedMutexThreads : public test::PrivateDirTest {};

// Each thread builds its own C_Mutex with one shared name. An ASSERT failure inside the lambda
// returns only from that thread's lambda.
TEST_F(NamedMutexThreads, ObjectsOfOneNameExcludeEachOther) {
  constexpr int kThreads = 3;
  constexpr int kRounds = 300;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      C_Mutex mutex(C_WString(u"shared-name"));
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(1, mutex.Lock());
        // fetch_add returns the previous value, so anything but 0 means another thread was inside
        // at the same time.
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
        ASSERT_NE(0, mutex.Unlock());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, overlaps.load());
}

TEST_F(NamedMutexThreads, OneObjectExcludesItsOwnThreads) {
  // Threads sharing one named object share its lock file descriptor, which
  // alone would not keep them apart.
  C_Mutex mutex(C_WString(u"one-object"));
  ASSERT_EQ(1, mutex.Lock());
  std::atomic<bool> unlocked{false};
  std::latch started(1);
  bool took_early = false;
  std::thread other([&] {
    started.count_down();
    // This Lock must block while the main thread holds the mutex; took_early records whether it
    // returned before `unlocked` was set.
    EXPECT_EQ(1, mutex.Lock());
    took_early = !unlocked.load();
    mutex.Unlock();
  });
  started.wait();
  std::this_thread::sleep_for(kWindow);
  unlocked = true;
  EXPECT_NE(0, mutex.Unlock());
  other.join();
  EXPECT_FALSE(took_early);
}

}  // namespace
}  // namespace nokra
