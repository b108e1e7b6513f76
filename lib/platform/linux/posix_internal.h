// Helpers shared by the Linux implementations of the platform layer.
#pragma once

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

}  // namespace nokra::platform::detail
