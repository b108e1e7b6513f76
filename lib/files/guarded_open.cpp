// Opening a stream without following a link planted in a shared directory.
#include <string>

#include "files/guarded_open_internal.h"
#include "platform/path.h"
#include "platform/shared_dir.h"

namespace nokra::detail {

int open_guarding_links(C_FileStream& file, const C_WString& name, int flags, int permission,
                        bool regular_only) {
  if (name.Empty() || file.IsOpen() != 0) return 0;
  std::string path;
  if (!platform::to_utf8_path(name, path)) return 0;
  const int fd = platform::open_file_guarding_links(path.c_str(), flags, permission, regular_only);
  if (fd == -1) return 0;
  file.SetHandle(fd, 1);
  return 1;
}

}  // namespace nokra::detail
