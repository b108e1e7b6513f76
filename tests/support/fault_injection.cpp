// strace-driven fault injection for the crash tests.
#include "support/fault_injection.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace nokra::test {

std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return std::string();
}

std::map<std::string, int> CountCalls(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& env,
                                      const std::vector<std::string>& calls) {
  std::map<std::string, int> counts;
  for (const std::string& call : calls) counts[call] = 0;
  char log[] = "/tmp/nokra-strace-XXXXXX";
  const int fd = mkstemp(log);
  if (fd == -1) return counts;
  close(fd);
  std::string filter;
  for (const std::string& call : calls) filter += (filter.empty() ? "" : ",") + call;
  std::vector<std::string> strace_args = {"-qq", "-o", log, "-e", "trace=" + filter, "--", program};
  strace_args.insert(strace_args.end(), args.begin(), args.end());
  RunTool(StracePath(), strace_args, env);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos) continue;
    const auto found = counts.find(line.substr(0, paren));
    if (found != counts.end()) ++found->second;
  }
  std::remove(log);
  return counts;
}

ToolResult RunWithFault(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& call, int n,
                        const std::string& fault) {
  std::vector<std::string> strace_args = {
      "-qq",
      "-o",
      "/dev/null",
      "-e",
      "trace=" + call,
      "-e",
      "inject=" + call + ":" + fault + ":when=" + std::to_string(n),
      "--",
      program};
  strace_args.insert(strace_args.end(), args.begin(), args.end());
  return RunTool(StracePath(), strace_args, env);
}

std::string RunWithLittleSpace(const std::string& dir, std::size_t bytes,
                               const std::function<std::string()>& body, bool* mounted) {
  // Whether mounting works is found out in a child too, so the test process's
  // own mounts never change.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string options = "size=" + std::to_string(bytes);
    const bool own_mount = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("nokra-test", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!own_mount) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    }
    const std::string report = (own_mount ? "M" : "L") + body();
    if (write(pipe_fds[1], report.data(), report.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0 || report.empty()) {
    return "the child failed (status " + std::to_string(status) + ")";
  }
  *mounted = report[0] == 'M';
  return report.substr(1);
}

void MemoryTempDirTest::SetUp() {
  struct stat st;
  if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode) || access("/dev/shm", W_OK) != 0) {
    TempDirTest::SetUp();
    return;
  }
  dir_ = "/dev/shm/nokra-XXXXXX";
  ASSERT_NE(mkdtemp(dir_.data()), nullptr);
}

}  // namespace nokra::test
