// The encoding-setter killed or failed at every write, cut, sync and removal it
// makes, and on a file system that runs out of space: the rules file holds its
// old or its new bytes afterwards, and the next run finds it so.
#include <fcntl.h>
#include <nokra/files/c_file_stream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/rollback_journal.h"
#include "support/fault_injection.h"
#include "support/support.h"

#ifndef NOKRA_SETTER_PATH
#error "NOKRA_SETTER_PATH must name the built encoding-setter"
#endif

namespace nokra::test {
namespace {

// A rules file of `size` bytes (at least 128) with the value "ascii", or of
// the same but for `value`: the property first, so everything behind the
// value moves when its length changes, then filler, padded with a comment.
std::string Rules(const std::string& value, std::size_t size) {
  const std::string head = "<project>\r\n    <property name=\"java.encoding\" value=\"";
  const std::string rest = "\" />\r\n";
  const std::string end = "</project>\r\n";
  std::string filler;
  for (int i = 0; filler.size() + 128 < size; ++i) {
    filler += "    <property name=\"p" + std::to_string(i) + "\" value=\"" +
              std::string(static_cast<std::size_t>(i % 37), 'v') + "\" />\r\n";
  }
  const std::size_t pad = size - head.size() - 5 - rest.size() - filler.size() - end.size();
  if (pad >= 9) filler += "<!--" + std::string(pad - 9, 'x') + "-->\r\n";
  return head + value + rest + filler + end;
}

struct Change {
  const char* why;
  const char* value;  // from "ascii"
};
constexpr Change kGrow = {"longer value", "windows-31j"};
constexpr Change kShrink = {"shorter value", "SJIS"};
constexpr Change kEqual = {"value of equal length", "UTF-8"};

class SetterCrashTest : public MemoryTempDirTest {
 protected:
  void SetUp() override {
    MemoryTempDirTest::SetUp();
    sdk_ = PathOf("sdk");
    std::filesystem::create_directories(sdk_ + "/tools/ant");
    rules_ = sdk_ + "/tools/ant/main_rules.xml";
  }

  // The rules file, its journal and their directory: the calls a sweep fails.
  std::vector<std::string> Watched() const {
    return {rules_, detail::journal_path(rules_), sdk_ + "/tools/ant"};
  }

  // What a run after a crash sees: the file opened and locked, a rewrite cut
  // short undone. Fails the test when a journal stays.
  std::string Reopened() {
    C_FileStream file;
    EXPECT_EQ(1, file.Open(C_WString(Utf16(rules_).c_str()), file_open::_O_RDWR));
    EXPECT_EQ(0, file.Lock(0, INT_MAX));
    EXPECT_NE(detail::JournalRecovery::kFailed, detail::recover_from_journal(file, rules_));
    file.Close();
    struct stat st;
    EXPECT_NE(0, lstat(detail::journal_path(rules_).c_str(), &st)) << "a journal is left";
    return ReadFile(rules_);
  }

  // Kills the run at every call in turn, and (with `errors`) fails each call
  // with EIO: killed, the file is old or new; failed, the run reports an
  // update error and the file is old, or succeeds and it is new.
  void Sweep(std::size_t size, const Change& change, bool errors = true) {
    SCOPED_TRACE(testing::Message() << size << " bytes, " << change.why);
    ASSERT_FALSE(StracePath().empty()) << "strace is needed (.ci/run installs it)";
    const std::string before = Rules("ascii", size);
    const std::string after = Rules(change.value, size);
    const std::vector<std::string> args = {change.value, sdk_};

    FaultSweep sweep;
    sweep.program = NOKRA_SETTER_PATH;
    sweep.args = args;
    sweep.paths = Watched();
    sweep.before = before;
    sweep.after = after;
    sweep.failed_out = "update error.\n";
    sweep.errors = errors;
    sweep.reset = [&] { WriteFile(rules_, before); };
    sweep.reopened = [&] { return Reopened(); };
    const auto counts = test::Sweep(sweep);
    EXPECT_GE(counts.at("write"), 2);
    EXPECT_GE(counts.at("fsync"), 3);
    EXPECT_GE(counts.at("unlink"), 1);
  }

  std::string sdk_;
  std::string rules_;
};

TEST_F(SetterCrashTest, SmallFile) {
  for (const Change& change : {kGrow, kShrink, kEqual}) Sweep(4096, change);
}

// A sample, to keep the run short: kills only (errors take the same path
// whatever the size), and the shorter value (the settings test grows one).
TEST_F(SetterCrashTest, LargeFile) { Sweep(3 << 20, kShrink, false); }

// A full disk or quota at a write or sync: "update error.", the file as it was.
TEST_F(SetterCrashTest, NoSpaceOrQuotaAtAnyWriteOrSync) {
  const std::string before = Rules("ascii", 4096);
  for (const char* fault : {"error=ENOSPC", "error=EDQUOT"}) {
    // The journal's write and the change's; the journal's, its directory's and
    // the file's sync.
    for (const auto& [call, calls] : {std::pair{"write", 2}, std::pair{"fsync", 3}}) {
      for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(testing::Message() << fault << " at " << call << " #" << n);
        WriteFile(rules_, before);
        const ToolResult result =
            RunWithFault(NOKRA_SETTER_PATH, {kGrow.value, sdk_}, Watched(), call, n, fault);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("update error.\n", result.out);
        EXPECT_TRUE(Reopened() == before);
      }
    }
  }
}

// A run killed after writing a shorter value and before the cut leaves new
// text followed by the old file's last bytes. The next run undoes that before
// it reads: asked for the old value, it finds it and changes nothing.
TEST_F(SetterCrashTest, NextRunUndoesARewriteCutShort) {
  const std::string before = Rules("ascii", 4096);
  WriteFile(rules_, before);
  const ToolResult killed = RunWithFault(NOKRA_SETTER_PATH, {kShrink.value, sdk_}, Watched(),
                                         "ftruncate", 1, "signal=SIGKILL");
  ASSERT_EQ(137, killed.status);
  const std::string torn = ReadFile(rules_);
  ASSERT_EQ(before.size(), torn.size());
  ASSERT_NE(before, torn);

  const ToolResult next = RunTool(NOKRA_SETTER_PATH, {"ascii", sdk_}, {});
  EXPECT_EQ(0, next.status);
  EXPECT_EQ("", next.out);
  EXPECT_TRUE(ReadFile(rules_) == before);
  struct stat st;
  EXPECT_NE(0, lstat(detail::journal_path(rules_).c_str(), &st));
}

// Rules files from one page to more than the file system holds: each run
// either succeeds with the new bytes or reports an update error and leaves
// the old ones.
TEST_F(SetterCrashTest, FullFileSystem) {
  const std::string dir = PathOf("little");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  bool mounted = false;
  const std::string problems = RunWithLittleSpace(
      dir, 64 << 10,
      [&] {
        std::string report;
        int done = 0;
        int refused = 0;
        const std::string rules = dir + "/tools/ant/main_rules.xml";
        std::filesystem::create_directories(dir + "/tools/ant");
        // Up to the limit itself, where only a file-size limit refuses.
        for (const std::size_t size : {4096, 16384, 32768, 49152, 61440, 65530, 65536}) {
          for (const Change& change : {kGrow, kShrink}) {
            const std::string before = Rules("ascii", size);
            unlink(rules.c_str());
            FILE* out = std::fopen(rules.c_str(), "wb");
            const bool written = out != nullptr &&
                                 std::fwrite(before.data(), 1, before.size(), out) == before.size();
            if (out != nullptr && std::fclose(out) != 0) continue;
            if (!written) continue;
            const ToolResult result = RunTool(NOKRA_SETTER_PATH, {change.value, dir}, {});
            (result.status == 0 ? done : refused) += 1;
            const std::string expected = result.status == 0 ? Rules(change.value, size) : before;
            const bool reported = result.status == 0
                                      ? result.out.empty()
                                      : result.status == 1 && result.out == "update error.\n";
            struct stat st;
            if (!reported || ReadFile(rules) != expected ||
                lstat(detail::journal_path(rules).c_str(), &st) == 0) {
              report += std::to_string(size) + " bytes, " + change.why + ": status " +
                        std::to_string(result.status) + " '" + result.out + "' " +
                        "and the file holds other bytes (or a journal is left)\n";
            }
          }
        }
        if (done == 0 || refused == 0) report += "every run had the same result\n";
        return report;
      },
      &mounted);
  EXPECT_EQ("", problems) << (mounted ? "on a 64 KiB tmpfs" : "under a 64 KiB file-size limit");
}

}  // namespace
}  // namespace nokra::test
