// run_nokra as a function: what it takes from ToolEnv rather than from the process.
#include "nokra_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

class RunNokra : public test::TempDirTest {
 protected:
  // Runs with standard input, output and messages on files of the directory.
  int Run(const std::vector<std::string>& args, const tool::ToolEnv& env) {
    const int out = ::open(PathOf("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(PathOf("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = tool::run_nokra(args, env, out, err);
    ::close(out);
    ::close(err);
    return status;
  }
};

TEST_F(RunNokra, ReadsTheGivenStandardInputAndTrustsTheTerminalFlag) {
  WriteFile(PathOf("in"), "\x82\xA0");
  const int in = ::open(PathOf("in").c_str(), O_RDONLY | O_CLOEXEC);
  tool::ToolEnv env;
  env.stdin_fd = in;
  EXPECT_EQ(0, Run({"nokra", "convert", "--from", "SJIS", "--to", "UTF-8"}, env));
  ::close(in);
  EXPECT_EQ("\xE3\x81\x82", ReadFile(PathOf("out")));

  // Progress shows whenever the caller says standard error is a terminal.
  const std::string big = PathOf("big");
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(0, ::ftruncate(fd, (64 << 20) + 1));
  ::close(fd);
  const std::vector<std::string> args = {"nokra", "guess", "--progress", big};
  env.stderr_is_terminal = true;
  EXPECT_EQ(0, Run(args, env));
  EXPECT_NE(std::string::npos, ReadFile(PathOf("err")).find("\rnokra: " + big + ": 100%\n"));
  env.stderr_is_terminal = false;
  EXPECT_EQ(0, Run(args, env));
  EXPECT_EQ("", ReadFile(PathOf("err")));
  EXPECT_EQ(big + ": binary (none)\n", ReadFile(PathOf("out")));  // NUL bytes only
}

}  // namespace
}  // namespace nokra
