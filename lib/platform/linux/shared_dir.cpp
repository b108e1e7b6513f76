// Opening a file without following a link planted in a shared directory.
#include "platform/shared_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/linux/posix_internal.h"

namespace nokra::platform {
namespace {

using detail::retry_on_eintr;

// A link may be swapped for a file (or back) between two looks at it; a few
// tries settle that, and a name that keeps changing fails.
constexpr int kTries = 4;

// Opens `leaf` in the open directory `dir`. The leaf is first opened without
// following a link; only when it is one, and the rule allows it, is it opened
// again following it. The directory and the link are looked at through the
// descriptor and by name inside it, so neither can be swapped for another in
// between; and in a sticky directory only the link's owner, the directory's
// owner or root can replace a link the rule allowed.
int open_leaf(int dir, const char* leaf, int posix_flags, mode_t mode) {
  for (int i = 0; i < kTries; ++i) {
    const int fd =
        retry_on_eintr(-1, [&] { return ::openat(dir, leaf, posix_flags | O_NOFOLLOW, mode); });
    if (fd != -1 || errno != ELOOP) return fd;
    struct stat dir_facts {};
    struct stat link_facts {};
    if (::fstat(dir, &dir_facts) == -1) return -1;
    if (::fstatat(dir, leaf, &link_facts, AT_SYMLINK_NOFOLLOW) == -1) {
      if (errno == ENOENT) continue;  // removed meanwhile
      return -1;
    }
    if (!S_ISLNK(link_facts.st_mode)) continue;  // replaced meanwhile
    const LinkFacts facts{static_cast<std::uint32_t>(dir_facts.st_mode & 07777),
                          static_cast<std::uint32_t>(dir_facts.st_uid),
                          static_cast<std::uint32_t>(link_facts.st_uid)};
    if (!may_follow_link(facts, static_cast<std::uint32_t>(::geteuid()))) {
      errno = EACCES;
      return -1;
    }
    return retry_on_eintr(-1, [&] { return ::openat(dir, leaf, posix_flags, mode); });
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

int open_file_guarding_links(const char* path, int flags, int permission, bool regular_only) {
  int posix_flags = 0;
  mode_t mode = 0;
  if (!detail::posix_open_args(flags, permission, posix_flags, mode)) return -1;
  if (regular_only) {
    if (detail::names_non_regular(path)) return -1;
    posix_flags |= O_NONBLOCK | O_NOCTTY;
  }
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::string leaf(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  // A path ending in "/" names a directory, which open refuses by itself.
  if (leaf.empty()) {
    const int fd = retry_on_eintr(-1, [&] { return ::open(path, posix_flags, mode); });
    return regular_only ? detail::keep_regular(fd) : fd;
  }
  std::string dir_path = slash == std::string_view::npos ? std::string(".")
                         : slash == 0                    ? std::string("/")
                                                         : std::string(whole.substr(0, slash));
  const int dir = retry_on_eintr(
      -1, [&] { return ::open(dir_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (dir == -1) return -1;
  int fd = open_leaf(dir, leaf.c_str(), posix_flags, mode);
  const int error = errno;
  ::close(dir);
  errno = error;
  return regular_only ? detail::keep_regular(fd) : fd;
}

}  // namespace nokra::platform
