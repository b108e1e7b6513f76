// The name and release of the running operating system.
#pragma once

#include <string>

namespace nokra::platform {

// The system's name and release separated by one space, for example
// "Linux 6.1.0-18-amd64", in the system's bytes. False (text emptied) when the
// system can't tell.
bool system_name_and_release(std::string& text);

}  // namespace nokra::platform
