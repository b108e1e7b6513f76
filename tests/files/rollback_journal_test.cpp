// The rollback journal behind settings commits: what a rewrite keeps of the
// file, torn or planted journals, and a recovery that is itself cut short.
#include "files/rollback_journal.h"

#include <nokra/files/c_ini_file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/support.h"

#ifndef NOKRA_INI_COMMIT_PATH
#error "NOKRA_INI_COMMIT_PATH must name the built nokra_ini_commit"
#endif

namespace nokra {
namespace {

using test::Hex;

const std::string kOld = "a = 12345\r\nb = 2\r\nc = 3\r\n";
const std::string kNew = "a = 1\r\nb = 2\r\nc = 3\r\n";

class RollbackJournalTest : public test::MemoryTempDirTest {
 protected:
  void SetUp() override {
    MemoryTempDirTest::SetUp();
    path_ = PathOf("settings.ini");
    journal_ = detail::journal_path(path_);
  }
  std::vector<std::string> Watched() const { return {path_, journal_, dir_}; }
  C_WString Name() const { return C_WString(test::Utf16(path_).c_str()); }
  bool JournalExists() const {
    struct stat st;
    return lstat(journal_.c_str(), &st) == 0;
  }
  // The state a commit of a = 1 leaves when it is killed at `call` #n.
  void KillCommitAt(const char* call, int n) {
    WriteFile(path_, kOld);
    const test::ToolResult result =
        test::RunWithFault(NOKRA_INI_COMMIT_PATH, {"byte", path_, "set", "a", "1"}, Watched(), call,
                           n, "signal=SIGKILL");
    ASSERT_EQ(137, result.status);
  }
  detail::JournalRecovery Recover() {
    C_FileStream file;
    EXPECT_EQ(1, file.Open(Name(), file_open::_O_RDWR));
    EXPECT_EQ(0, file.Lock(0, INT_MAX));
    return detail::recover_from_journal(file, path_);
  }
  std::string path_;
  std::string journal_;
};

// Rewritten in place: the same inode with its mode and hard links, and a lock
// another object holds stays in force (the commit waits for it).
TEST_F(RollbackJournalTest, CommitKeepsInodeModeAndLinks) {
  WriteFile(path_, kOld);
  ASSERT_EQ(0, chmod(path_.c_str(), 0640));
  ASSERT_EQ(0, link(path_.c_str(), PathOf("link.ini").c_str()));
  struct stat before;
  ASSERT_EQ(0, stat(path_.c_str(), &before));
  {
    C_IniFile holder(Name());
    ASSERT_EQ(0, holder.Lock(0));
    C_IniFile ini(Name());
    ini.SetStr("a", "1");
    EXPECT_EQ(2, ini.Lock(100));  // the holder's lock still excludes others
    holder.Unlock();
    EXPECT_EQ(1, ini.Commit());
  }
  struct stat after;
  ASSERT_EQ(0, stat(path_.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(2u, after.st_nlink);
  EXPECT_EQ(0640u, after.st_mode & 07777);
  EXPECT_EQ(before.st_uid, after.st_uid);
  EXPECT_EQ(Hex(kNew), Hex(ReadFile(PathOf("link.ini"))));
  EXPECT_FALSE(JournalExists());
}

// A journal cut anywhere (its writer died while writing it, before the file
// changed) is removed without touching the file; only the whole journal
// restores the old bytes. A changed byte makes it torn too.
TEST_F(RollbackJournalTest, TornJournalIsDiscarded) {
  // Killed before the journal's removal: the file holds the new bytes and the
  // journal is whole.
  ASSERT_NO_FATAL_FAILURE(KillCommitAt("unlink", 1));
  ASSERT_EQ(Hex(kNew), Hex(ReadFile(path_)));
  const std::string whole = ReadFile(journal_);
  std::string flipped = whole;
  flipped[flipped.size() / 2] ^= 1;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "journal cut to " << cut << " of " << whole.size());
    WriteFile(path_, kNew);
    WriteFile(journal_, cut == whole.size() ? flipped : whole.substr(0, cut));
    EXPECT_EQ(detail::JournalRecovery::kDiscarded, Recover());
    EXPECT_EQ(Hex(kNew), Hex(ReadFile(path_)));
    EXPECT_FALSE(JournalExists());
  }
  WriteFile(journal_, whole);
  EXPECT_EQ(detail::JournalRecovery::kRestored, Recover());
  EXPECT_EQ(Hex(kOld), Hex(ReadFile(path_)));
  EXPECT_FALSE(JournalExists());
}

// A recovery killed at any of its writes, cuts, syncs or removals is simply
// done again by the next lock taker.
TEST_F(RollbackJournalTest, RecoveryCutShortIsDoneAgain) {
  ASSERT_FALSE(test::StracePath().empty()) << "strace is needed (.ci/run installs it)";
  const std::vector<std::string> lock = {"byte", path_, "lock"};
  ASSERT_NO_FATAL_FAILURE(KillCommitAt("ftruncate", 1));  // new text, old length
  const std::string torn = ReadFile(path_);
  const std::string journal = ReadFile(journal_);
  const auto counts = test::CountCalls(NOKRA_INI_COMMIT_PATH, lock, Watched());
  ASSERT_EQ(Hex(kOld), Hex(ReadFile(path_)));
  EXPECT_GE(counts.at("write"), 1);
  for (const auto& [call, count] : counts) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(testing::Message() << "killed at " << call << " #" << n);
      WriteFile(path_, torn);
      WriteFile(journal_, journal);
      test::RunWithFault(NOKRA_INI_COMMIT_PATH, lock, Watched(), call, n, "signal=SIGKILL");
      C_IniFile ini(Name());
      EXPECT_EQ(0, ini.Lock(0));
      EXPECT_EQ(Hex(kOld), Hex(ReadFile(path_)));
      EXPECT_FALSE(JournalExists());
    }
  }
}

// A journal is never written through a link someone put in its place, and one
// another user planted is never replayed.
TEST_F(RollbackJournalTest, PlantedJournalsAreRefused) {
  WriteFile(path_, kOld);
  WriteFile(PathOf("victim"), "victim");
  ASSERT_EQ(0, symlink(PathOf("victim").c_str(), journal_.c_str()));
  {
    C_IniFile ini(Name());
    ini.SetStr("a", "1");
    ini.ClearLastError();
    EXPECT_EQ(0, ini.Commit());
    EXPECT_EQ(1, ini.IsLastError());
    EXPECT_EQ(1, ini.Lock(0));  // the link is no journal it can read
  }
  EXPECT_EQ("victim", ReadFile(PathOf("victim")));
  EXPECT_EQ(Hex(kOld), Hex(ReadFile(path_)));
  ASSERT_EQ(0, unlink(journal_.c_str()));

  if (geteuid() != 0) GTEST_SKIP() << "giving the journal to another user takes root";
  ASSERT_NO_FATAL_FAILURE(KillCommitAt("unlink", 1));
  ASSERT_EQ(0, chown(journal_.c_str(), 12345, 12345));
  C_IniFile ini(Name());
  EXPECT_EQ(1, ini.Lock(0));
  EXPECT_EQ(Hex(kNew), Hex(ReadFile(path_)));
  EXPECT_TRUE(JournalExists());
}

}  // namespace
}  // namespace nokra
