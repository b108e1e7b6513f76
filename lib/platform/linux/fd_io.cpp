// Descriptor reads and writes on POSIX read/write.
#include "platform/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace nokra::platform {

long read_fd(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) return -1;
  }
}

long write_fd(int fd, const void* buffer, std::size_t size) {
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  // write() may take less than asked (signals, pipes); the caller asked for all.
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (put == 0) {  // no progress and no error: give up rather than spin
      errno = EIO;
      return -1;
    }
    done += static_cast<std::size_t>(put);
  }
  if (size == 0 && ::write(fd, bytes, 0) < 0) return -1;
  return static_cast<long>(done);
}

}  // namespace nokra::platform
