// Low-level file descriptors: open by a UTF-8 name, read, write, seek, size,
// truncate, flush to disk, status and removal. Every function returns -1 (and
// leaves errno set) on failure unless it says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

struct stat;

namespace nokra::platform {

// Open flags, share mode and permission bits as the library's callers pass them.
inline constexpr int kOpenReadOnly = 0x0000;
inline constexpr int kOpenWriteOnly = 0x0001;
inline constexpr int kOpenReadWrite = 0x0002;
inline constexpr int kOpenAccessMask = 0x0003;
inline constexpr int kOpenAppend = 0x0008;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenTruncate = 0x0200;
inline constexpr int kOpenExclusive = 0x0400;
inline constexpr int kOpenText = 0x4000;
inline constexpr int kOpenBinary = 0x8000;
inline constexpr int kShareDenyWrite = 0x20;
inline constexpr int kPermissionRead = 0x0100;
inline constexpr int kPermissionWrite = 0x0080;

// Seek origins.
inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

// Opens `path` (UTF-8, NUL-terminated) with the flag and permission numbers
// above; the descriptor is never inherited by child processes. Text and binary
// mode are the same here. A new file is writable when `permission` has the
// write bit, else read-only (the process umask applies). Unknown flag bits are
// ignored; an access mode of 3 fails with EINVAL. Returns the descriptor.
int open_file(const char* path, int flags, int permission);

// open_file for regular files only. A path that names anything else (a FIFO, a
// device, a directory) fails at once, without blocking and without the device
// being opened: EISDIR for a directory, EINVAL for the rest.
int open_regular_file(const char* path, int flags, int permission);

// Closes the descriptor (never retried). 0 on success.
int close_file(int fd);

// One read of up to `count` bytes. Returns the bytes read, 0 at the end of the file.
std::int64_t read_file(int fd, void* buffer, std::size_t count);

// Writes all `count` bytes unless an error stops it. Returns the bytes written,
// or -1 when an error came before any byte was written.
std::int64_t write_file(int fd, const void* data, std::size_t count);

// Moves the position; `origin` is one of the seek origins above (others fail
// with EINVAL). Returns the new position.
std::int64_t seek_file(int fd, std::int64_t offset, int origin);

// The file's length in bytes.
std::int64_t file_size(int fd);

// Cuts or extends (with zero bytes) the file to `length`. 0 on success.
int truncate_file(int fd, std::int64_t length);

// Reserves the disk space for the first `length` bytes, extending the file with
// zero bytes when it is shorter, so later writes there can't run out of space.
// It fails (EFBIG) past the process's file-size limit, which may also raise
// SIGXFSZ. 0 on success; on failure the file may have grown part of the way.
int preallocate_file(int fd, std::int64_t length);

// Writes the file's data and metadata through to the disk. 0 on success.
int sync_file(int fd);

// Fills `record` with the file's status. 0 on success.
int stat_file(int fd, struct stat& record);

// Removes the name `path` (UTF-8). 0 on success.
int remove_file(const char* path);

}  // namespace nokra::platform
