// The encoding setter: rewrites the java.encoding value of an SDK's Ant rules file.
#pragma once

#include <nokra/strings/c_string.h>

#include <ostream>
#include <vector>

namespace nokra::setter {

// Runs the tool. args[0] is the program name, args[1] the wanted encoding
// (default "SJIS"), args[2] the SDK directory (default: android_home). Messages
// go to `out` as UTF-8. Returns the exit status: 0 done, 1 failed.
int run_setter(const std::vector<C_WString>& args, const C_WString& android_home, std::ostream& out);

}  // namespace nokra::setter
