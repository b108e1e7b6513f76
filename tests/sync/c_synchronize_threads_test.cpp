// C_Synchronize between threads: shared holders side by side, exclusive
// holders alone, and a mixed stress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include <nokra/sync/c_synchronize.h>

namespace nokra {
namespace {

// Time given to a thread to do something it must not do.
constexpr auto kWindow = std::chrono::milliseconds(100);

TEST(SynchronizeThreads, SharedHoldersThenAWriterAfterThem) {
  C_Synchronize lock;
  std::latch both_hold(3);  // two readers and the main thread
  std::latch release(1);
  std::atomic<int> unlocked{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      lock.Lock(0);
      EXPECT_EQ(0, lock.IsLockedByCurrentThread());
      both_hold.count_down();  // both hold at once, or this never completes
      release.wait();
      unlocked.fetch_add(1);
      lock.Unlock();
    });
  }
  both_hold.arrive_and_wait();
  EXPECT_EQ(2, lock.GetLockCount());

  std::latch writer_started(1);
  int seen_unlocked = -1;
  std::thread writer([&] {
    writer_started.count_down();
    lock.Lock(1);
    seen_unlocked = unlocked.load();
    EXPECT_EQ(1, lock.IsLockedByCurrentThread());
    lock.Unlock();
  });
  writer_started.wait();
  std::this_thread::sleep_for(kWindow);
  release.count_down();
  for (std::thread& reader : readers) reader.join();
  writer.join();
  EXPECT_EQ(2, seen_unlocked);
  EXPECT_EQ(0, lock.GetLockCount());
}

TEST(SynchronizeThreads, ReadersWaitForTheWritersLastUnlock) {
  C_Synchronize lock;
  lock.Lock(1);
  lock.Lock(1);
  lock.Lock(0);
  ASSERT_EQ(3, lock.GetLockCount());
  ASSERT_EQ(1, lock.IsLockedByCurrentThread());
  std::atomic<int> unlocks{0};
  std::latch started(2);
  int seen[2] = {-1, -1};
  std::vector<std::thread> others;
  for (int i = 0; i < 2; ++i) {
    others.emplace_back([&, i] {
      started.count_down();
      lock.Lock(i);  // one reader, one writer
      seen[i] = unlocks.load();
      lock.Unlock();
    });
  }
  started.wait();
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(kWindow / 2);
    unlocks.fetch_add(1);
    lock.Unlock();
  }
  for (std::thread& other : others) other.join();
  EXPECT_EQ(3, seen[0]);
  EXPECT_EQ(3, seen[1]);
  EXPECT_EQ(0, lock.GetLockCount());
}

TEST(SynchronizeThreads, StrayUnlockLeavesTheWriterHolding) {
  C_Synchronize lock;
  lock.Lock(1);
  std::thread stray([&] { lock.Unlock(); });  // holds nothing
  std::this_thread::sleep_for(kWindow);
  EXPECT_EQ(1, lock.IsLockedByCurrentThread());
  EXPECT_EQ(1, lock.GetLockCount());
  lock.Unlock();
  stray.join();
  EXPECT_EQ(0, lock.GetLockCount());
  lock.Lock(1);  // not left with a negative count to wait for
  lock.Unlock();
}

// Writers keep two fields equal; a reader that ever sees them differ saw a
// half-done change. The fields are plain, so TSan also checks the ordering.
TEST(SynchronizeThreads, StressOfMixedHolds) {
  constexpr int kThreads = 8;
  constexpr int kOperations = 10000;
  C_Synchronize lock;
  std::int64_t first = 0;
  std::int64_t second = 0;
  std::atomic<int> torn{0};
  std::atomic<std::int64_t> writes{0};
  std::atomic<int> finished{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(t);
      start.arrive_and_wait();
      for (int i = 0; i < kOperations; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        switch (state % 8) {
          case 0: {  // exclusive, nesting both kinds
            C_SynchronizeLock hold(&lock, 1);
            ++first;
            std::this_thread::yield();  // widens the half-done moment
            hold.Lock(0);
            hold.Lock(2);
            if (first != second + 1) torn.fetch_add(1);
            ++second;
            writes.fetch_add(1);
            break;
          }
          case 1: {  // exclusive, by hand
            lock.Lock(1);
            ++first;
            ++second;
            writes.fetch_add(1);
            lock.Unlock();
            break;
          }
          default: {  // shared, sometimes twice
            C_SynchronizeLock hold(&lock, 0);
            if (state & 8) hold.Lock(0);
            const std::int64_t seen = first;
            std::this_thread::yield();
            if (seen != second) torn.fetch_add(1);
            EXPECT_EQ(0, hold.IsLockedByCurrentThread());
            break;
          }
        }
      }
      finished.fetch_add(1);
    });
  }
  // A deadlock fails here instead of hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (finished.load() < kThreads && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (finished.load() < kThreads) {
    ADD_FAILURE() << "deadlock: " << kThreads - finished.load() << " threads still running";
    std::abort();
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(writes.load(), first);
  EXPECT_EQ(writes.load(), second);
  EXPECT_EQ(0, lock.GetLockCount());
}

}  // namespace
}  // namespace nokra
