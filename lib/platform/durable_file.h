// Files that take part in crash-safe rewrites: a new private file beside the
// one being changed, an existing one opened without following a link, and the
// directory entry made durable. Paths are UTF-8 and NUL-terminated. Functions
// returning int give -1 with errno set on failure.
#pragma once

#include <cstdint>

namespace nokra::platform {

// Creates `path` for reading and writing, readable by its owner only (0600).
// Fails with EEXIST when the name exists in any form, a symbolic link or a
// dangling one included, so nothing is written through a link. Returns the
// descriptor (never inherited by child processes).
int create_private_file(const char* path);

// Opens an existing regular file for reading without following a symbolic link
// in its last component (ELOOP) and without opening a device or FIFO (EINVAL)
// or a directory (EISDIR).
// ENOENT when there is no such name. Returns the descriptor.
int open_existing_file(const char* path);

// Writes the directory that holds `path` through to the disk, so a file created
// or removed there stays created or removed after a crash. 0 on success.
int sync_parent_directory(const char* path);

// The process's effective user id.
std::uint32_t effective_user_id();

}  // namespace nokra::platform
