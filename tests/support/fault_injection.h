// Runs a built program under strace with one fault injected at the n-th call
// of one system call: SIGKILL before the call runs, or an error in its place.
// Crash tests sweep every call of a run this way.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/support.h"

namespace nokra::test {

// The system calls that change a file: its writes, cuts, syncs and removals.
inline const std::vector<std::string> kChangingCalls = {"write", "ftruncate", "fsync", "unlink"};

// The strace executable; empty when it is not installed (.ci/run installs it).
std::string StracePath();

// The runs below count and fail only the calls on `paths` (files, or
// descriptors open on them; a directory counts for its own syncs), so the
// program's other writes (its output, a sanitizer's probes) stay out of it.
// LeakSanitizer can't work under strace and is switched off.

// How often one run of the program makes each of `calls` on `paths`.
std::map<std::string, int> CountCalls(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::vector<std::string>& paths,
                                      const std::vector<std::string>& calls = kChangingCalls);

// Runs the program with `fault` at the n-th (from 1) call of `call` on `paths`:
// "signal=SIGKILL" (the call never runs; status 137) or "error=EIO" and the
// like (the call fails).
ToolResult RunWithFault(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& paths, const std::string& call, int n,
                        const std::string& fault);

}  // namespace nokra::test

namespace nokra::test {

// A sweep over every call one run makes on a file: killed there, and failed
// there with EIO. Killed, the file must hold its old or its new bytes; failed,
// the run must succeed with the new bytes or report failure with the old ones.
struct FaultSweep {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> paths;         // the calls on these count (see CountCalls)
  std::string before;                     // the file's bytes before a run
  std::string after;                      // and after one that succeeds
  std::string done_out;                   // a run's output when it succeeded
  std::string failed_out;                 // and when it failed
  bool errors = true;                     // also fail each call with EIO
  std::function<void()> reset;            // puts `before` in place
  std::function<std::string()> reopened;  // the bytes the next opener sees
};

// Runs the sweep; each run that breaks the rule above is a test failure (five
// at most). Returns the calls the run without a fault made, which must have
// left `after`.
std::map<std::string, int> Sweep(const FaultSweep& sweep);

// Runs `body` in a forked child that sees `dir` as a file system of its own of
// `bytes` bytes (a tmpfs mounted in a private mount namespace, which takes
// root), or, where mounting is not possible, under a file-size limit of `bytes`
// with SIGXFSZ ignored. `*mounted` tells which. Returns what `body` returned
// (its list of problems; empty when all went well), or why the child failed.
std::string RunWithLittleSpace(const std::string& dir, std::size_t bytes,
                               const std::function<std::string()>& body, bool* mounted);

}  // namespace nokra::test

namespace nokra::test {

// TempDirTest in a memory file system (/dev/shm) where there is one. Commits
// sync their file three times; tests that run thousands of them, or kill them,
// check what survives the process, not the disk, and need not wait for it.
class MemoryTempDirTest : public TempDirTest {
 protected:
  void SetUp() override;
};

}  // namespace nokra::test
