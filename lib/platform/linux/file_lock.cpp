// Byte-range locks as open-file-description locks.
#include "platform/file_lock.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace nokra::platform {
namespace {

bool valid_range(std::int64_t start, std::int64_t count) {
  // A length of 0 would mean "to the end of the file and beyond".
  return start >= 0 && count > 0 && start <= std::numeric_limits<std::int64_t>::max() - count;
}

struct flock make_range(short type, std::int64_t start, std::int64_t count) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(start);
  range.l_len = static_cast<off_t>(count);
  range.l_pid = 0;  // required to be 0 for open-file-description locks
  return range;
}

}  // namespace

LockTry try_lock_range(int fd, std::int64_t start, std::int64_t count) {
  if (!valid_range(start, count)) return LockTry::kFailed;
  const int access = ::fcntl(fd, F_GETFL);
  if (access == -1) return LockTry::kFailed;
  // An exclusive lock needs a descriptor open for writing (EBADF otherwise).
  const short type = (access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  struct flock range = make_range(type, start, count);
  // Open-file-description locks, not classic fcntl locks: classic locks belong
  // to the process, so a second stream here would never conflict, and closing
  // any descriptor of the file would drop all of our locks.
  if (::fcntl(fd, F_OFD_SETLK, &range) == 0) return LockTry::kLocked;
  if (errno == EAGAIN || errno == EACCES) return LockTry::kBusy;
  return LockTry::kFailed;
}

int unlock_range(int fd, std::int64_t start, std::int64_t count) {
  if (!valid_range(start, count)) {
    errno = EINVAL;
    return -1;
  }
  struct flock range = make_range(F_UNLCK, start, count);
  return ::fcntl(fd, F_OFD_SETLK, &range);
}

}  // namespace nokra::platform
