// The encoding-setter executable run as a user runs it: arguments, ANDROID_HOME,
// standard output, exit status and the rules file's bytes afterwards.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/run_tool.h"
#include "support/support.h"

#ifndef NOKRA_SETTER_PATH
#error "NOKRA_SETTER_PATH must name the built encoding-setter"
#endif

namespace nokra::test {
namespace {

// A run that hangs is killed and fails instead of blocking the suite. Generous:
// a hundred runs at once on a busy machine under a sanitizer take minutes.
constexpr int kGuardMs = 10 * 60 * 1000;

// A rules file in the layout the tool edits: the property, then another one.
std::string Rules(const std::string& value_attribute) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<project name=\"rules\">\r\n"
         "    <property name=\"java.encoding\" " +
         value_attribute +
         " />\r\n"
         "    <property name=\"java.target\" value=\"1.5\" />\r\n"
         "</project>\r\n";
}

enum class Kind { kFile, kFifo, kDirectory, kMissing };

struct BinaryCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the SDK directory
  std::vector<std::string> env;   // likewise
  Kind kind;
  std::string before;  // the rules file's bytes (kFile)
  int status;
  std::string out;    // "@" stands for the SDK directory; a trailing "..." matches any rest
  std::string after;  // the bytes afterwards (kFile)
};

const std::string kAscii = Rules("value=\"ascii\"");

const BinaryCase kCases[] = {
    {"defaults: SJIS into $ANDROID_HOME",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     kAscii,
     0,
     "",
     Rules("value=\"SJIS\"")},
    {"encoding and directory from the arguments",
     {"EUC-JP", "@"},
     {},
     Kind::kFile,
     kAscii,
     0,
     "",
     Rules("value=\"EUC-JP\"")},
    {"the directory argument beats ANDROID_HOME",
     {"windows-31j", "@"},
     {"ANDROID_HOME=/nowhere"},
     Kind::kFile,
     kAscii,
     0,
     "",
     Rules("value=\"windows-31j\"")},
    {"a trailing slash in ANDROID_HOME",
     {"UTF-8"},
     {"ANDROID_HOME=@/"},
     Kind::kFile,
     kAscii,
     0,
     "",
     Rules("value=\"UTF-8\"")},
    {"the value already set",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     Rules("value=\"SJIS\""),
     0,
     "",
     Rules("value=\"SJIS\"")},
    {"blanks around the equals sign go",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     Rules("value = \"ascii\""),
     0,
     "",
     Rules("value=\"SJIS\"")},
    {"single quotes",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     Rules("value='ascii'"),
     1,
     "file format error.\n",
     Rules("value='ascii'")},
    {"value before the name",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     "<property value=\"ascii\" name=\"java.encoding\"/>\n<property name=\"x\" value=\"1\"/>\n",
     1,
     "file format error.\n",
     "<property value=\"ascii\" name=\"java.encoding\"/>\n<property name=\"x\" value=\"1\"/>\n"},
    {"no property",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     "<project/>\n",
     1,
     "file format error.\n",
     "<project/>\n"},
    {"--help is not an encoding",
     {"--help"},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     kAscii,
     0,
     "Usage: encoding-setter [ENCODING [SDK_DIRECTORY]]\n...",
     kAscii},
    {"-h",
     {"-h", "@"},
     {},
     Kind::kFile,
     kAscii,
     0,
     "Usage: encoding-setter [ENCODING [SDK_DIRECTORY]]\n...",
     kAscii},
    {"--version",
     {"--version"},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     kAscii,
     0,
     "encoding-setter " NOKRA_VERSION "\n",
     kAscii},
    {"an unknown option",
     {"--force"},
     {"ANDROID_HOME=@"},
     Kind::kFile,
     kAscii,
     2,
     "encoding-setter: unknown option '--force' (see --help)\n",
     kAscii},
    {"a quote in the encoding",
     {"a\"b", "@"},
     {},
     Kind::kFile,
     kAscii,
     2,
     "encoding-setter: the encoding may not contain '\"'.\n",
     kAscii},
    {"markup in the encoding",
     {"x\"/><evil a=\"", "@"},
     {},
     Kind::kFile,
     kAscii,
     2,
     "encoding-setter: the encoding may not contain '\"'.\n",
     kAscii},
    {"a character without a Shift_JIS form",
     {"UTF-8\xF0\x9F\x98\x80", "@"},
     {},
     Kind::kFile,
     kAscii,
     2,
     "encoding-setter: the encoding may not contain U+1F600, which has no Shift_JIS form.\n",
     kAscii},
    {"bytes that are not UTF-8",
     {"SJIS\xFF", "@"},
     {},
     Kind::kFile,
     kAscii,
     2,
     "encoding-setter: the encoding may not contain U+FFFD, which has no Shift_JIS form.\n",
     kAscii},
    {"a FIFO",
     {},
     {"ANDROID_HOME=@"},
     Kind::kFifo,
     "",
     1,
     "[@/tools/ant/main_rules.xml] open error.\n",
     ""},
    {"a directory",
     {},
     {"ANDROID_HOME=@"},
     Kind::kDirectory,
     "",
     1,
     "[@/tools/ant/main_rules.xml] open error.\n",
     ""},
    {"no rules file",
     {"SJIS", "@"},
     {},
     Kind::kMissing,
     "",
     1,
     "[@/tools/ant/main_rules.xml] open error.\n",
     ""},
    {"no ANDROID_HOME",
     {},
     {},
     Kind::kMissing,
     "",
     1,
     "[/tools/ant/main_rules.xml] open error.\n",
     ""},
    {"backslashes become slashes",
     {},
     {"ANDROID_HOME=C:\\sdk"},
     Kind::kMissing,
     "",
     1,
     "[C:/sdk/tools/ant/main_rules.xml] open error.\n",
     ""},
};

std::string Substitute(std::string text, const std::string& sdk) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, sdk);
    at += sdk.size();
  }
  return text;
}

std::vector<std::string> Substitute(const std::vector<std::string>& texts, const std::string& sdk) {
  std::vector<std::string> result;
  for (const std::string& t : texts) result.push_back(Substitute(t, sdk));
  return result;
}

// In memory where there can be: every rewrite syncs the file three times, and
// these tests check what runs do, not what survives a power loss.
class SetterBinaryTest : public MemoryTempDirTest {
 protected:
  // An SDK directory under a non-ASCII name, so arguments, the environment
  // and messages carry UTF-8.
  std::string MakeSdk(const std::string& name) {
    const std::string sdk = PathOf(name);
    std::filesystem::create_directories(sdk + "/tools/ant");
    return sdk;
  }
  static std::string RulesPath(const std::string& sdk) { return sdk + "/tools/ant/main_rules.xml"; }

  // Runs every case against `binary`.
  void RunCases(const std::string& binary) {
    for (const BinaryCase& c : kCases) {
      SCOPED_TRACE(c.name);
      const std::string sdk = MakeSdk("sdk-\xE3\x81\x82");
      const std::string rules = RulesPath(sdk);
      std::filesystem::remove_all(rules);
      switch (c.kind) {
        case Kind::kFile:
          WriteFile(rules, c.before);
          break;
        case Kind::kFifo:
          ASSERT_EQ(0, mkfifo(rules.c_str(), 0600));
          break;
        case Kind::kDirectory:
          ASSERT_EQ(0, mkdir(rules.c_str(), 0700));
          break;
        case Kind::kMissing:
          break;
      }
      const std::vector<std::string> env = Substitute(c.env, sdk);
      ToolOptions options;
      options.timeout_ms = kGuardMs;
      const ToolResult result = RunTool(binary, Substitute(c.args, sdk), env, options);
      EXPECT_EQ(c.status, result.status) << result.err;
      const std::string out = Substitute(c.out, sdk);
      if (out.size() >= 3 && out.compare(out.size() - 3, 3, "...") == 0) {
        EXPECT_EQ(out.substr(0, out.size() - 3), result.out.substr(0, out.size() - 3));
      } else {
        EXPECT_EQ(out, result.out);
      }
      EXPECT_EQ("", result.err);
      struct stat st {};
      switch (c.kind) {
        case Kind::kFile:
          EXPECT_EQ(Hex(c.after), Hex(ReadFile(rules)));
          break;
        case Kind::kFifo:
          ASSERT_EQ(0, stat(rules.c_str(), &st));
          EXPECT_TRUE(S_ISFIFO(st.st_mode));
          break;
        case Kind::kDirectory:
          ASSERT_EQ(0, stat(rules.c_str(), &st));
          EXPECT_TRUE(S_ISDIR(st.st_mode));
          break;
        case Kind::kMissing:
          EXPECT_NE(0, stat(rules.c_str(), &st));
          break;
      }
    }
  }
};

TEST_F(SetterBinaryTest, Cases) { RunCases(NOKRA_SETTER_PATH); }

// An SDK directory whose name is not UTF-8 (Shift_JIS bytes an old archive
// left) is found through the argument and through ANDROID_HOME alike.
TEST_F(SetterBinaryTest, DirectoryNamedInOtherBytes) {
  const std::string sdk = MakeSdk("sdk-\x82\xA0\xFF");
  const std::string rules = RulesPath(sdk);
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* value;
  } runs[] = {
      {{"utf-8", sdk}, {}, "utf-8"},
      {{"euc-jp"}, {"ANDROID_HOME=" + sdk}, "euc-jp"},
  };
  WriteFile(rules, kAscii);
  for (const auto& run : runs) {
    SCOPED_TRACE(run.value);
    const ToolResult result = RunTool(NOKRA_SETTER_PATH, run.args, run.env);
    EXPECT_EQ(0, result.status) << result.out << result.err;
    EXPECT_EQ(Rules(std::string("value=\"") + run.value + "\""), ReadFile(rules));
  }
}

// The copy that `cmake --install` lays out behaves the same.
TEST_F(SetterBinaryTest, InstalledCopy) {
  const std::string prefix = PathOf("prefix");
  const ToolResult install =
      RunTool(NOKRA_CMAKE_COMMAND, {"--install", NOKRA_BUILD_DIR, "--prefix", prefix}, {});
  ASSERT_EQ(0, install.status) << install.out << install.err;
  RunCases(prefix + "/bin/encoding-setter");
}

// Pairs of runs with different values start at once on the same 1 MiB file;
// whatever the interleaving, each file ends up as the original with exactly one
// of the two values, and both runs of a pair report success.
TEST_F(SetterBinaryTest, ConcurrentRunsLeaveOneCompleteResult) {
  constexpr int kPairs = 50;
  std::string filler;
  for (int line = 0; filler.size() < (1 << 20); ++line) {
    filler += "    <property name=\"p" + std::to_string(line) + "\" value=\"" +
              std::string(line % 37, 'v') + "\" />\r\n";
  }
  const std::string head = "<project>\r\n    <property name=\"java.encoding\" value=\"";
  const std::string tail = "\" />\r\n" + filler + "</project>\r\n";
  const std::string original = head + "ascii" + tail;
  const char* const values[2] = {"SJIS", "EUC-JP"};

  std::vector<std::string> sdks;
  for (int i = 0; i < kPairs; ++i) {
    sdks.push_back(MakeSdk("sdk" + std::to_string(i)));
    WriteFile(RulesPath(sdks.back()), original);
  }
  ToolOptions options;
  options.timeout_ms = kGuardMs;
  std::vector<std::unique_ptr<ToolProcess>> runs;
  for (const std::string& sdk : sdks) {
    for (const char* value : values) {
      runs.push_back(std::make_unique<ToolProcess>(NOKRA_SETTER_PATH,
                                                   std::vector<std::string>{value, sdk},
                                                   std::vector<std::string>{}, options));
    }
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const ToolResult result = runs[i]->Wait();
    SCOPED_TRACE(testing::Message() << "run " << i);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.out);
  }
  int corrupt = 0;
  for (const std::string& sdk : sdks) {
    const std::string after = ReadFile(RulesPath(sdk));
    if (after != head + values[0] + tail && after != head + values[1] + tail) ++corrupt;
  }
  EXPECT_EQ(0, corrupt) << "of " << kPairs << " files";
}

// Runs the built tool in a child under a file-size limit, SIGXFSZ left at its
// default: the tool itself must turn the limit into an error it reports.
ToolResult RunLimited(const std::vector<std::string>& args, rlim_t limit) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    signal(SIGXFSZ, SIG_DFL);
    const rlimit fsize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(100);
    ToolOptions options;
    options.timeout_ms = kGuardMs;
    const ToolResult result = RunTool(NOKRA_SETTER_PATH, args, {}, options);
    const std::string report = result.out + result.err;
    if (write(pipe_fds[1], report.data(), report.size()) < 0) _exit(101);
    _exit(result.status);
  }
  close(pipe_fds[1]);
  ToolResult result;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (child != -1 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

// A write that can't be completed is reported and leaves the file byte for
// byte as it was.
TEST_F(SetterBinaryTest, FailedWriteLeavesTheFileAsItWas) {
  struct LimitCase {
    const char* encoding;
    rlim_t limit;
    int status;
    const char* out;
    std::string after;
  };
  const std::string padding(2048 - kAscii.size(), '\n');
  const std::string text = kAscii + padding;
  const LimitCase cases[] = {
      // A longer value in a file already at the limit: nothing is written.
      {"windows-31j", 2048, 1, "update error.\n", text},
      {"windows-31j", 600, 1, "update error.\n", text},
      // A shorter value moves the tail, and the limit cuts that write short.
      {"SJIS", 600, 1, "update error.\n", text},
      // Within the limit the shorter value goes in.
      {"SJIS", 2048, 0, "", Rules("value=\"SJIS\"") + padding},
  };
  const std::string sdk = MakeSdk("sdk");
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoding << " with a limit of " << c.limit);
    WriteFile(RulesPath(sdk), text);
    const ToolResult result = RunLimited({c.encoding, sdk}, c.limit);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(Hex(c.after), Hex(ReadFile(RulesPath(sdk))));
  }
}

}  // namespace
}  // namespace nokra::test
