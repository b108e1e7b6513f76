// Named locks as flock on files below the user's private directory.
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/posix_internal.h"

namespace nokra::platform {
namespace {

using detail::retry_on_eintr;

DirFacts dir_facts(const struct stat& status) {
  return DirFacts{S_ISDIR(status.st_mode), static_cast<std::uint32_t>(status.st_uid),
                  static_cast<std::uint32_t>(status.st_mode & 07777)};
}

// Opens a directory without following a link and checks that it is private.
// Another user could otherwise plant the directory, or a link in its place,
// and watch or hold our locks. A descriptor, or -1 with errno.
int open_private_dir(int at, const char* path) {
  // Creating it first makes it ours with 0700; an existing one is checked.
  if (::mkdirat(at, path, 0700) == -1 && errno != EEXIST) return -1;
  const int fd = retry_on_eintr(
      -1, [&] { return ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (fd == -1) return -1;
  struct stat facts {};
  if (::fstat(fd, &facts) == -1) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!is_private_dir(dir_facts(facts), static_cast<std::uint32_t>(::geteuid()))) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// The private directory's path for this process's user.
std::string private_dir() {
  const auto uid = static_cast<std::uint32_t>(::geteuid());
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat facts {};
  // The variable is the user's own setting, so a link there is followed.
  if (runtime_dir == nullptr || runtime_dir[0] != '/' || ::stat(runtime_dir, &facts) == -1) {
    return private_dir_path(runtime_dir, nullptr, uid);
  }
  const DirFacts dir = dir_facts(facts);
  return private_dir_path(runtime_dir, &dir, uid);
}

}  // namespace

int open_named_lock(std::u16string_view name) {
  const std::vector<std::string> parts = lock_file_components(name);
  if (parts.empty()) {
    errno = EINVAL;
    return -1;
  }
  const std::string base = private_dir();
  int dir = open_private_dir(AT_FDCWD, base.c_str());
  for (std::size_t i = 0; dir != -1 && i + 1 < parts.size(); ++i) {
    const int next = open_private_dir(dir, parts[i].c_str());
    const int error = errno;
    ::close(dir);
    errno = error;
    dir = next;
  }
  if (dir == -1) return -1;
  const int fd = retry_on_eintr(-1, [&] {
    return ::openat(dir, parts.back().c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  const int error = errno;
  ::close(dir);
  errno = error;
  return fd;
}

// flock, not fcntl record locks: flock locks belong to the open file
// description, so two opens of one name in this process exclude each other,
// and a lock never moves to another descriptor of the same file when one closes.
int lock_named(int fd) {
  return retry_on_eintr(-1, [&] { return ::flock(fd, LOCK_EX); });
}

int unlock_named(int fd) { return ::flock(fd, LOCK_UN); }

void close_named_lock(int fd) { ::close(fd); }

}  // namespace nokra::platform
