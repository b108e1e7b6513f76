// Directories and plain-file checks: the current directory, creating and
// removing one directory, and whether a file can be opened for reading. Paths
// are UTF-8 and NUL-terminated. Functions returning int give 0 on success and
// -1 with errno set on failure.
#pragma once

#include <string>

namespace nokra::platform {

// The current directory's path bytes into `path`; false (errno set, `path`
// emptied) when it can't be had, for example because it was removed.
bool current_directory(std::string& path);

// Creates one directory with permission 0777 less the umask. Atomic: of several
// callers, only one succeeds. Fails with EEXIST when the name exists (a file
// included) and ENOENT when a parent is missing.
int make_directory(const char* path);

// Removes an empty directory.
int remove_directory(const char* path);

// True when `path` opens for reading and is not a directory.
bool is_readable_file(const char* path);

}  // namespace nokra::platform
