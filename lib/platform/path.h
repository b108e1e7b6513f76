// File names: the library's UTF-16 names as the platform's path bytes.
#pragma once

#include <string>

#include <nokra/strings/c_string.h>

namespace nokra::platform {

// The UTF-8 bytes of a file name, the encoding of file names here. False for an
// empty name and for one that can't be a path: a NUL unit would name another file.
bool to_utf8_path(const C_WString& name, std::string& path);

}  // namespace nokra::platform
