// C_Synchronize, C_SynchronizeDummy and C_SynchronizeLock on one thread.
#include <gtest/gtest.h>

#include <nokra/sync/c_synchronize.h>

namespace nokra {
namespace {

// Type 0 takes a shared hold. Each Lock(0) adds one to the count, yet IsLockedByCurrentThread
// stays 0 because a shared holder is not recorded as the owner.
TEST(Synchronize, SharedHoldsCountAndAreNotOwned) {
  C_Synchronize lock;
  lock.Lock(0);
  lock.Lock(0);
  EXPECT_EQ(2, lock.GetLockCount());
  EXPECT_EQ(0, lock.IsLockedByCurrentThread());
  lock.Unlock();
  lock.Unlock();
  EXPECT_EQ(0, lock.GetLockCount());
}

TEST(Synchronize, ExclusiveHolderNestsBothKinds) {
  // Any nonzero type takes the exclusive hold. The values 1, 2 and -1 show that only zero means
  // shared.
  for (const int type : {1, 2, -1}) {
    SCOPED_TRACE(type);
    C_Synchronize lock;
    lock.Lock(type);
    EXPECT_EQ(1, lock.IsLockedByCurrentThread());
    // Once this thread owns the lock, further Lock calls of either kind nest instead of waiting on
    // itself, so three calls give a count of 3.
    lock.Lock(1);
    lock.Lock(0);
    EXPECT_EQ(3, lock.GetLockCount());
    lock.Unlock();
    lock.Unlock();
    // Ownership lasts until the count is back to zero: after two of the three unlocks the count is
    // 1 and this thread still owns the lock.
    EXPECT_EQ(1, lock.GetLockCount());
    EXPECT_EQ(1, lock.IsLockedByCurrentThread());
    lock.Unlock();
    EXPECT_EQ(0, lock.GetLockCount());
    EXPECT_EQ(0, lock.IsLockedByCurrentThread());
    // Free again: a shared hold now is a plain shared hold.
    lock.Lock(0);
    EXPECT_EQ(0, lock.IsLockedByCurrentThread());
    lock.Unlock();
  }
}

// An Unlock with no hold leaves the count at 0, not -1. The later Lock(0) and Lock(1) both start
// counting from zero again.
TEST(Synchronize, UnlockWhenFreeIsIgnored) {
  C_Synchronize lock;
  lock.Unlock();
  EXPECT_EQ(0, lock.GetLockCount());
  lock.Lock(0);
  EXPECT_EQ(1, lock.GetLockCount());
  lock.Unlock();
  // Still drains: an exclusive lock does not wait for a hold that never was.
  lock.Lock(1);
  EXPECT_EQ(1, lock.GetLockCount());
  lock.Unlock();
}

TEST(SynchronizeDummy, LocksNothing) {
  C_SynchronizeDummy dummy;
  dummy.Lock(1);
  EXPECT_EQ(0, dummy.GetLockCount());
  EXPECT_EQ(0, dummy.IsLockedByCurrentThread());
  dummy.Unlock();
}

// With a null synchronizer the guard's Lock calls do nothing, and both queries report 0.
TEST(SynchronizeLock, NullSynchronizerLocksNothing) {
  C_SynchronizeLock hold(nullptr, 1);
  hold.Lock(0);
  EXPECT_EQ(0, hold.IsLocked());
  EXPECT_EQ(0, hold.IsLockedByCurrentThread());
}

// The guard counts the holds it takes: type 1 at construction plus two Lock calls makes 3, and its
// destructor releases all of them.
TEST(SynchronizeLock, ReleasesEveryLockItTook) {
  C_Synchronize lock;
  {
    C_SynchronizeLock hold(&lock, 1);
    hold.Lock(1);
    hold.Lock(0);
    EXPECT_EQ(3, lock.GetLockCount());
    EXPECT_EQ(1, hold.IsLocked());
    EXPECT_EQ(1, hold.IsLockedByCurrentThread());
  }
  EXPECT_EQ(0, lock.GetLockCount());
  EXPECT_EQ(0, lock.IsLockedByCurrentThread());
  {
    C_SynchronizeLock hold(&lock, 0);
    hold.Lock(0);
    // The guard starts with two holds; Unlock(0) brings the lock count down to 1. After Unlock(1)
    // the guard reports no hold, and the scope still ends with a count of 0.
    hold.Unlock(0);
    EXPECT_EQ(1, lock.GetLockCount());
    hold.Unlock(1);
    EXPECT_EQ(0, hold.IsLocked());
    hold.Unlock(1);  // holds nothing: ignored
  }
  EXPECT_EQ(0, lock.GetLockCount());
}

}  // namespace
}  // namespace nokra
