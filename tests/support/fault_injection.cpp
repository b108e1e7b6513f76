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

// Only these two fixed paths are tried; the first that is executable wins.
std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return std::string();
}

namespace {

// The strace arguments that trace `calls` on `paths` only, then the program.
std::vector<std::string> strace_args(const std::string& log, const std::string& calls,
                                     const std::vector<std::string>& paths,
                                     const std::vector<std::string>& more,
                                     const std::string& program,
                                     const std::vector<std::string>& args) {
  // -o sends the trace to the log and -e limits it to the named calls. Each -P path then narrows
  // it to calls on that path.
  std::vector<std::string> result = {"-qq", "-o", log, "-e", "trace=" + calls};
  for (const std::string& path : paths) {
    result.push_back("-P");
    result.push_back(path);
  }
  result.insert(result.end(), more.begin(), more.end());
  // "--" ends strace's options, so arguments of the program that begin with '-' reach the program.
  result.push_back("--");
  result.push_back(program);
  result.insert(result.end(), args.begin(), args.end());
  return result;
}

// RunTool hands over exactly this list as the environment, so the traced run sees no other
// variables.
const std::vector<std::string> kEnvironment = {"ASAN_OPTIONS=detect_leaks=0"};

}  // namespace

std::map<std::string, int> CountCalls(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& paths,
                                      const std::vector<std::string>& calls) {
  std::map<std::string, int> counts;
  std::string filter;
  for (const std::string& call : calls) {
    // Each asked call starts at 0, so the map has an entry even for calls never made. The filter
    // joins them with commas.
    counts[call] = 0;
    filter += (filter.empty() ? "" : ",") + call;
  }
  char log[] = "/tmp/nokra-strace-XXXXXX";
  // mkstemp creates the log and replaces the Xs in place. Its descriptor is closed because strace
  // opens the log by name. If creation fails, every count stays 0.
  const int fd = mkstemp(log);
  if (fd == -1) return counts;
  close(fd);
  RunTool(StracePath(), strace_args(log, filter, paths, {}, program, args), kEnvironment);
  std::ifstream in(log);
  // A traced line begins with the call's name up to '('. Lines without one, and calls not asked
  // for, are skipped.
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
                        const std::vector<std::string>& paths, const std::string& call, int n,
                        const std::string& fault) {
  // For example "write", "error=EIO" and n = 3 give inject=write:error=EIO:when=3, so only the
  // third write on the paths is hit.
  const std::vector<std::string> inject = {
      "-e", "inject=" + call + ":" + fault + ":when=" + std::to_string(n)};
  return RunTool(StracePath(), strace_args("/dev/null", call, paths, inject, program, args),
                 kEnvironment);
}

std::map<std::string, int> Sweep(const FaultSweep& sweep) {
  // Each run, including this faultless one, begins from `before`. Otherwise a faulted run would
  // see what the previous run left.
  sweep.reset();
  const auto counts = CountCalls(sweep.program, sweep.args, sweep.paths);
  EXPECT_TRUE(sweep.reopened() == sweep.after) << "the run without a fault";
  const auto describe = [&](const std::string& state) {
    return state == sweep.before  ? std::string("the old bytes")
           : state == sweep.after ? std::string("the new bytes")
                                  : "neither: " + Hex(state.substr(0, 64));
  };
  int failures = 0;
  for (const auto& [call, count] : counts) {
    // Every n from 1 to the count is tried for each call. New call numbers stop after five
    // failures.
    for (int n = 1; n <= count && failures < 5; ++n) {
      for (const char* fault : {"signal=SIGKILL", "error=EIO"}) {
        // The kill fault is told from the error fault by its leading 's' of "signal=".
        const bool killed = fault[0] == 's';
        if (!killed && !sweep.errors) continue;
        sweep.reset();
        const ToolResult result =
            RunWithFault(sweep.program, sweep.args, sweep.paths, call, n, fault);
        const std::string state = sweep.reopened();
        const bool fits =
            killed ? result.status == 137 && (state == sweep.before || state == sweep.after)
                   : (result.status == 0 && result.out == sweep.done_out && state == sweep.after) ||
                         (result.status == 1 && result.out == sweep.failed_out &&
                          state == sweep.before);
        if (!fits) {
          ++failures;
          ADD_FAILURE() << fault << " at " << call << " #" << n << ": status " << result.status
                        << ", output '" << result.out << "', the file holds " << describe(state)
                        << "\n"
                        << result.err;
        }
      }
    }
  }
  return counts;
}

std::string RunWithLittleSpace(const std::string& dir, std::size_t bytes,
                               const std::function<std::string()>& body, bool* mounted) {
  // Whether mounting works is found out in a child too, so the test process's
  // own mounts never change.
  int pipe_fds[2];
  // The pipe carries the body's report from the child back to this process.
  if (pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const std::string options = "size=" + std::to_string(bytes);
    // The child moves to its own mount namespace. It makes every mount private so the tmpfs never
    // propagates outward, then mounts a tmpfs of `bytes` on dir. All three steps must succeed.
    const bool own_mount = unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("nokra-test", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!own_mount) {
      // SIGXFSZ is ignored so that a write over the limit fails with EFBIG instead of killing the
      // child.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, bytes};
      // Exit codes 3 and 4 are nonzero, so the parent reports the child as failed.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    }
    // The first byte tells the parent which way space was limited: 'M' for the mount, 'L' for the
    // limit.
    const std::string report = (own_mount ? "M" : "L") + body();
    if (write(pipe_fds[1], report.data(), report.size()) < 0) _exit(4);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string report;
  char buffer[512];
  // The read ends at end of file, once the child has exited and its write end is gone.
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
  // Without a writable /dev/shm directory the ordinary temporary directory is used.
  if (stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode) || access("/dev/shm", W_OK) != 0) {
    TempDirTest::SetUp();
    return;
  }
  dir_ = "/dev/shm/nokra-XXXXXX";
  // mkdtemp fills in the Xs of dir_ in place and creates the directory.
  ASSERT_NE(mkdtemp(dir_.data()), nullptr);
}

}  // namespace nokra::test
