// C_CriticalSection and its scoped holder.
#include <nokra/sync/c_critical_section.h>

#include "platform/thread.h"

namespace nokra {

C_CriticalSection::C_CriticalSection() : owner_(kNoThread), enter_count_(0) {}

C_CriticalSection::~C_CriticalSection() = default;

void C_CriticalSection::Enter() {
  const std::uint32_t me = platform::current_thread_id();
  // Re-entry is counted here rather than by a recursive mutex: the owner and
  // count are kept anyway, and the holder is the only thread writing them.
  if (owner_.load(std::memory_order_relaxed) == me) {
    enter_count_.store(enter_count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  section_.lock();
  owner_.store(me, std::memory_order_relaxed);
  enter_count_.store(1, std::memory_order_relaxed);
}

void C_CriticalSection::Leave() {
  // Only the holder may leave: a mutex unlocked by another thread is no lock.
  if (owner_.load(std::memory_order_relaxed) != platform::current_thread_id()) return;
  const std::int32_t count = enter_count_.load(std::memory_order_relaxed) - 1;
  enter_count_.store(count, std::memory_order_relaxed);
  if (count == 0) {
    owner_.store(kNoThread, std::memory_order_relaxed);
    section_.unlock();
  }
}

int C_CriticalSection::IsLockedByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == platform::current_thread_id() ? 1 : 0;
}

int C_CriticalSection::GetEnterCount() const {
  return enter_count_.load(std::memory_order_relaxed);
}

C_CriticalLock::C_CriticalLock(I_CriticalSection* section)
    : target_(section != nullptr ? section : &fallback_), lock_count_(0) {
  Lock();
}

C_CriticalLock::~C_CriticalLock() { Unlock(1); }

void C_CriticalLock::Lock() {
  target_->Enter();
  ++lock_count_;
}

void C_CriticalLock::Unlock(int all) {
  if (lock_count_ == 0) return;
  const int times = all == 0 ? 1 : lock_count_;
  lock_count_ -= times;
  for (int i = 0; i < times; ++i) target_->Leave();
}

int C_CriticalLock::IsLocked() const { return target_->GetEnterCount() > 0 ? 1 : 0; }

int C_CriticalLock::IsLockedByCurrentThread() const { return target_->IsLockedByCurrentThread(); }

}  // namespace nokra
