// The nokra tool: converts, detects, escapes and decodes Japanese text from files
// or standard input, through the library's streaming converter.
#pragma once

#include <string>
#include <vector>

namespace nokra::tool {

// What the tool takes from its process besides the arguments.
struct ToolEnv {
  int stdin_fd = 0;                 // read when no input file (or "-") is named
  bool stderr_is_terminal = false;  // --progress shows only on a terminal
};

// Runs the tool. args[0] is the program name, args[1] the subcommand (or
// --help / --version), the rest its options and operands, all as UTF-8 bytes.
// Output goes to `out_fd` (or to the -o file), messages to `err_fd`. Returns
// the exit status: 0 done; 1 an input could not be read or the output could
// not be written (the message names the file; the other inputs are still
// processed; a -o file is left as it was); 2 bad usage. A closed pipe on
// `out_fd` ends the run at once with status 1 and no message.
int run_nokra(const std::vector<std::string>& args, const ToolEnv& env, int out_fd, int err_fd);

}  // namespace nokra::tool
