// Directories and file checks on POSIX calls.
#include "platform/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/posix_internal.h"

namespace nokra::platform {

bool current_directory(std::string& path) {
  // getcwd wants room for the whole path; grow until it fits.
  path.assign(256, '\0');
  for (;;) {
    if (::getcwd(path.data(), path.size()) != nullptr) {
      path.resize(path.find('\0'));
      return true;
    }
    if (errno != ERANGE) {
      path.clear();
      return false;
    }
    path.assign(path.size() * 2, '\0');
  }
}

int make_directory(const char* path) {
  return detail::retry_on_eintr(-1, [&] { return ::mkdir(path, 0777); });
}

int remove_directory(const char* path) {
  return detail::retry_on_eintr(-1, [&] { return ::rmdir(path); });
}

bool is_readable_file(const char* path) {
  // A directory opens for reading here, unlike on the platform the callers
  // were written for, so it is told apart by its status. O_NONBLOCK keeps a
  // FIFO without a writer from blocking the open.
  const int fd = detail::retry_on_eintr(
      -1, [&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd == -1) return false;
  struct stat record {};
  const bool is_file = ::fstat(fd, &record) == 0 && !S_ISDIR(record.st_mode);
  ::close(fd);
  return is_file;
}

}  // namespace nokra::platform
