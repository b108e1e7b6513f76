// Opening files in directories that other users may write into, such as /tmp.
//
// In a directory that is writable by others and sticky, anyone can plant a
// symbolic link at a name another user is about to open, and so make that
// user write wherever the link points. Such a link is refused unless it
// belongs to the user opening it or to the directory's owner, which is the
// rule the kernel's protected_symlinks setting applies; here it holds whether
// or not the kernel applies it.
#pragma once

#include <cstdint>

namespace nokra::platform {

// ---- Rule (no system calls)

// What the link rule looks at.
struct LinkFacts {
  std::uint32_t dir_mode;    // permission bits of the directory holding the link
  std::uint32_t dir_owner;   // its owner
  std::uint32_t link_owner;  // the link's owner
};

// True when user `uid` may follow the link: the directory is not both sticky
// and writable by others, or the link is the user's own or the directory
// owner's.
bool may_follow_link(const LinkFacts& facts, std::uint32_t uid);

// ---- Opening

// open_file (file.h) for a log, settings or lock file, except when the last
// component of `path` is a symbolic link that may_follow_link refuses for this
// process's effective user: then -1 with EACCES, and nothing is opened or
// created. A link that passes is followed as open_file would. Links on the
// way to the directory are followed as usual. With `regular_only`, anything
// but a regular file (a device, FIFO or directory, even through a link) fails
// with EINVAL or EISDIR, and no device or FIFO is opened. The descriptor, or
// -1 with errno.
int open_file_guarding_links(const char* path, int flags, int permission,
                             bool regular_only = false);

}  // namespace nokra::platform
