// The shared/exclusive synchronizer for the threads of one process, a no-op
// stand-in, and the scoped holder.
#pragma once

#include <nokra/export.h>
#include <nokra/sync/c_critical_section.h>
#include <nokra/sync/c_event.h>

namespace nokra {

// A shared/exclusive lock. Lock(0) asks for a shared hold, any other type for
// an exclusive one.
class NOKRA_EXPORT I_Synchronize {
 public:
  I_Synchronize() = default;
  I_Synchronize(const I_Synchronize&) = default;
  I_Synchronize& operator=(const I_Synchronize&) = default;
  virtual ~I_Synchronize() = default;

  // Returns when the lock is held: type 0 shared, other types exclusive.
  virtual void Lock(const int& type) = 0;
  // Undoes one Lock of the calling thread.
  virtual void Unlock() = 0;
  // Shared holds plus the exclusive holder's nesting depth; 0 when free.
  virtual int GetLockCount() const = 0;
  // 1 when the calling thread holds the lock exclusive, else 0.
  virtual int IsLockedByCurrentThread() const = 0;
};

// Any number of threads hold it shared at once; one thread holds it exclusive,
// and only while nobody holds it shared. The exclusive holder may lock again,
// shared or exclusive, and keeps the lock until it has unlocked as often.
// Nothing times out and nothing is reported. Writers have no precedence: new
// shared holders get in while an exclusive locker waits for the others to go.
//
// Caller errors: a thread that holds the lock shared and asks for it exclusive
// waits for itself forever (a shared hold is never upgraded; unlock first);
// while the lock is held exclusive, only its holder may unlock. An Unlock with
// nothing held is ignored. Not copyable.
//
// Example:
//   C_Synchronize lock;  // guards `table`
//   int Find(int key) {
//     C_SynchronizeLock hold(&lock, 0);  // shared: readers run side by side
//     return table.Find(key);
//   }
//   void Store(int key, int value) {
//     C_SynchronizeLock hold(&lock, 1);  // exclusive: waits for the readers
//     table.Store(key, value);
//   }
class NOKRA_EXPORT C_Synchronize : public I_Synchronize {
 public:
  C_Synchronize();
  ~C_Synchronize() override;
  C_Synchronize(const C_Synchronize&) = delete;
  C_Synchronize& operator=(const C_Synchronize&) = delete;

  void Lock(const int& type) override;
  void Unlock() override;
  // Waits while another thread holds the lock exclusive.
  int GetLockCount() const override;
  int IsLockedByCurrentThread() const override;

 private:
  // Lock order: section_, then drained_'s own section. section_ guards
  // lock_count_, lock_type_ and drain_waiters_; the exclusive holder keeps it
  // entered for as long as it holds the lock, which keeps everyone else out.
  int lock_count_;     // shared holds plus the exclusive nesting depth
  int lock_type_;      // 0, or the type the exclusive holder passed
  int drain_waiters_;  // exclusive lockers waiting on drained_
  C_Event drained_;    // set when shared unlocks bring lock_count_ to 0
  mutable C_CriticalSection section_;
};

// A synchronizer that locks nothing: Lock and Unlock do nothing, the queries
// give 0.
class NOKRA_EXPORT C_SynchronizeDummy : public I_Synchronize {
 public:
  void Lock(const int&) override {}
  void Unlock() override {}
  int GetLockCount() const override { return 0; }
  int IsLockedByCurrentThread() const override { return 0; }
};

// Scoped holder: locks a synchronizer with a type on construction and, on
// destruction, unlocks it as often as it locked through this holder. A null
// synchronizer gives a holder that locks nothing. It belongs to the thread that
// constructed it. Not copyable: a copy would unlock once more.
class NOKRA_EXPORT C_SynchronizeLock {
 public:
  C_SynchronizeLock(I_Synchronize* synchronize, const int& type);
  // Unlock(1).
  virtual ~C_SynchronizeLock();
  C_SynchronizeLock(const C_SynchronizeLock&) = delete;
  C_SynchronizeLock& operator=(const C_SynchronizeLock&) = delete;

  // Locks the synchronizer once more with `type`.
  virtual void Lock(const int& type);
  // all 0: unlocks once; otherwise as often as this holder locked. Nothing
  // when this holder holds no lock.
  virtual void Unlock(const int& all);
  // 1 when the synchronizer's lock count is above 0, whoever holds it.
  virtual int IsLocked() const;
  // The synchronizer's IsLockedByCurrentThread.
  virtual int IsLockedByCurrentThread() const;

 private:
  I_Synchronize* target_;  // the synchronizer, or fallback_; never null
  C_SynchronizeDummy fallback_;
  int lock_count_;  // locks taken through this holder and not yet released
};

// Names this family's lock types; it has no members.
class NOKRA_EXPORT LockType {
 public:
  LockType() = default;
  LockType(const LockType&) = default;
  LockType& operator=(const LockType&) = default;
  virtual ~LockType() = default;
};

}  // namespace nokra
