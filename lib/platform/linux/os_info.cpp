// The system's name and release from uname.
#include "platform/os_info.h"

#include <sys/utsname.h>

namespace nokra::platform {

bool system_name_and_release(std::string& text) {
  struct utsname names {};
  if (::uname(&names) != 0) {
    text.clear();
    return false;
  }
  text = names.sysname;
  text += ' ';
  text += names.release;
  return true;
}

}  // namespace nokra::platform
