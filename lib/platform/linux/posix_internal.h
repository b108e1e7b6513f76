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

}  // namespace nokra::platform::detail
