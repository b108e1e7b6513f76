// Thread ids from gettid, cached per thread.
#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

namespace nokra::platform::detail {

// gettid is a system call each time; the locks ask for the id on every entry.
constinit thread_local std::uint32_t t_thread_id = 0;

namespace {

// A forked child's only thread has a new id but inherits the parent's cache.
void forget_thread_id() { t_thread_id = 0; }

}  // namespace

std::uint32_t fetch_thread_id() {
  static const int registered = ::pthread_atfork(nullptr, nullptr, forget_thread_id);
  static_cast<void>(registered);
  // Thread ids are positive and below the kernel's pid limit (at most 2^22).
  const auto id = static_cast<std::uint32_t>(::gettid());
  t_thread_id = id;
  return id;
}

}  // namespace nokra::platform::detail
