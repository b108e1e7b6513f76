// Running a program: argument splitting without a shell, exit codes, failures.
#include <nokra/files/c_file_stream.h>
#include <nokra/system/nokra_common.h>

#include <filesystem>
#include <string>

#include "support/support.h"

namespace nokra::common {
namespace {

using test::TempDirTest;

class ExeclTest : public TempDirTest {
 protected:
  // Runs sh with a script that writes each word it is given as [word] to a
  // file, followed by `words`; returns what arrived. sh only reads "$@" here,
  // so nothing in the words is run.
  std::string Words(const std::string& words) {
    const std::string out = PathOf("words");
    const std::string arguments =
        "-c \"for a; do printf '[%s]' \\\"$a\\\"; done > \\\"$0\\\"\" " + out + " " + words;
    int started = -1;
    EXPECT_EQ(0, nokra_execl("sh", arguments.c_str(), &started));
    EXPECT_EQ(1, started);
    return ReadFile(out);
  }
};

TEST_F(ExeclTest, ArgumentsArriveAsLiteralWords) {
  struct Case {
    std::string words;
    std::string received;
  };
  const std::string marker = PathOf("ran");
  const Case kCases[] = {
      {"a b\tc", "[a][b][c]"},
      {"\"a b\" c", "[a b][c]"},
      {"\"\" x", "[][x]"},
      {R"("say \"hi\"")", R"([say "hi"])"},
      {R"("a""b")", R"([a"b])"},
      {R"(a\b c\\d)", R"([a\b][c\\d])"},
      {R"(a\\"b c")", R"([a\b c])"},
      {R"(a\\\"b)", R"([a\"b])"},
      {R"(end\)", R"([end\])"},
      {"; | & > < * ?", "[;][|][&][>][<][*][?]"},
      {"\"$(touch " + marker + ")\" `touch " + marker + "` $HOME",
       "[$(touch " + marker + ")][`touch][" + marker + "`][$HOME]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(c.received, Words(c.words));
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Execl, ExitCodeAndStartedFlag) {
  int started = -1;
  EXPECT_EQ(3, nokra_execl("sh", "-c \"exit 3\"", &started));
  EXPECT_EQ(1, started);
  EXPECT_EQ(0, nokra_execl("true", nullptr, &started));
  EXPECT_EQ(1, started);
  EXPECT_EQ(0, nokra_execl("/bin/sh", "", nullptr));
  EXPECT_EQ(128 + 9, nokra_execl("sh", "-c \"kill -9 $$\"", &started));
}

TEST(Execl, ProgramThatCannotStart) {
  int started = -1;
  EXPECT_EQ(-1, nokra_execl("nokra-no-such-program", "a b", &started));
  EXPECT_EQ(0, started);
  started = -1;
  EXPECT_EQ(-1, nokra_execl("/nonexistent/dir/prog", nullptr, &started));
  EXPECT_EQ(0, started);
  started = -1;
  EXPECT_EQ(-1, nokra_execl(nullptr, "a", &started));
  EXPECT_EQ(0, started);
  EXPECT_EQ(-1, nokra_execl("", nullptr, nullptr));
}

TEST_F(ExeclTest, ChildInheritsNoLibraryDescriptor) {
  C_FileStream stream;
  ASSERT_EQ(1, stream.Open(WPathOf("held-open"), file_open::_O_CREAT | file_open::_O_RDWR));
  // The child's shell lists its own descriptors; the library's file must not be among them.
  const std::string arguments = "-c \"ls -l /proc/$$/fd/ | grep -q held-open && exit 1; exit 0\"";
  EXPECT_EQ(0, nokra_execl("sh", arguments.c_str(), nullptr));
}

}  // namespace
}  // namespace nokra::common
