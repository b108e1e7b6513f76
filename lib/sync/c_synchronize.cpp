// C_Synchronize and its scoped holder.
#include <nokra/sync/c_synchronize.h>

namespace nokra {

C_Synchronize::C_Synchronize() : lock_count_(0), lock_type_(0), drain_waiters_(0) {
  drained_.SetEvent();
}

C_Synchronize::~C_Synchronize() = default;

void C_Synchronize::Lock(const int& type) {
  if (type == 0) {
    // Blocks only while another thread holds the lock exclusive: it keeps the
    // section entered. The exclusive holder itself re-enters and nests.
    section_.Enter();
    ++lock_count_;
    section_.Leave();
    return;
  }
  if (section_.IsLockedByCurrentThread() != 0) {
    ++lock_count_;  // the exclusive holder nests
    return;
  }
  section_.Enter();
  while (lock_count_ != 0) {
    // Reset and count ourselves in under the section: the shared unlock that
    // drains the count tests for waiters and sets the event under it too, so
    // the wake-up can't fall between.
    ++drain_waiters_;
    drained_.ResetEvent();
    section_.Leave();
    drained_.Wait(-1);
    section_.Enter();
    --drain_waiters_;
  }
  ++lock_count_;
  lock_type_ = type;
  // The section stays entered until the last Unlock.
}

void C_Synchronize::Unlock() {
  // Only the exclusive holder holds the section between calls; testing the
  // owner rather than the lock type alone keeps a stray Unlock from another
  // thread from ending someone else's exclusive hold.
  if (section_.IsLockedByCurrentThread() != 0 && lock_type_ != 0) {
    if (lock_count_ == 1) {
      lock_count_ = 0;
      lock_type_ = 0;
      section_.Leave();
    } else if (lock_count_ > 1) {
      --lock_count_;
    }
    return;
  }
  section_.Enter();
  --lock_count_;
  if (lock_count_ == 0) {
    // Only a waiting exclusive locker needs the event; the shared path stays
    // as cheap as one section entry when nobody waits.
    if (drain_waiters_ != 0) drained_.SetEvent();
  } else if (lock_count_ < 0) {
    lock_count_ = 0;  // nothing was held
  }
  section_.Leave();
}

int C_Synchronize::GetLockCount() const {
  C_CriticalLock hold(&section_);
  return lock_count_;
}

int C_Synchronize::IsLockedByCurrentThread() const { return section_.IsLockedByCurrentThread(); }

C_SynchronizeLock::C_SynchronizeLock(I_Synchronize* synchronize, const int& type)
    : target_(synchronize != nullptr ? synchronize : &fallback_), lock_count_(0) {
  Lock(type);
}

C_SynchronizeLock::~C_SynchronizeLock() { Unlock(1); }

void C_SynchronizeLock::Lock(const int& type) {
  target_->Lock(type);
  ++lock_count_;
}

void C_SynchronizeLock::Unlock(const int& all) {
  if (lock_count_ == 0) return;
  const int times = all == 0 ? 1 : lock_count_;
  lock_count_ -= times;
  for (int i = 0; i < times; ++i) target_->Unlock();
}

int C_SynchronizeLock::IsLocked() const { return target_->GetLockCount() > 0 ? 1 : 0; }

int C_SynchronizeLock::IsLockedByCurrentThread() const {
  return target_->IsLockedByCurrentThread();
}

}  // namespace nokra
