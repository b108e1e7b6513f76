// Low-level file descriptors on POSIX calls.
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/posix_internal.h"

namespace nokra::platform {
namespace detail {

bool posix_open_args(int flags, int permission, int& posix_flags, mode_t& mode) {
  posix_flags = O_CLOEXEC;
  switch (flags & kOpenAccessMask) {
    case kOpenReadOnly:
      posix_flags |= O_RDONLY;
      break;
    case kOpenWriteOnly:
      posix_flags |= O_WRONLY;
      break;
    case kOpenReadWrite:
      posix_flags |= O_RDWR;
      break;
    default:
      errno = EINVAL;
      return false;
  }
  if ((flags & kOpenAppend) != 0) posix_flags |= O_APPEND;
  if ((flags & kOpenCreate) != 0) posix_flags |= O_CREAT;
  if ((flags & kOpenTruncate) != 0) posix_flags |= O_TRUNC;
  if ((flags & kOpenExclusive) != 0) posix_flags |= O_EXCL;
  // The permission only says whether a new file may be written, as on the
  // platform the numbers come from; read access is always granted.
  mode = (permission & kPermissionWrite) != 0 ? 0666 : 0444;
  return true;
}

}  // namespace detail

namespace {

// open(2) with the library's flag and permission numbers plus `extra` POSIX flags.
int open_posix(const char* path, int flags, int permission, int extra) {
  int posix = 0;
  mode_t mode = 0;
  if (!detail::posix_open_args(flags, permission, posix, mode)) return -1;
  return detail::retry_on_eintr(-1, [&] { return ::open(path, posix | extra, mode); });
}

}  // namespace

int open_file(const char* path, int flags, int permission) {
  return open_posix(path, flags, permission, 0);
}

int open_regular_file(const char* path, int flags, int permission) {
  if (detail::names_non_regular(path)) return -1;
  return detail::keep_regular(open_posix(path, flags, permission, O_NONBLOCK | O_NOCTTY));
}

namespace detail {

bool names_non_regular(const char* path) {
  struct stat record;
  if (::stat(path, &record) != 0 || S_ISREG(record.st_mode)) return false;
  errno = S_ISDIR(record.st_mode) ? EISDIR : EINVAL;
  return true;
}

int keep_regular(int fd) {
  if (fd == -1) return -1;
  struct stat record;
  int error = 0;
  if (::fstat(fd, &record) != 0) {
    error = errno;
  } else if (!S_ISREG(record.st_mode)) {
    error = S_ISDIR(record.st_mode) ? EISDIR : EINVAL;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == -1) {
    error = errno;
  }
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace detail

int close_file(int fd) {
  // Linux releases the descriptor even when close reports EINTR; retrying
  // could close a descriptor another thread has just been given.
  return ::close(fd);
}

std::int64_t read_file(int fd, void* buffer, std::size_t count) {
  return detail::retry_on_eintr<ssize_t>(-1, [&] { return ::read(fd, buffer, count); });
}

std::int64_t write_file(int fd, const void* data, std::size_t count) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == -1 && errno == EINTR) {
      continue;
    } else {
      // Bytes already written stay reported; an error before any is -1.
      if (done > 0) break;
      if (n == 0) errno = EIO;
      return -1;
    }
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t seek_file(int fd, std::int64_t offset, int origin) {
  int whence;
  switch (origin) {
    case kSeekBegin:
      whence = SEEK_SET;
      break;
    case kSeekCurrent:
      whence = SEEK_CUR;
      break;
    case kSeekEnd:
      whence = SEEK_END;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

std::int64_t file_size(int fd) {
  struct stat record;
  if (::fstat(fd, &record) != 0) return -1;
  return record.st_size;
}

int truncate_file(int fd, std::int64_t length) {
  return detail::retry_on_eintr(-1, [&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
}

int preallocate_file(int fd, std::int64_t length) {
  // posix_fallocate returns its error instead of setting errno.
  int error;
  do {
    error = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
  } while (error == EINTR);
  if (error == 0) return 0;
  errno = error;
  return -1;
}

int sync_file(int fd) { return ::fsync(fd); }

int stat_file(int fd, struct stat& record) { return ::fstat(fd, &record); }

int remove_file(const char* path) { return ::unlink(path); }

}  // namespace nokra::platform
