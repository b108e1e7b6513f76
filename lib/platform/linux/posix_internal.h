// Helpers shared by the Linux implementations of the platform layer.
#pragma once

#include <sys/types.h>

#include <cerrno>

namespace nokra::platform::detail {

// Calls `call` again while it fails with EINTR; returns its last result. `failed`
// is the call's failure value (-1 for most system calls). Never use it around
// close: Linux releases the descriptor even when close reports EINTR.
template <typename Result, typename Call>
Result retry_on_eintr(Result failed, Call call) {
  Result result;
  do {
    result = call();
  } while (result == failed && errno == EINTR);
  return result;
}

// The open(2) flags (O_CLOEXEC always) and the mode of a new file for the
// library's open-flag and permission numbers (file.h). False with EINVAL for
// an access mode of 3.
bool posix_open_args(int flags, int permission, int& posix_flags, mode_t& mode);

// For opening only regular files. The name is checked before the open so that
// no device or FIFO is opened at all (true, with errno EINVAL or EISDIR, when
// `path` names something else), and the descriptor afterwards in case the name
// changed in between; the open itself adds O_NONBLOCK | O_NOCTTY so that a FIFO
// swapped in meanwhile cannot block it.
bool names_non_regular(const char* path);
// Keeps `fd` (-1 passes through) only when it is a regular file, and makes it
// blocking again; otherwise closes it and returns -1 with errno.
int keep_regular(int fd);

}  // namespace nokra::platform::detail
