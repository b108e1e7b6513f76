// The encoding setter against rules files made in a temporary directory.
#include "setter.h"

#include <fcntl.h>
#include <nokra/files/c_file_stream.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/support.h"

namespace nokra::setter {
namespace {

using test::Utf16;

class SetterTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directories(PathOf("sdk/tools/ant"));
  }
  std::string Rules() const { return PathOf("sdk/tools/ant/main_rules.xml"); }

  // Runs the tool with the given arguments after the program name.
  int Run(std::vector<std::string> args, const std::string& home = "") {
    std::vector<C_WString> wide{C_WString(u"encoding-setter")};
    for (const std::string& a : args) wide.emplace_back(Utf16(a).c_str());
    out_.str("");
    return run_setter(wide, C_WString(Utf16(home).c_str()), out_);
  }

  std::ostringstream out_;
};

struct RewriteCase {
  const char* name;
  const char* encoding;  // null: the default
  std::string before;
  std::string after;
};

const RewriteCase kRewrites[] = {
    {"lower-case value is rewritten", nullptr,
     "<property name=\"java.encoding\" value=\"sjis\" />\r\n",
     "<property name=\"java.encoding\" value=\"SJIS\" />\r\n"},
    {"shorter value shrinks the file", nullptr,
     "<p name=\"java.encoding\" value=\"ascii\" />\n<tail/>\n",
     "<p name=\"java.encoding\" value=\"SJIS\" />\n<tail/>\n"},
    {"longer value grows the file", "windows-31j",
     "<p name=\"java.encoding\" value=\"ascii\"/>\r\n<x a=\"1\"/>",
     "<p name=\"java.encoding\" value=\"windows-31j\"/>\r\n<x a=\"1\"/>"},
    {"blanks around the equals sign go", "UTF-8", "<p name=\"java.encoding\" value = \"ascii\"/>",
     "<p name=\"java.encoding\" value=\"UTF-8\"/>"},
    {"other attributes come first", nullptr,
     "<p name=\"java.encoding\" description=\"a value > 1\" myvalue=\"1\"\n value=\"ascii\"/>",
     "<p name=\"java.encoding\" description=\"a value > 1\" myvalue=\"1\"\n value=\"SJIS\"/>"},
    {"an empty old value", nullptr, "<p name=\"java.encoding\" value=\"\"/>",
     "<p name=\"java.encoding\" value=\"SJIS\"/>"},
    {"only the first marker counts", "EUC-JP",
     "\"java.encoding\" value=\"a\" \"java.encoding\" value=\"b\"",
     "\"java.encoding\" value=\"EUC-JP\" \"java.encoding\" value=\"b\""},
    {"an empty encoding is taken as it stands", "", "<p name=\"java.encoding\" value=\"SJIS\"/>",
     "<p name=\"java.encoding\" value=\"\"/>"},
    {"Shift_JIS bytes around the value survive", nullptr,
     "\x82\xA0\"java.encoding\" value=\"ascii\"\x83\x41",
     "\x82\xA0\"java.encoding\" value=\"SJIS\"\x83\x41"},
};

TEST_F(SetterTest, RewritesTheValueAndKeepsEveryOtherByte) {
  for (const RewriteCase& c : kRewrites) {
    SCOPED_TRACE(c.name);
    WriteFile(Rules(), c.before);
    std::vector<std::string> args;
    if (c.encoding != nullptr) args = {c.encoding, PathOf("sdk")};
    EXPECT_EQ(0, Run(args, PathOf("sdk")));
    EXPECT_EQ("", out_.str());
    EXPECT_EQ(c.after, ReadFile(Rules()));
  }
}

TEST_F(SetterTest, EqualValueLeavesTheFileUntouched) {
  const std::string text = "<p name=\"java.encoding\" value=\"SJIS\"/>\n";
  WriteFile(Rules(), text);
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, Rules().c_str(), old_times, 0));
  EXPECT_EQ(0, Run({}, PathOf("sdk")));
  EXPECT_EQ(text, ReadFile(Rules()));
  struct stat st {};
  ASSERT_EQ(0, stat(Rules().c_str(), &st));
  EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
}

TEST_F(SetterTest, DirectoryForms) {
  const std::string text = "<p name=\"java.encoding\" value=\"ascii\"/>";
  for (const std::string& dir :
       {PathOf("sdk"), PathOf("sdk/"), PathOf("sdk") + "\\", dir_ + "\\sdk\\"}) {
    SCOPED_TRACE(dir);
    WriteFile(Rules(), text);
    EXPECT_EQ(0, Run({"SJIS", dir}));
    EXPECT_EQ("<p name=\"java.encoding\" value=\"SJIS\"/>", ReadFile(Rules()));
  }
  // The directory comes from ANDROID_HOME when there is no second argument.
  WriteFile(Rules(), text);
  EXPECT_EQ(0, Run({"X"}, PathOf("sdk")));
  EXPECT_EQ("<p name=\"java.encoding\" value=\"X\"/>", ReadFile(Rules()));
}

TEST_F(SetterTest, OpenErrorNamesTheNormalisedPath) {
  EXPECT_EQ(1, Run({}, "C:\\sdk"));
  EXPECT_EQ("[C:/sdk/tools/ant/main_rules.xml] open error.\n", out_.str());
  EXPECT_EQ(1, Run({}, ""));
  EXPECT_EQ("[/tools/ant/main_rules.xml] open error.\n", out_.str());
  EXPECT_EQ(1, Run({"SJIS", PathOf("missing")}));
  EXPECT_EQ("[" + PathOf("missing") + "/tools/ant/main_rules.xml] open error.\n", out_.str());
}

TEST_F(SetterTest, FormatErrorsLeaveTheFileUnchanged) {
  const std::string cases[] = {
      "<p name=\"other\" value=\"x\"/>",                                 // no marker
      "<p name=java.encoding value=\"x\"/>",                             // marker unquoted
      "<p name=\"java.encoding\"/>",                                     // no value after it
      "<p name=\"java.encoding\" value=\"ascii/>\n",                     // no closing quote
      "<p name=\"java.encoding\" value=ascii/>\n",                       // no quotes at all
      "<p name=\"java.encoding\" value='ascii'/>\n<q name=\"x\"/>",      // single quotes
      "<p value=\"a\" name=\"java.encoding\"/>\n<q value=\"x\"/>",       // value before the name
      "<p name=\"java.encoding\" values=\"x\"/>\n<q value=\"x\"/>",      // no value in the element
      "<p name=\"java.encoding\" =\"x\" value=\"x\"/>",                  // no attribute name
      "<p name=\"java.encoding\" a value=\"x\"/>",                       // a name without a value
      std::string("<p name=\"java.encoding\" value=\"a\"/>\0tail", 40),  // NUL byte
      "",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(test::Hex(text));
    WriteFile(Rules(), text);
    EXPECT_EQ(1, Run({}, PathOf("sdk")));
    EXPECT_EQ("file format error.\n", out_.str());
    EXPECT_EQ(text, ReadFile(Rules()));
  }
}

// A file the user may read but not write: it is read, and only a change is an
// update error. Root may write any file, so the run happens in a child that
// gives up root first.
TEST_F(SetterTest, ReadOnlyFile) {
  struct ReadOnlyCase {
    const char* text;
    int status;
    const char* out;
  };
  const ReadOnlyCase cases[] = {
      {"<p name=\"java.encoding\" value=\"ascii\"/>", 1, "update error.\n"},
      {"<p name=\"java.encoding\" value=\"SJIS\"/>", 0, ""},
  };
  for (const std::string& d : {dir_, PathOf("sdk"), PathOf("sdk/tools"), PathOf("sdk/tools/ant")})
    ASSERT_EQ(0, chmod(d.c_str(), 0755));
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::filesystem::remove(Rules());
    WriteFile(Rules(), c.text);
    ASSERT_EQ(0, chmod(Rules().c_str(), 0444));
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
      std::ostringstream out;
      std::vector<C_WString> args{C_WString(u"encoding-setter")};
      const int status = run_setter(args, C_WString(Utf16(PathOf("sdk")).c_str()), out);
      _exit(status == c.status && out.str() == c.out ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(c.text, ReadFile(Rules()));
  }
}

// What the first argument may not be: options other than the tool's own, and
// encodings that would end the attribute, start markup or lose characters.
TEST_F(SetterTest, BadUsageIsRefusedBeforeTheFileIsTouched) {
  struct UsageCase {
    const char* argument;
    int status;
    const char* out;  // its first line
  };
  const UsageCase cases[] = {
      {"--help", 0, "Usage: encoding-setter [ENCODING [SDK_DIRECTORY]]"},
      {"-h", 0, "Usage: encoding-setter [ENCODING [SDK_DIRECTORY]]"},
      {"--version", 0, "encoding-setter " NOKRA_VERSION},
      {"-x", 2, "encoding-setter: unknown option '-x' (see --help)"},
      {"a\"b", 2, "encoding-setter: the encoding may not contain '\"'."},
      {"x\"/><evil a=\"", 2, "encoding-setter: the encoding may not contain '\"'."},
      {"a'b", 2, "encoding-setter: the encoding may not contain '''."},
      {"<", 2, "encoding-setter: the encoding may not contain '<'."},
      {"a>", 2, "encoding-setter: the encoding may not contain '>'."},
      {"&amp;", 2, "encoding-setter: the encoding may not contain '&'."},
      {"a\tb", 2, "encoding-setter: the encoding may not contain the control character U+0009."},
      {"a\x7F", 2, "encoding-setter: the encoding may not contain the control character U+007F."},
      {"UTF-8\xF0\x9F\x98\x80", 2,
       "encoding-setter: the encoding may not contain U+1F600, which has no Shift_JIS form."},
      {"\xC2\xA5", 2,  // U+00A5 has no Shift_JIS form either, though it looks like one
       "encoding-setter: the encoding may not contain U+00A5, which has no Shift_JIS form."},
  };
  const std::string text = "<p name=\"java.encoding\" value=\"ascii\"/>";
  WriteFile(Rules(), text);
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(test::Hex(c.argument));
    EXPECT_EQ(c.status, Run({c.argument, PathOf("sdk")}));
    EXPECT_EQ(c.out, out_.str().substr(0, out_.str().find('\n')));
    EXPECT_EQ(text, ReadFile(Rules()));
  }
  // Japanese names with a Shift_JIS form are written as Shift_JIS.
  EXPECT_EQ(0, Run({"\xE6\x97\xA5\xE6\x9C\xAC", PathOf("sdk")}));  // 日本
  EXPECT_EQ("<p name=\"java.encoding\" value=\"\x93\xFA\x96\x7B\"/>", ReadFile(Rules()));
}

// Anything but a regular file is an open error at once; a FIFO would block.
TEST_F(SetterTest, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(0, mkfifo(Rules().c_str(), 0600));
  EXPECT_EQ(1, Run({}, PathOf("sdk")));
  EXPECT_EQ("[" + Rules() + "] open error.\n", out_.str());
  ASSERT_EQ(0, unlink(Rules().c_str()));
  ASSERT_EQ(0, mkdir(Rules().c_str(), 0700));
  EXPECT_EQ(1, Run({}, PathOf("sdk")));
  EXPECT_EQ("[" + Rules() + "] open error.\n", out_.str());
}

// Runs the tool in a child with the file-size limit set and SIGXFSZ ignored.
// The child's exit status is the tool's, or 3 when a failure printed anything
// but the update error.
int RunLimited(const std::string& sdk, const char* encoding, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit fsize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(4);
    std::ostringstream out;
    const std::vector<C_WString> args{C_WString(u"encoding-setter"), C_WString(encoding),
                                      C_WString(Utf16(sdk).c_str())};
    const int status = run_setter(args, C_WString(), out);
    _exit(status == 1 && out.str() != "update error.\n" ? 3 : status);
  }
  int status = 0;
  if (child == -1 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A write that can't be completed leaves the file byte for byte as it was:
// growing past the limit fails before any byte is written, and a write cut
// short at the limit is undone.
TEST_F(SetterTest, FailedWriteLeavesTheFileAsItWas) {
  const std::string head = "<p name=\"java.encoding\" value=\"ascii\"/>\n";
  const std::string text = head + std::string(4096 - head.size() - 1, 'x') + "\n";
  WriteFile(Rules(), text);
  // Growing a file that is already at the limit.
  EXPECT_EQ(1, RunLimited(PathOf("sdk"), "windows-31j", 4096));
  EXPECT_EQ(text, ReadFile(Rules()));
  // Shrinking moves every byte after the value; the limit stops that halfway.
  EXPECT_EQ(1, RunLimited(PathOf("sdk"), "SJIS", 2048));
  EXPECT_EQ(text, ReadFile(Rules()));
  // Within the limit the same change succeeds.
  EXPECT_EQ(0, RunLimited(PathOf("sdk"), "windows-31j", 8192));
  EXPECT_EQ("<p name=\"java.encoding\" value=\"windows-31j\"/>\n" + text.substr(head.size()),
            ReadFile(Rules()));
}

// While another holder locks the file, a run waits, then works on what the
// holder left there.
TEST_F(SetterTest, RunWaitsForTheLockAndReadsAfterIt) {
  WriteFile(Rules(), "<p name=\"java.encoding\" value=\"ascii\"/>");
  C_FileStream holder;
  ASSERT_EQ(1, holder.Open(WPathOf("sdk/tools/ant/main_rules.xml"), file_open::_O_RDWR));
  ASSERT_EQ(0, holder.Lock(0, 1));
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    std::ostringstream out;
    const std::vector<C_WString> args{C_WString(u"encoding-setter")};
    _exit(run_setter(args, C_WString(Utf16(PathOf("sdk")).c_str()), out));
  }
  // Long enough for the child to reach the lock in most runs; when it is
  // slower the test still passes, but proves less.
  usleep(300 * 1000);
  int status = 0;
  EXPECT_EQ(0, waitpid(child, &status, WNOHANG));  // still waiting
  const C_String changed("<p name=\"java.encoding\" value=\"EUC-JP\"/>\n<tail/>");
  ASSERT_EQ(changed.Length(), holder.WriteStringA(changed));
  ASSERT_EQ(1, holder.Close());
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("<p name=\"java.encoding\" value=\"SJIS\"/>\n<tail/>", ReadFile(Rules()));
}

TEST(SetterUtf8, DecodesArguments) {
  EXPECT_EQ(C_WString(u"/home/\u3042"), from_utf8("/home/\xE3\x81\x82"));
  EXPECT_TRUE(from_utf8(nullptr).Empty());
}

}  // namespace
}  // namespace nokra::setter
