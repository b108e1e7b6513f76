// nokra_pthread_once from many threads at once.
#include <nokra/system/nokra_common.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/support.h"

namespace nokra::common {
namespace {

// Both globals are reset at the start of the test, since the routine cannot take arguments.
std::atomic<int> g_runs{0};
std::atomic<bool> g_finished{false};

// Slow enough that the other threads arrive while it runs.
void SlowRoutine() {
  // The run is counted on entry, but the finish flag is set only after the sleep. Any caller that
  // sees the flag still false has returned before the routine ended.
  g_runs.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_finished.store(true);
}

TEST(PthreadOnce, SixteenThreadsRunTheRoutineOnceAndWaitForIt) {
  g_runs = 0;
  g_finished = false;
  long control = 0;
  constexpr int kThreads = 16;
  // The latch holds all 16 threads until every one has arrived, so their calls overlap.
  std::latch start(kThreads);
  std::atomic<int> returned_early{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      EXPECT_EQ(0, nokra_pthread_once(&control, SlowRoutine));
      // Checking after the return catches any thread that did not wait for the running call to
      // end.
      if (!g_finished.load()) returned_early.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, g_runs.load());
  EXPECT_EQ(0, returned_early.load());
  // 2 is the value the control word holds once the routine has completed.
  EXPECT_EQ(2, control);

  // A later call returns at once without running it.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(0, nokra_pthread_once(&control, SlowRoutine));
  // Returning in less than the routine's 50 ms shows it was not run again.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
  EXPECT_EQ(1, g_runs.load());
}

std::atomic<int> g_attempts{0};

void FailsFirstTime() {
  // Only the first call sleeps and then throws; every later call returns normally.
  if (g_attempts.fetch_add(1) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    throw std::runtime_error("first attempt fails");
  }
}

TEST(PthreadOnce, RoutineThatThrowsLeavesTheWordForTheNextCaller) {
  g_attempts = 0;
  long control = 0;
  std::latch start(2);
  std::atomic<int> threw{0};
  auto call = [&] {
    start.arrive_and_wait();
    try {
      // The exception reaches the caller that ran the failing attempt and is counted below.
      nokra_pthread_once(&control, FailsFirstTime);
    } catch (const std::runtime_error&) {
      threw.fetch_add(1);
    }
  };
  std::thread a(call);
  std::thread b(call);
  a.join();
  b.join();
  // One caller saw the failure; the other took over and ran it to the end.
  EXPECT_EQ(1, threw.load());
  EXPECT_EQ(2, g_attempts.load());
  // The control word ends at 2, because the second attempt completed the run.
  EXPECT_EQ(2, control);
}

TEST(PthreadOnce, NullArguments) {
  // A null control word gives 0 and runs nothing that this test can see. A null routine still
  // marks the word done with 2.
  EXPECT_EQ(0, nokra_pthread_once(nullptr, SlowRoutine));
  long control = 0;
  EXPECT_EQ(0, nokra_pthread_once(&control, nullptr));
  EXPECT_EQ(2, control);
}

}  // namespace
}  // namespace nokra::common
