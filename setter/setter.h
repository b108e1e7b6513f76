// The encoding setter: rewrites the java.encoding value of an SDK's Ant rules file.
#pragma once

#include <nokra/strings/c_string.h>

#include <ostream>
#include <vector>

namespace nokra::setter {

// Runs the tool. args[0] is the program name, args[1] the wanted encoding
// (default "SJIS") or one of -h, --help, --version, args[2] the SDK directory
// (default: `android_home`). Messages go to `out` as UTF-8. Returns the exit
// status: 0 done (or nothing to change, or help shown), 1 the file could not
// be opened, understood or updated, 2 bad usage (an unknown option, or an
// encoding that can't stand in the attribute). Runs on one file take turns
// through a lock. A rewrite goes through a rollback journal: a failed update
// leaves the file as it was, and a run that finds a rewrite cut short (the
// process killed) puts the old bytes back before it reads.
int run_setter(const std::vector<C_WString>& args, const C_WString& android_home,
               std::ostream& out);

// UTF-8 bytes (argv, environment) to UTF-16; invalid bytes become U+FFFD.
C_WString from_utf8(const char* text);

// A directory's path bytes (argv, environment) as a name that opens the same
// directory: bytes outside valid UTF-8 are kept (escaped), not replaced.
C_WString from_path(const char* bytes);

}  // namespace nokra::setter
