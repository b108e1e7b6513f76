// The synchronization classes beside the standard library's: uncontended
// critical-section entry, shared holds from 1 to 8 threads, and an event
// round trip between two threads.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <nokra/sync/c_critical_section.h>
#include <nokra/sync/c_event.h>
#include <nokra/sync/c_synchronize.h>

namespace {

using nokra::C_CriticalLock;
using nokra::C_CriticalSection;
using nokra::C_Event;
using nokra::C_Synchronize;

// ClobberMemory stops the compiler from folding the empty section away or moving memory accesses
// across Enter and Leave.
void EnterLeaveNokra(benchmark::State& state) {
  C_CriticalSection section;
  for (auto _ : state) {
    section.Enter();
    benchmark::ClobberMemory();
    section.Leave();
  }
}

// The peer is a recursive mutex because the nested benchmark below enters C_CriticalSection again
// from the thread already holding it.
void EnterLeaveStd(benchmark::State& state) {
  std::recursive_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
}

// A second, nested entry by the holder.
void NestedEnterLeaveNokra(benchmark::State& state) {
  C_CriticalSection section;
  // The outer entry before the loop makes every timed Enter a nested one; the Leave after the loop
  // balances it.
  section.Enter();
  for (auto _ : state) {
    section.Enter();
    benchmark::ClobberMemory();
    section.Leave();
  }
  section.Leave();
}

void NestedEnterLeaveStd(benchmark::State& state) {
  std::recursive_mutex mutex;
  mutex.lock();
  for (auto _ : state) {
    mutex.lock();
    benchmark::ClobberMemory();
    mutex.unlock();
  }
  mutex.unlock();
}

// The lock is built and destroyed each iteration, so the time includes its constructor and
// destructor; no standard peer is registered for it.
void ScopedLockNokra(benchmark::State& state) {
  C_CriticalSection section;
  for (auto _ : state) {
    C_CriticalLock lock(&section);
    benchmark::ClobberMemory();
  }
}

// Shared holds: every thread of the run takes and releases one lock.
C_Synchronize g_synchronize;
// Globals, so that every thread of a multi-threaded run shares one lock.
std::shared_mutex g_shared_mutex;

void SharedLockNokra(benchmark::State& state) {
  for (auto _ : state) {
    // Registered as SharedLock, with lock_shared as its peer.
    g_synchronize.Lock(0);
    benchmark::ClobberMemory();
    g_synchronize.Unlock();
  }
}

void SharedLockStd(benchmark::State& state) {
  for (auto _ : state) {
    g_shared_mutex.lock_shared();
    benchmark::ClobberMemory();
    g_shared_mutex.unlock_shared();
  }
}

void ExclusiveLockNokra(benchmark::State& state) {
  // Local and used by one thread, so each Lock(1) is uncontended.
  C_Synchronize lock;
  for (auto _ : state) {
    lock.Lock(1);
    benchmark::ClobberMemory();
    lock.Unlock();
  }
}

void ExclusiveLockStd(benchmark::State& state) {
  std::shared_mutex lock;
  for (auto _ : state) {
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
  }
}

// One round trip: this thread sets `ping` and waits for `pong`; a partner
// thread waits for `ping`, resets it and sets `pong`.
void EventRoundTripNokra(benchmark::State& state) {
  C_Event ping;
  C_Event pong;
  bool stop = false;  // written before the last ping, read after it
  std::thread partner([&] {
    for (;;) {
      ping.Wait(-1);
      // Resetting ping before setting pong makes the next SetEvent from the timing thread start a
      // new round instead of being taken as the old one.
      ping.ResetEvent();
      const bool last = stop;
      pong.SetEvent();
      if (last) return;
    }
  });
  for (auto _ : state) {
    ping.SetEvent();
    pong.Wait(-1);
    // Without this reset the next Wait would return at once on the old pong.
    pong.ResetEvent();
  }
  // One extra ping wakes the partner, which reads stop as true, sets pong and returns; join then
  // waits for it.
  stop = true;
  ping.SetEvent();
  partner.join();
}

void EventRoundTripStd(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable ping_changed;
  std::condition_variable pong_changed;
  bool ping = false;  // guarded by mutex
  bool pong = false;
  bool stop = false;
  std::thread partner([&] {
    // The partner holds the mutex at all times except while waiting, so it never misses a change
    // to ping.
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ping_changed.wait(lock, [&] { return ping; });
      ping = false;
      pong = true;
      pong_changed.notify_one();
      if (stop) return;
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    ping = true;
    ping_changed.notify_one();
    // The wait releases the mutex, which lets the partner take it and answer.
    pong_changed.wait(lock, [&] { return pong; });
    pong = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Setting stop and ping under one lock makes the partner wake with stop already true; the
    // notify comes after the lock is released.
    stop = true;
    ping = true;
  }
  ping_changed.notify_one();
  partner.join();
}

}  // namespace

BENCHMARK(EnterLeaveNokra)->Name("EnterLeave/nokra");
BENCHMARK(EnterLeaveStd)->Name("EnterLeave/std_recursive_mutex");
BENCHMARK(NestedEnterLeaveNokra)->Name("NestedEnterLeave/nokra");
BENCHMARK(NestedEnterLeaveStd)->Name("NestedEnterLeave/std_recursive_mutex");
BENCHMARK(ScopedLockNokra)->Name("ScopedLock/nokra");
// ThreadRange runs 1, 2, 4 and 8 threads; real time is reported because the CPU time of a single
// thread leaves out time spent waiting for the shared lock.
BENCHMARK(SharedLockNokra)->Name("SharedLock/nokra")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(SharedLockStd)->Name("SharedLock/std_shared_mutex")->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(ExclusiveLockNokra)->Name("ExclusiveLock/nokra");
BENCHMARK(ExclusiveLockStd)->Name("ExclusiveLock/std_shared_mutex");
BENCHMARK(EventRoundTripNokra)->Name("EventRoundTrip/nokra")->UseRealTime();
BENCHMARK(EventRoundTripStd)->Name("EventRoundTrip/std_condition_variable")->UseRealTime();
BENCHMARK_MAIN();
