// Byte-range locks owned by one open descriptor. They are advisory: they stop
// other lockers, not readers or writers.
#pragma once

#include <cstdint>

namespace nokra::platform {

enum class LockTry { kLocked, kBusy, kFailed };

// One attempt to lock `count` bytes from `start`, never waits. Ranges locked
// through any other descriptor, in this process or another, give kBusy. The
// lock is exclusive on a descriptor open for writing and shared on a read-only
// one (a read-only descriptor can't hold an exclusive lock): a shared range
// still excludes every exclusive locker. Locking again through the same
// descriptor succeeds, so callers keep track of what they hold. A negative
// start, a count below 1 or a range past the largest offset give kFailed.
LockTry try_lock_range(int fd, std::int64_t start, std::int64_t count);

// Releases `count` bytes from `start`. 0 on success, -1 with errno set.
int unlock_range(int fd, std::int64_t start, std::int64_t count);

}  // namespace nokra::platform
