// The MIME table read from the file system.
#include "platform/mime_types.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/file.h"

namespace nokra::platform {

bool read_mime_table(std::string& table) {
  table.clear();
  // The table that mail and web tools on Linux share; the environment may
  // name another (tests name a fixture).
  const char* path = std::getenv("NOKRA_MIME_TYPES");
  if (path == nullptr || *path == '\0') path = "/etc/mime.types";

  const int fd = open_file(path, kOpenReadOnly, kPermissionRead);
  if (fd == -1) return false;
  char chunk[16384];
  std::int64_t n;
  while ((n = read_file(fd, chunk, sizeof chunk)) > 0) {
    table.append(chunk, static_cast<std::size_t>(n));
  }
  const int error = errno;
  close_file(fd);
  if (n < 0) {
    table.clear();
    errno = error;
    return false;
  }
  return true;
}

}  // namespace nokra::platform
