// The program runner the binary tests use, on the system's own small programs.
#include "support/run_tool.h"

#include <filesystem>
#include <string>

#include "support/support.h"

namespace nokra::test {
namespace {

class RunToolTest : public TempDirTest {};

TEST_F(RunToolTest, PassesArgumentsEnvironmentAndDirectory) {
  const ToolResult env = RunTool("/usr/bin/env", {}, {"A=1", "B=two words"});
  EXPECT_EQ(0, env.status);
  EXPECT_EQ("A=1\nB=two words\n", env.out);  // nothing inherited

  ToolOptions in_dir;
  in_dir.working_directory = dir_;
  const ToolResult pwd = RunTool("/bin/sh", {"-c", "pwd -P; echo \"$0\" >&2", "a b"}, {}, in_dir);
  EXPECT_EQ(0, pwd.status);
  EXPECT_EQ(std::filesystem::canonical(dir_).string() + "\n", pwd.out);
  EXPECT_EQ("a b\n", pwd.err);
}

TEST_F(RunToolTest, FeedsInputLargerThanAPipe) {
  ToolOptions options;
  options.input = std::string(300000, 'x') + "end";
  const ToolResult cat = RunTool("/bin/cat", {}, {}, options);
  EXPECT_EQ(0, cat.status);
  EXPECT_EQ(*options.input, cat.out);
  // A program that reads nothing: the unread input is no error of the caller's.
  const ToolResult ignores = RunTool("/bin/true", {}, {}, options);
  EXPECT_EQ(0, ignores.status);
  // Without input, standard input is empty.
  EXPECT_EQ("", RunTool("/bin/cat", {}, {}).out);
}

TEST_F(RunToolTest, StatusOfExitsSignalsTimeOutsAndMissingPrograms) {
  EXPECT_EQ(3, RunTool("/bin/sh", {"-c", "exit 3"}, {}).status);
  EXPECT_EQ(128 + 15, RunTool("/bin/sh", {"-c", "kill -TERM $$"}, {}).status);
  ToolOptions short_limit;
  short_limit.timeout_ms = 100;
  EXPECT_EQ(128 + 9, RunTool("/bin/sleep", {"30"}, {}, short_limit).status);
  const ToolResult missing = RunTool(PathOf("no-such-program"), {}, {});
  EXPECT_EQ(-1, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("no-such-program"));
}

}  // namespace
}  // namespace nokra::test
