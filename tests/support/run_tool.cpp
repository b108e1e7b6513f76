// Runs a built program on posix_spawn with pipes for its standard streams.
#include "support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace nokra::test {
namespace {

void close_fd(int& fd) {
  // fd is reset to -1, so closing it a second time does nothing.
  if (fd != -1) ::close(fd);
  fd = -1;
}

// NULL-terminated pointers into `strings`, for argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  // The pointers point into the strings' own buffers, so `strings` must stay alive and unchanged
  // while they are used.
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Reads what is there; false at the end of the stream or on an error.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // A read of 0 (end of stream) or a real error ends the stream. EINTR and EAGAIN keep it open for
  // the next poll.
  return n == -1 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ToolProcess::ToolProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const ToolOptions& options)
    : timeout_ms_(options.timeout_ms),
      deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms)) {
  // Pipe ends are close-on-exec, so programs started later never hold them.
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      (options.input && ::pipe2(in_pipe, O_CLOEXEC) != 0)) {
    result_.err = std::string("pipe: ") + std::strerror(errno);
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
    // With waited_ set, Wait returns this error at once and waits for no process.
    waited_ = true;
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Without input the child reads /dev/null, never the test's own standard input.
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t empty;
  sigemptyset(&empty);
  // The child starts with no blocked signals, whatever mask the spawning thread has.
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  // argv[0] is the program's path, followed by the given arguments.
  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = env;
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);
  const int error =
      ::posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  // The parent drops the child's ends of the pipes, so its reads see end of file once the child is
  // gone.
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  close_fd(in_pipe[0]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  input_fd_ = in_pipe[1];
  if (error != 0) {
    pid_ = -1;
    result_.err = "posix_spawn " + path + ": " + std::strerror(error);
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(input_fd_);
    waited_ = true;
    return;
  }
  if (options.input) {
    input_ = *options.input;
    // Input is fed between reads of the output, so a full pipe must not block.
    ::fcntl(input_fd_, F_SETFL, ::fcntl(input_fd_, F_GETFL) | O_NONBLOCK);
    // Empty input closes the pipe at once, so the child sees end of file on its first read.
    if (input_.empty()) close_fd(input_fd_);
  }
}

// The destructor waits too, so every spawned child is reaped even when Wait is never called.
ToolProcess::~ToolProcess() { Wait(); }

ToolResult ToolProcess::Wait() {
  // A second call returns the result already gathered.
  if (waited_) return result_;
  waited_ = true;
  // A program that exits without reading its input would end the test with
  // SIGPIPE; blocked here, the write fails with EPIPE instead.
  sigset_t pipe_signal;
  sigset_t old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);

  bool killed = false;
  std::size_t fed = 0;
  // The loop runs until both output pipes reach end of file. The input pipe is polled for writing
  // only while it is still open.
  while (out_fd_ != -1 || err_fd_ != -1) {
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {out_fd_, err_fd_, input_fd_}) {
      if (fd != -1) fds[count++] = {fd, static_cast<short>(fd == input_fd_ ? POLLOUT : POLLIN), 0};
    }
    int wait_ms = -1;
    // A timeout of 0 or less waits without limit, and so does the time after the kill.
    if (timeout_ms_ > 0 && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    const int ready = ::poll(fds, count, wait_ms);
    // On timeout the child is killed, and the loop goes on draining until its pipes close.
    if (ready == 0) {
      ::kill(pid_, SIGKILL);
      killed = true;
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Any other poll error stops reading; the descriptors are closed below.
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out_fd_) {
        if (!drain(out_fd_, result_.out)) close_fd(out_fd_);
      } else if (fds[i].fd == err_fd_) {
        if (!drain(err_fd_, result_.err)) close_fd(err_fd_);
      } else {
        // The write takes as much as the pipe will hold now. The input pipe closes once everything
        // has been fed or the write hits a real error such as EPIPE.
        const ssize_t n = ::write(input_fd_, input_.data() + fed, input_.size() - fed);
        if (n > 0) fed += static_cast<std::size_t>(n);
        if (fed == input_.size() || (n == -1 && errno != EAGAIN && errno != EINTR)) {
          close_fd(input_fd_);
        }
      }
    }
  }
  close_fd(out_fd_);
  close_fd(err_fd_);
  close_fd(input_fd_);

  // Take away a SIGPIPE the writes raised before the old mask comes back.
  sigset_t pending;
  sigpending(&pending);
  // A pending SIGPIPE is taken with a zero timeout only when it was not blocked before Wait. A
  // signal the caller itself had blocked stays pending.
  if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&old_mask, SIGPIPE) == 0) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, 0);
  } while (done == -1 && errno == EINTR);
  if (done == pid_) {
    // A killed child reports 128 plus the signal number, so SIGKILL gives 137.
    result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    result_.err += std::string("waitpid: ") + std::strerror(errno);
  }
  return result_;
}

ToolResult RunTool(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const ToolOptions& options) {
  // The temporary process is waited on here, and its destructor then finds the wait already done.
  return ToolProcess(path, args, env, options).Wait();
}

}  // namespace nokra::test
