// Plain reads and writes on an open descriptor.
#pragma once

#include <cstddef>

namespace nokra::platform {

// Reads up to `size` bytes into `buffer`. Returns the bytes read, 0 at end of
// file, -1 on error (errno set). An interrupted read is retried.
long read_fd(int fd, void* buffer, std::size_t size);

// Writes all `size` bytes of `buffer`, going on after partial writes and
// interruptions. Returns `size`, or -1 when a write fails (errno set).
long write_fd(int fd, const void* buffer, std::size_t size);

}  // namespace nokra::platform
