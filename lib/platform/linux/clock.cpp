// The millisecond tick on CLOCK_MONOTONIC, and sleeping.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace nokra::platform {

std::uint32_t tick_ms() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void sleep_ms(std::uint32_t ms) {
  struct timespec left {};
  left.tv_sec = static_cast<time_t>(ms / 1000u);
  left.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
  // A signal cuts the sleep short; sleep the rest.
  while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
  }
}

}  // namespace nokra::platform
