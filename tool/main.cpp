// nokra COMMAND [OPTION]... [FILE]...: converts and inspects Japanese text.
#include <unistd.h>

#include <string>
#include <vector>

#include "nokra_tool.h"

int main(int argc, char** argv) {
  // Arguments stay UTF-8 bytes, as Linux file names are. SIGPIPE keeps its
  // disposition: by default a closed pipe ends the process quietly.
  std::vector<std::string> args(argv, argv + argc);
  nokra::tool::ToolEnv env;
  env.stdin_fd = STDIN_FILENO;
  env.stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
  return nokra::tool::run_nokra(args, env, STDOUT_FILENO, STDERR_FILENO);
}
