// What the nokra binary tests share: the built binary, its golden files, and
// ways to run it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace nokra::test {

inline const std::string kTool = NOKRA_TOOL_PATH;
inline const std::string kGolden = NOKRA_GOLDEN_DIR;

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Golden(const std::string& name) { return ReadAll(kGolden + "/" + name); }

// Runs nokra with `args`, an empty environment and `input` on standard input.
inline ToolResult Nokra(const std::vector<std::string>& args, const std::string& input = "") {
  ToolOptions options;
  options.input = input;
  options.timeout_ms = 60000;
  return RunTool(kTool, args, {}, options);
}

// Starts nokra in a forked child after `setup` (run in the child: descriptors,
// signals, limits, user). Returns the child's id.
inline pid_t StartTool(const std::vector<std::string>& args, const std::function<void()>& setup) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    setup();
    std::vector<char*> argv = {const_cast<char*>(kTool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kTool.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for a child; its status as a shell shows it.
inline int WaitTool(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// Writes all of `bytes` to a descriptor.
inline bool WriteAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Runs nokra in a forked child after `setup`; its status.
inline int ForkTool(const std::vector<std::string>& args, const std::function<void()>& setup) {
  return WaitTool(StartTool(args, setup));
}

}  // namespace nokra::test
