// C_CriticalSection, C_CriticalDummy and C_CriticalLock on one thread.
#include <gtest/gtest.h>

#include <nokra/sync/c_critical_section.h>

namespace nokra {
namespace {

// Enter nests for the thread that owns the section. The count follows the nesting depth, and the
// section stays owned until the count is back to 0.
TEST(CriticalSection, CountsNestedEntries) {
  C_CriticalSection section;
  EXPECT_EQ(0, section.GetEnterCount());
  EXPECT_EQ(0, section.IsLockedByCurrentThread());
  section.Enter();
  section.Enter();
  EXPECT_EQ(2, section.GetEnterCount());
  EXPECT_EQ(1, section.IsLockedByCurrentThread());
  section.Leave();
  EXPECT_EQ(1, section.GetEnterCount());
  EXPECT_EQ(1, section.IsLockedByCurrentThread());
  section.Leave();
  EXPECT_EQ(0, section.GetEnterCount());
  EXPECT_EQ(0, section.IsLockedByCurrentThread());
}

// A Leave on a section nobody entered leaves the count at 0.
TEST(CriticalSection, LeaveWithNothingEnteredIsIgnored) {
  C_CriticalSection section;
  section.Leave();
  EXPECT_EQ(0, section.GetEnterCount());
  // The section still works afterwards, and an extra Leave does not go negative.
  section.Enter();
  section.Leave();
  section.Leave();
  EXPECT_EQ(0, section.GetEnterCount());
  section.Enter();
  EXPECT_EQ(1, section.GetEnterCount());
  section.Leave();
}

// The dummy's Enter records nothing, so it still reports no entries and no owner.
TEST(CriticalDummy, LocksNothing) {
  C_CriticalDummy dummy;
  dummy.Enter();
  EXPECT_EQ(0, dummy.GetEnterCount());
  EXPECT_EQ(0, dummy.IsLockedByCurrentThread());
  dummy.Leave();
}

// With no section, every call does nothing, including Unlock(1).
TEST(CriticalLock, NullSectionLocksNothing) {
  C_CriticalLock lock(nullptr);
  lock.Lock();
  EXPECT_EQ(0, lock.IsLocked());
  EXPECT_EQ(0, lock.IsLockedByCurrentThread());
  lock.Unlock(1);
}

// The constructor enters once, so two more Locks bring the count to 3. Leaving the scope gives
// back every entry the lock made.
TEST(CriticalLock, LeavesAsOftenAsItEntered) {
  C_CriticalSection section;
  {
    C_CriticalLock lock(&section);
    EXPECT_EQ(1, lock.IsLocked());
    EXPECT_EQ(1, lock.IsLockedByCurrentThread());
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(3, section.GetEnterCount());
  }
  EXPECT_EQ(0, section.GetEnterCount());
  {
    C_CriticalLock lock(&section);
    lock.Lock();
    lock.Lock();
    // Unlock(0) gives back a single entry, 3 → 2; the destructor releases the remaining two.
    lock.Unlock(0);
    EXPECT_EQ(2, section.GetEnterCount());
  }
  EXPECT_EQ(0, section.GetEnterCount());
  EXPECT_EQ(0, section.IsLockedByCurrentThread());
}

// Unlock(1) releases every entry this lock made (the constructor's and Lock's), which leaves only
// the direct Enter. Any Unlock after that does nothing.
TEST(CriticalLock, UnlockAllThenNothingMore) {
  C_CriticalSection section;
  section.Enter();  // an entry the holder does not own
  {
    C_CriticalLock lock(&section);
    lock.Lock();
    lock.Unlock(1);
    EXPECT_EQ(1, section.GetEnterCount());
    lock.Unlock(1);  // holds nothing: ignored
    lock.Unlock(0);
    EXPECT_EQ(1, section.GetEnterCount());
  }
  EXPECT_EQ(1, section.GetEnterCount());
  section.Leave();
}

// Both constructors enter, so the count is 2. The section stays locked after first releases,
// because second still holds it.
TEST(CriticalLock, IsLockedReportsTheSectionNotTheHolder) {
  C_CriticalSection section;
  C_CriticalLock first(&section);
  C_CriticalLock second(&section);
  first.Unlock(1);
  EXPECT_EQ(1, first.IsLocked());
  second.Unlock(1);
  EXPECT_EQ(0, first.IsLocked());
}

}  // namespace
}  // namespace nokra
