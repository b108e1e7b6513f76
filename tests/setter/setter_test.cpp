// The encoding setter against rules files made in a temporary directory.
#include "setter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    {"blanks around the equals sign go", "UTF-8",
     "<p name=\"java.encoding\" value = \"ascii\"/>",
     "<p name=\"java.encoding\" value=\"UTF-8\"/>"},
    {"a value before the name is not the one", nullptr,
     "<p value=\"keep\" name=\"java.encoding\"/>\n<q value=\"x\"/>",
     "<p value=\"keep\" name=\"java.encoding\"/>\n<q value=\"SJIS\"/>"},
    {"only the first marker counts", "EUC-JP",
     "\"java.encoding\" value=\"a\" \"java.encoding\" value=\"b\"",
     "\"java.encoding\" value=\"EUC-JP\" \"java.encoding\" value=\"b\""},
    {"an empty encoding is taken as it stands", "",
     "<p name=\"java.encoding\" value=\"SJIS\"/>",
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
  for (const std::string& dir : {PathOf("sdk"), PathOf("sdk/"), PathOf("sdk") + "\\",
                                 dir_ + "\\sdk\\"}) {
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
      "<p name=\"other\" value=\"x\"/>",                 // no marker
      "<p name=java.encoding value=\"x\"/>",             // marker unquoted
      "<p name=\"java.encoding\"/>",                     // no value after it
      "<p name=\"java.encoding\" value=\"ascii/>\n",     // no closing quote
      "<p name=\"java.encoding\" value=ascii/>\n",       // no quotes at all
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

// A file the user may read but not write. Root may write any file, so the run
// happens in a child that gives up root first.
TEST_F(SetterTest, ReadOnlyFileIsAnUpdateError) {
  const std::string text = "<p name=\"java.encoding\" value=\"ascii\"/>";
  WriteFile(Rules(), text);
  ASSERT_EQ(0, chmod(Rules().c_str(), 0444));
  for (const std::string& d : {dir_, PathOf("sdk"), PathOf("sdk/tools"), PathOf("sdk/tools/ant")})
    ASSERT_EQ(0, chmod(d.c_str(), 0755));
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::ostringstream out;
    std::vector<C_WString> args{C_WString(u"encoding-setter")};
    const int status = run_setter(args, C_WString(Utf16(PathOf("sdk")).c_str()), out);
    _exit(status == 1 && out.str() == "update error.\n" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(text, ReadFile(Rules()));
}

TEST(SetterUtf8, DecodesArguments) {
  EXPECT_EQ(C_WString(u"/home/\u3042"), from_utf8("/home/\xE3\x81\x82"));
  EXPECT_TRUE(from_utf8(nullptr).Empty());
}

}  // namespace
}  // namespace nokra::setter
