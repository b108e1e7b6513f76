// The calling thread's id.
#pragma once

#include <cstdint>

namespace nokra::platform {

namespace detail {
// The calling thread's id once fetched, else 0. Inline readers keep the lock
// fast paths free of a call.
extern constinit thread_local std::uint32_t t_thread_id;
// Fetches the id from the system and caches it in t_thread_id.
std::uint32_t fetch_thread_id();
}  // namespace detail

// The id the system gives the calling thread, unique among the live threads of
// every process. Never 0 and never all bits set, so callers may keep
// 0xFFFFFFFF for "no thread".
inline std::uint32_t current_thread_id() {
  const std::uint32_t id = detail::t_thread_id;
  return id != 0 ? id : detail::fetch_thread_id();
}

}  // namespace nokra::platform
