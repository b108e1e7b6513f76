// The calling thread's id.
#pragma once

#include <cstdint>

namespace nokra::platform {

// The id the system gives the calling thread, unique among the live threads of
// every process. Never 0 and never all bits set, so callers may keep
// 0xFFFFFFFF for "no thread". Cheap after the first call on a thread.
std::uint32_t current_thread_id();

}  // namespace nokra::platform
