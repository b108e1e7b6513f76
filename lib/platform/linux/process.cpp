// Starting a program with posix_spawnp and waiting for it.
#include "platform/process.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/linux/posix_internal.h"

extern char** environ;

namespace nokra::platform {

int run_and_wait(const std::vector<std::string>& argv, bool* started) {
  if (started != nullptr) *started = false;
  if (argv.empty() || argv[0].empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // posix_spawnp takes char* const[] for historical reasons; it does not write.
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);

  // posix_spawnp reports a program that can't be executed through its result
  // (glibc waits for the exec), so a missing program never looks started. The
  // library opens every descriptor close-on-exec, so the child gets only the
  // standard streams and what the caller itself left inheritable.
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) {
    errno = error;
    return -1;
  }
  if (started != nullptr) *started = true;

  int status = 0;
  if (detail::retry_on_eintr<pid_t>(-1, [&] { return ::waitpid(pid, &status, 0); }) == -1)
    return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace nokra::platform
