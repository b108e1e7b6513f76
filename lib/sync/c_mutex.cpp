// C_Mutex: an in-process mutex, with a named lock file beside it when named.
#include <nokra/sync/c_event.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

#include "platform/named_lock.h"
#include "platform/thread.h"

namespace nokra {
namespace detail {

// Threads of this process queue on `held`, since one lock-file descriptor
// can't exclude the threads sharing it; the holder then takes the file lock,
// which excludes every other object and process.
struct MutexHandle {
  std::mutex mutex;
  std::condition_variable freed;
  bool held = false;  // guarded by mutex
  int fd = -1;        // the lock file of a named mutex
};

}  // namespace detail
namespace {

void release_in_process(detail::MutexHandle& handle) {
  {
    std::lock_guard<std::mutex> guard(handle.mutex);
    handle.held = false;
  }
  handle.freed.notify_one();
}

}  // namespace

C_Mutex::C_Mutex() : handle_(new detail::MutexHandle), locked_thread_(kNoThread) {}

C_Mutex::C_Mutex(const C_WString& name) : handle_(nullptr), locked_thread_(kNoThread) {
  if (name.Empty()) {
    handle_ = new detail::MutexHandle;
    return;
  }
  const int fd = platform::open_named_lock(
      std::u16string_view(name.GetString(), static_cast<std::size_t>(name.Length())));
  if (fd == -1) return;
  handle_ = new detail::MutexHandle;
  handle_->fd = fd;
}

C_Mutex::~C_Mutex() {
  if (handle_ == nullptr) return;
  if (handle_->fd != -1) platform::close_named_lock(handle_->fd);
  delete handle_;
}

int C_Mutex::Lock() {
  const std::uint32_t me = platform::current_thread_id();
  if (locked_thread_.load(std::memory_order_relaxed) == me) return 0;
  if (handle_ == nullptr) return -1;
  {
    std::unique_lock<std::mutex> guard(handle_->mutex);
    handle_->freed.wait(guard, [this] { return !handle_->held; });
    handle_->held = true;
  }
  if (handle_->fd != -1 && platform::lock_named(handle_->fd) == -1) {
    release_in_process(*handle_);
    return -1;
  }
  locked_thread_.store(me, std::memory_order_relaxed);
  return 1;
}

int C_Mutex::Unlock() {
  if (locked_thread_.load(std::memory_order_relaxed) != platform::current_thread_id()) return 0;
  locked_thread_.store(kNoThread, std::memory_order_relaxed);
  const bool released = handle_->fd == -1 || platform::unlock_named(handle_->fd) == 0;
  release_in_process(*handle_);
  return released ? 1 : 0;
}

int C_Mutex::IsLockedByCurrentThread() const {
  return locked_thread_.load(std::memory_order_relaxed) == platform::current_thread_id() ? 1 : 0;
}

std::uint32_t C_Mutex::GetLockedID() const {
  return locked_thread_.load(std::memory_order_relaxed);
}

}  // namespace nokra
