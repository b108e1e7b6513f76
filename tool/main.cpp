// nokra COMMAND [OPTION]... [FILE]...: converts and inspects Japanese text.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nokra_tool.h"

int main(int argc, char** argv) {
  // Arguments stay UTF-8 bytes, as Linux file names are. SIGPIPE keeps its
  // disposition: by default a closed pipe ends the process quietly.
  std::vector<std::string> args(argv, argv + argc);
  // A closed standard descriptor is opened on /dev/null, so that no file the
  // tool opens takes its number and receives messages or output by mistake.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
      return 1;
    }
  }
  nokra::tool::ToolEnv env;
  env.stdin_fd = STDIN_FILENO;
  env.stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
  return nokra::tool::run_nokra(args, env, STDOUT_FILENO, STDERR_FILENO);
}
