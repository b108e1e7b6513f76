// Opening the trace log and settings files, which often live in shared
// directories such as /tmp, without following a planted symbolic link.
#pragma once

#include <nokra/files/c_file_stream.h>
#include <nokra/strings/c_string.h>

namespace nokra::detail {

// C_FileStream::Open(name, flags, permission) for `file`, except that a
// symbolic link at `name` in a directory writable by others and sticky is
// refused unless it belongs to this process's user or to the directory's
// owner. 1 opened; 0 for an empty name, an open stream, a refused link or a
// failed open. The stream holds the descriptor as its own, without a name:
// its GetFileName stays empty. With `regular_only`, anything but a regular
// file is refused too.
int open_guarding_links(C_FileStream& file, const C_WString& name, int flags, int permission,
                        bool regular_only = false);

}  // namespace nokra::detail
