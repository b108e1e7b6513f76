// Runs a built program the way a user does (arguments, environment, working
// directory, standard input) and collects its output and exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace nokra::test {

struct ToolResult {
  // The exit status; 128 + the signal number when a signal ended the program, as
  // a shell reports it; -1 when it could not be started (`err` then says why).
  int status = -1;
  std::string out;
  std::string err;
};

struct ToolOptions {
  // The directory the program runs in; empty: the caller's.
  std::string working_directory;
  // Bytes for its standard input; none: /dev/null.
  std::optional<std::string> input;
  // Milliseconds from the start after which it is killed (SIGKILL, status
  // 137); 0: no limit.
  int timeout_ms = 0;
};

// A program started with posix_spawn. `args` follow the program name (argv[0]
// is `path`); `env` is its whole environment ("NAME=value" entries), so nothing
// leaks in from the test's own. The signal mask is emptied; signal dispositions
// are inherited, as across exec. Several may run at once: output waits in its
// pipe until Wait collects it.
class ToolProcess {
 public:
  ToolProcess(const std::string& path, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const ToolOptions& options = {});
  // Waits for the program when Wait was not called.
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // Feeds the input, collects both outputs until the program ends and returns
  // the result. Later calls return the same result.
  ToolResult Wait();

 private:
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string input_;
  int timeout_ms_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool waited_ = false;
  ToolResult result_;
};

// Starts the program and waits for it.
ToolResult RunTool(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const ToolOptions& options = {});

}  // namespace nokra::test
