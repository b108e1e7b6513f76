// Settings commits killed or failed at every write, cut, sync and removal they
// make, and on a file system that runs out of space: opened again, the file
// holds its old or its new bytes, never a mix.
#include <nokra/files/c_ini_file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/fault_injection.h"
#include "support/support.h"

#ifndef NOKRA_INI_COMMIT_PATH
#error "NOKRA_INI_COMMIT_PATH must name the built nokra_ini_commit"
#endif

namespace nokra {
namespace {

using test::ToolResult;

// A settings file of `size` bytes (at least 64): the entry the changes touch
// near the start, so everything behind it moves, then filler entries, padded
// to the size with a comment.
std::string Fixture(std::size_t size) {
  std::string text = "# settings\r\nkey = 12345\r\n";
  for (int i = 0; text.size() + 64 < size; ++i) {
    text += "entry" + std::to_string(i) + " = value of entry " + std::to_string(i) + "\r\n";
  }
  const std::string last = "last = end\r\n";
  const std::size_t pad = size - text.size() - last.size();
  if (pad >= 3) text += "#" + std::string(pad - 3, 'x') + "\r\n";
  return text + last;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct Change {
  const char* why;
  std::vector<std::string> args;  // after the file name
  std::string (*expected)(const std::string& fixture);
};

const Change kGrow = {"longer value", {"set", "key", "1234567890"}, [](const std::string& f) {
                        return Replaced(f, "key = 12345\r\n", "key = 1234567890\r\n");
                      }};
const Change kShrink = {"shorter value", {"set", "key", "1"}, [](const std::string& f) {
                          return Replaced(f, "key = 12345\r\n", "key = 1\r\n");
                        }};
const Change kEqual = {"value of equal length", {"set", "key", "54321"}, [](const std::string& f) {
                         return Replaced(f, "key = 12345\r\n", "key = 54321\r\n");
                       }};
const Change kAppend = {
    "append", {"set", "new", "v"}, [](const std::string& f) { return f + "new = v\r\n"; }};
const Change kDelete = {"delete", {"delete", "key"}, [](const std::string& f) {
                          return Replaced(f, "key = 12345\r\n", "");
                        }};

class IniFileCrashTest : public test::MemoryTempDirTest {
 protected:
  // The file's bytes in the form's encoding.
  static std::string InForm(const std::string& form, const std::string& ascii) {
    return form == "wide" ? test::Utf16LeBytes(test::Utf16(ascii)) : ascii;
  }

  // The file, its journal and their directory: the calls a sweep fails.
  std::vector<std::string> Watched(const std::string& path) const {
    return {path, path + ".nokra-journal", dir_};
  }

  // Opens the file as a settings file again and takes the lock, which undoes a
  // change cut short; then its bytes. Fails the test when a journal is left.
  std::string Reopened(const std::string& form, const std::string& path) {
    const C_WString name(test::Utf16(path).c_str());
    int locked;
    if (form == "wide") {
      C_WIniFile ini(name);
      locked = ini.Lock(0);
    } else {
      C_IniFile ini(name);
      locked = ini.Lock(0);
    }
    EXPECT_EQ(0, locked);
    struct stat st;
    EXPECT_NE(0, lstat((path + ".nokra-journal").c_str(), &st)) << "a journal is left";
    return ReadFile(path);
  }

  // Kills the commit at every call in turn, and (with `errors`) fails each call
  // with EIO, and checks what the file holds afterwards. The run without a
  // fault gives the new bytes.
  void Sweep(const std::string& form, std::size_t size, const Change& change, bool errors = true) {
    SCOPED_TRACE(testing::Message() << form << ", " << size << " bytes, " << change.why);
    ASSERT_FALSE(test::StracePath().empty()) << "strace is needed (.ci/run installs it)";
    const std::string path = PathOf("settings.ini");
    const std::string fixture = Fixture(size);
    const std::string before = InForm(form, fixture);
    const std::string after = InForm(form, change.expected(fixture));
    std::vector<std::string> args = {form, path};
    args.insert(args.end(), change.args.begin(), change.args.end());

    test::FaultSweep sweep;
    sweep.program = NOKRA_INI_COMMIT_PATH;
    sweep.args = args;
    sweep.paths = Watched(path);
    sweep.before = before;
    sweep.after = after;
    sweep.done_out = "1\n";
    sweep.failed_out = "0\n";
    sweep.errors = errors;
    sweep.reset = [&] { WriteFile(path, before); };
    sweep.reopened = [&] { return Reopened(form, path); };
    const auto counts = test::Sweep(sweep);
    // The journal's write and the change's; the journal's, its directory's and
    // the file's sync; the journal's removal.
    EXPECT_GE(counts.at("write"), 2);
    EXPECT_GE(counts.at("fsync"), 3);
    EXPECT_GE(counts.at("unlink"), 1);
  }
};

TEST_F(IniFileCrashTest, SmallFileEveryKindOfChange) {
  for (const Change* change : {&kGrow, &kShrink, &kEqual, &kAppend, &kDelete}) {
    Sweep("byte", 4096, *change);
  }
}

TEST_F(IniFileCrashTest, WideFile) {
  for (const Change* change : {&kGrow, &kShrink}) Sweep("wide", 4096, *change);
}

// A sample, to keep the run short: kills only (errors take the same path
// whatever the size), and the growing value (the setter's test shrinks one).
TEST_F(IniFileCrashTest, LargeFile) { Sweep("byte", 3 << 20, kGrow, false); }

// A full disk (or quota) at a write or sync is one more failure: reported,
// and the file keeps its old bytes.
TEST_F(IniFileCrashTest, NoSpaceOrQuotaAtAnyWriteOrSync) {
  const std::string path = PathOf("settings.ini");
  const std::string before = Fixture(4096);
  const std::string after = kGrow.expected(before);
  const std::vector<std::string> args = {"byte", path, "set", "key", "1234567890"};
  for (const char* fault : {"error=ENOSPC", "error=EDQUOT"}) {
    // The journal's write and the change's; the journal's, its directory's and
    // the file's sync.
    for (const auto& [call, calls] : {std::pair{"write", 2}, std::pair{"fsync", 3}}) {
      for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(testing::Message() << fault << " at " << call << " #" << n);
        WriteFile(path, before);
        const ToolResult result =
            test::RunWithFault(NOKRA_INI_COMMIT_PATH, args, Watched(path), call, n, fault);
        EXPECT_EQ(1, result.status);
        EXPECT_EQ("0\n", result.out);
        EXPECT_TRUE(Reopened("byte", path) == before);
      }
    }
  }
}

// Files from a few pages to more than the file system holds: each commit
// either succeeds with the new bytes or fails with the old ones.
TEST_F(IniFileCrashTest, FullFileSystem) {
  const std::string dir = PathOf("little");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  bool mounted = false;
  const std::string problems = test::RunWithLittleSpace(
      dir, 64 << 10,
      [&] {
        std::string report;
        int committed = 0;
        int refused = 0;
        // Up to the limit itself, where only a file-size limit refuses.
        for (const std::size_t size : {4096, 16384, 32768, 49152, 61440, 65530, 65536}) {
          for (const Change* change : {&kGrow, &kShrink, &kAppend}) {
            const std::string path = dir + "/settings.ini";
            const std::string before = Fixture(size);
            const std::string after = change->expected(before);
            unlink(path.c_str());
            FILE* out = std::fopen(path.c_str(), "wb");
            const bool written = out != nullptr &&
                                 std::fwrite(before.data(), 1, before.size(), out) == before.size();
            if (out != nullptr && std::fclose(out) != 0) continue;
            if (!written) continue;
            int result;
            {
              C_IniFile ini(C_WString(test::Utf16(path).c_str()));
              ini.SetStr(C_String(change->args[1].c_str()), C_String(change->args[2].c_str()));
              result = ini.Commit();
            }
            (result == 1 ? committed : refused) += 1;
            const std::string state = Reopened("byte", path);
            if (state != (result == 1 ? after : before)) {
              report += std::to_string(size) + " bytes, " + change->why + ": commit " +
                        std::to_string(result) + " but the file holds other bytes\n";
            }
          }
        }
        if (committed == 0 || refused == 0) report += "every commit had the same result\n";
        return report;
      },
      &mounted);
  EXPECT_EQ("", problems) << (mounted ? "on a 64 KiB tmpfs" : "under a 64 KiB file-size limit");
}

}  // namespace
}  // namespace nokra
