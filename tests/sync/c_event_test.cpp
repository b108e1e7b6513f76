// C_Event on one thread: the flag, waits and time-outs.
#include <gtest/gtest.h>

#include <chrono>

#include <nokra/sync/c_event.h>

namespace nokra {
namespace {

// Wait returns 1 on time-out and 0 when the event is set; Wait(0) only polls.
TEST(Event, NewEventIsNotSet) {
  C_Event event;
  EXPECT_EQ(0, event.IsSignal());
  EXPECT_EQ(1, event.Wait(0));
  EXPECT_NE(nullptr, event.GetHandle());
  C_Event other;
  EXPECT_NE(event.GetHandle(), other.GetHandle());
}

// The event is manual-reset, so waits do not clear it. Wait(-1) has no limit and returns at once
// here because the event is already set.
TEST(Event, StaysSetUntilReset) {
  C_Event event;
  event.SetEvent();
  EXPECT_EQ(0, event.Wait(0));
  EXPECT_EQ(0, event.Wait(0));
  EXPECT_EQ(0, event.Wait(-1));
  EXPECT_EQ(1, event.IsSignal());
  event.SetEvent();  // setting twice changes nothing
  EXPECT_EQ(1, event.IsSignal());
  event.ResetEvent();
  EXPECT_EQ(0, event.IsSignal());
  EXPECT_EQ(1, event.Wait(0));
}

// The lower bound shows the wait really lasted its 50 ms. The 5 s ceiling leaves room for slow
// machines.
TEST(Event, TimedWaitLastsItsTime) {
  C_Event event;
  event.SetEvent();
  event.ResetEvent();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(1, event.Wait(50));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_LT(waited, std::chrono::seconds(5));
}

}  // namespace
}  // namespace nokra
