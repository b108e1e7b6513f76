// The millisecond tick for measuring waits, and sleeping.
#pragma once

#include <cstdint>

namespace nokra::platform {

// Milliseconds from a fixed point in the past, on a clock that never jumps;
// wraps after about 49.7 days, so compare ticks by unsigned difference.
std::uint32_t tick_ms();

// Suspends the calling thread for at least `ms` milliseconds.
void sleep_ms(std::uint32_t ms);

}  // namespace nokra::platform
