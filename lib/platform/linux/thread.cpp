// Thread ids from gettid, cached per thread.
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

namespace nokra::platform {
namespace {

// gettid is a system call each time; the locks ask for the id on every entry.
thread_local std::uint32_t cached_id = 0;

// A forked child's only thread has a new id but inherits the parent's cache.
void forget_cached_id() { cached_id = 0; }

}  // namespace

std::uint32_t current_thread_id() {
  std::uint32_t id = cached_id;
  if (id == 0) [[unlikely]] {
    static const int registered = ::pthread_atfork(nullptr, nullptr, forget_cached_id);
    static_cast<void>(registered);
    // Thread ids are positive and below the kernel's pid limit (at most 2^22).
    id = static_cast<std::uint32_t>(::gettid());
    cached_id = id;
  }
  return id;
}

}  // namespace nokra::platform
