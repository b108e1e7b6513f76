// C_Event: a manual-reset event on a mutex and a condition variable.
#include <nokra/sync/c_event.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace nokra {
namespace detail {

// The state Wait reads: `set` under `mutex`, kept beside the section-guarded signaled_ that
// IsSignal returns; SetEvent and ResetEvent write both.
struct EventHandle {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;  // guarded by mutex
};

}  // namespace detail

C_Event::C_Event() : handle_(new detail::EventHandle), signaled_(0) {}

C_Event::~C_Event() {
  delete handle_;
  handle_ = nullptr;
}

// Sets the event until ResetEvent; notify_all runs after the guard is released, and every waiter
// wakes because a manual-reset event stays set for all of them.
void C_Event::SetEvent() {
  C_CriticalLock lock(&section_);
  signaled_ = 1;
  if (handle_ == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(handle_->mutex);
    handle_->set = true;
  }
  handle_->changed.notify_all();
}

void C_Event::ResetEvent() {
  C_CriticalLock lock(&section_);
  signaled_ = 0;
  if (handle_ == nullptr) return;
  std::lock_guard<std::mutex> guard(handle_->mutex);
  handle_->set = false;
}

// Returns 0 once the event is set, 1 when the time-out passes first, and 2 with no handle; -1
// waits without limit. The predicate rechecks `set`, so a spurious wake-up doesn't end the wait.
int C_Event::Wait(int milliseconds) {
  if (handle_ == nullptr) return 2;
  detail::EventHandle& event = *handle_;
  std::unique_lock<std::mutex> guard(event.mutex);
  const auto is_set = [&event] { return event.set; };
  if (milliseconds == -1) {
    event.changed.wait(guard, is_set);
    return 0;
  }
  // The steady clock: a wall-clock change must not stretch or cut a time-out.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<std::uint32_t>(milliseconds));
  return event.changed.wait_until(guard, deadline, is_set) ? 0 : 1;
}

int C_Event::IsSignal() const {
  C_CriticalLock lock(&section_);
  return signaled_;
}

void* C_Event::GetHandle() const { return handle_; }

C_CriticalSection* C_Event::GetCriticalSection() const { return &section_; }

}  // namespace nokra
