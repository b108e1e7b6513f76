// Crash-safe rewrite support on POSIX calls.
#include "platform/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/posix_internal.h"

namespace nokra::platform {

int create_private_file(const char* path) {
  // O_EXCL with O_CREAT never follows a link, dangling or not.
  return detail::retry_on_eintr(
      -1, [&] { return ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
}

int open_existing_file(const char* path) {
  // O_NONBLOCK: a FIFO swapped in for the file must not block the open.
  return detail::keep_regular(detail::retry_on_eintr(
      -1, [&] { return ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
}

int sync_parent_directory(const char* path) {
  const std::string name(path);
  const std::size_t slash = name.rfind('/');
  std::string directory;
  if (slash == std::string::npos) {
    directory = ".";
  } else if (slash == 0) {
    directory = "/";
  } else {
    directory = name.substr(0, slash);
  }
  const int fd = detail::retry_on_eintr(
      -1, [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1) return -1;
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

std::uint32_t effective_user_id() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace nokra::platform
