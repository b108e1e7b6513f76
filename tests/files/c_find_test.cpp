// C_Find: patterns, the virtual directory, what each entry reports, the
// result's lifecycle and the lookups.
#include <dirent.h>
#include <fcntl.h>
#include <nokra/files/c_file_stream.h>
#include <nokra/files/c_find.h>
#include <nokra/system/nokra_common.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

using test::Hex;
using test::TempDirTest;
using test::Units;
using test::Utf16;
using test::Utf8;

constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kReadOnly = 0x01;

C_WString W(const std::string& utf8) { return C_WString(Utf16(utf8).c_str()); }

// The result's names in list order, as UTF-8.
std::vector<std::string> Names(C_Find& find) {
  std::vector<std::string> names;
  for (tag_FindInfo* e = find.GetFindInfoFirst(); e != nullptr; e = find.GetFindInfoNext())
    names.push_back(Utf8(Units(e->name)));
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class FindTest : public TempDirTest {
 protected:
  void MakeFile(const std::string& name, std::string_view bytes = "") {
    WriteFile(PathOf(name), bytes);
  }
  void MakeDir(const std::string& name) { ASSERT_EQ(0, mkdir(PathOf(name).c_str(), 0755)); }
};

// Files whose names exercise letter case, dots, spaces, `?` over multi-byte
// characters and a directory among files.
class FindPatternTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    for (const char* name :
         {"a.txt", "b.txt", "A.TXT", "readme", "notes.md", "x1.log", "x22.log", "with space.txt",
          "dots.in.name", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"})
      MakeFile(name);
    MakeDir("sub");
  }
};

TEST_F(FindPatternTest, PatternsSelectEntries) {
  const std::string kanji = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";  // 日本語.txt
  struct Case {
    const char* pattern;
    std::vector<std::string> names;  // sorted
  };
  const Case cases[] = {
      {"*",
       {"A.TXT", "a.txt", "b.txt", "dots.in.name", "notes.md", "readme", "sub", "with space.txt",
        "x1.log", "x22.log", kanji}},
      {"*.*",
       {"A.TXT", "a.txt", "b.txt", "dots.in.name", "notes.md", "readme", "sub", "with space.txt",
        "x1.log", "x22.log", kanji}},
      {"*.txt", {"a.txt", "b.txt", "with space.txt", kanji}},
      {"*.TXT", {"A.TXT"}},
      {"?.txt", {"a.txt", "b.txt"}},
      {"???.txt", {kanji}},
      {"x?.log", {"x1.log"}},
      {"x*.log", {"x1.log", "x22.log"}},
      {"readme.*", {"readme"}},
      {"*.in.*", {"dots.in.name"}},
      {"with space.txt", {"with space.txt"}},
      {"sub", {"sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    C_Find find;
    ASSERT_EQ(1, find.Start(WPathOf(c.pattern), 0));
    EXPECT_EQ(static_cast<int>(c.names.size()), find.GetFindCount());
    EXPECT_EQ(c.names, Sorted(Names(find)));
  }
  for (const char* pattern : {"nothing*", "a.tx", "A.txt", "sub/", "?.log"}) {
    SCOPED_TRACE(pattern);
    C_Find find;
    EXPECT_EQ(0, find.Start(WPathOf(pattern), 0));
    EXPECT_EQ(0, find.GetFindCount());
    EXPECT_EQ(nullptr, find.GetFindInfoFirst());
  }
}

TEST_F(FindPatternTest, KeepsTheOrderTheDirectoryGives) {
  std::vector<std::string> expected;
  DIR* dir = opendir(dir_.c_str());
  ASSERT_NE(nullptr, dir);
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") expected.push_back(name);
  }
  closedir(dir);
  C_Find find;
  ASSERT_EQ(1, find.Start(WPathOf("*"), 0));
  EXPECT_EQ(expected, Names(find));
  EXPECT_EQ(W(expected[2]), find.GetName(2));
}

TEST_F(FindTest, SearchesSubdirectoriesAndBelowTheVirtualDirectory) {
  MakeDir("sub");
  MakeFile("sub/x.txt", "12345");
  MakeFile("sub/y.dat");
  MakeFile("top.txt");
  const std::vector<std::string> sub_all = {"x.txt", "y.dat"};

  C_Find find;
  for (const std::string& pattern : {PathOf("sub/*"), dir_ + "\\sub\\*", dir_ + "/sub\\*"}) {
    SCOPED_TRACE(pattern);
    ASSERT_EQ(1, find.Start(W(pattern), 0));
    EXPECT_EQ(sub_all, Sorted(Names(find)));
    find.End();
  }

  // With or without a separator at its end, the virtual directory is joined
  // with one separator.
  for (const std::string& vtl : {dir_ + "/sub", dir_ + "/sub/", dir_ + "/sub\\"}) {
    SCOPED_TRACE(vtl);
    ASSERT_EQ(1, find.SetVtlDir(W(vtl)));
    ASSERT_EQ(1, find.Start(u"x.txt", 1));
    EXPECT_EQ(1, find.GetFindCount());
    EXPECT_EQ(5, find.GetSize(u"x.txt"));
    find.End();
  }

  // A pattern one level below the virtual directory.
  ASSERT_EQ(1, find.SetVtlDir(W(dir_)));
  ASSERT_EQ(1, find.Start(u"sub/*.txt", 1));
  EXPECT_EQ(std::vector<std::string>{"x.txt"}, Names(find));
  find.End();

  // use 0 ignores the virtual directory: an absolute pattern is not put below it.
  ASSERT_EQ(1, find.SetVtlDir(W(dir_ + "/sub")));
  ASSERT_EQ(1, find.Start(W(PathOf("*.txt")), 0));
  EXPECT_EQ(std::vector<std::string>{"top.txt"}, Names(find));
  find.End();
  EXPECT_EQ(0, find.Start(W(PathOf("*.txt")), 1));  // sub/<dir_>/*.txt does not exist
}

TEST_F(FindTest, SetVtlDirChecksWithoutChangingTheCurrentDirectory) {
  MakeDir("data");
  MakeFile("file.txt");
  const C_WString cwd = common::nokra_GetCurrentDirectory();
  C_Find find;
  EXPECT_EQ(C_WString(), find.GetVtlDir());
  ASSERT_EQ(1, find.SetVtlDir(WPathOf("data")));
  EXPECT_EQ(WPathOf("data"), find.GetVtlDir());
  EXPECT_EQ(cwd, common::nokra_GetCurrentDirectory());
  for (const std::string& bad : {PathOf("missing"), PathOf("file.txt"), std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(0, find.SetVtlDir(W(bad)));
    EXPECT_EQ(WPathOf("data"), find.GetVtlDir());
  }
  // A directory that may not be entered can't be changed into either.
  if (geteuid() != 0) {
    MakeDir("locked");
    ASSERT_EQ(0, chmod(PathOf("locked").c_str(), 0600));
    EXPECT_EQ(0, find.SetVtlDir(WPathOf("locked")));
  }
  // The virtual directory survives End.
  ASSERT_EQ(1, find.Start(u"*", 1));
  find.End();
  EXPECT_EQ(WPathOf("data"), find.GetVtlDir());
}

TEST_F(FindTest, EntriesReportAttributesSizesAndTimes) {
  const std::time_t before = std::time(nullptr);
  MakeFile("empty");
  MakeFile("three", "abc");
  MakeFile("readonly", "r");
  ASSERT_EQ(0, chmod(PathOf("readonly").c_str(), 0444));
  MakeDir("dir");
  ASSERT_EQ(0, symlink("three", PathOf("link").c_str()));
  ASSERT_EQ(0, symlink("dir", PathOf("dirlink").c_str()));
  ASSERT_EQ(0, symlink("no-such-target", PathOf("dangling").c_str()));
  // Sparse, so it takes no space: a size beyond 32 bits.
  constexpr std::int64_t kBig = (std::int64_t{5} << 30) + 7;
  {
    const int fd = open(PathOf("big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_NE(-1, fd);
    ASSERT_EQ(0, ftruncate(fd, kBig));
    close(fd);
  }
  // Fixed write and access times, so they can be checked exactly.
  const timespec times[2] = {{1'500'000'000, 0}, {1'000'000'000, 0}};  // access, write
  ASSERT_EQ(0, utimensat(AT_FDCWD, PathOf("three").c_str(), times, 0));
  const std::time_t after = std::time(nullptr);

  C_Find find;
  ASSERT_EQ(1, find.Start(W(PathOf("*")), 0));
  struct Case {
    const char* name;
    int attrib;
    std::int64_t size;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"three", 0, 3},
      {"readonly", kReadOnly, 1},
      {"dir", kDirectory, 0},
      {"link", 0, 3},              // reports its target
      {"dirlink", kDirectory, 0},  // reports its target
      {"dangling", 0, 14},         // the link itself: its size is the target's length
      {"big", 0, kBig},
  };
  EXPECT_EQ(static_cast<int>(std::size(cases)), find.GetFindCount());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(1, find.Serch(W(c.name)));
    EXPECT_EQ(c.attrib, find.GetAttrib(W(c.name)));
    EXPECT_EQ(c.size, find.GetSize(W(c.name)));
    tag_FindInfo info;
    ASSERT_EQ(1, find.GetFindInfo(&info, W(c.name)));
    // Birth or change time: either way made during this test.
    EXPECT_GE(info.time_create, before - 1);
    EXPECT_LE(info.time_create, after + 1);
  }
  tag_FindInfo three;
  ASSERT_EQ(1, find.GetFindInfo(&three, u"three"));
  EXPECT_EQ(u"three", Units(three.name));
  EXPECT_EQ(1'000'000'000, three.time_write);
  EXPECT_EQ(1'500'000'000, three.time_access);
  EXPECT_EQ(0u, three.attrib);
  EXPECT_EQ(3, three.size);
}

TEST_F(FindTest, MissingAndEmptyDirectories) {
  MakeDir("empty");
  C_Find find;
  EXPECT_EQ(0, find.Start(W(PathOf("missing/*")), 0));
  MakeFile("file");
  EXPECT_EQ(0, find.Start(W(PathOf("file/*")), 0));  // not a directory
  EXPECT_EQ(0, find.Start(u"", 0));

  // "*" matches "." and "..": searched, but nothing listed and no result held.
  ASSERT_EQ(1, find.Start(W(PathOf("empty/*")), 0));
  EXPECT_EQ(0, find.GetFindCount());
  EXPECT_EQ(nullptr, find.GetFindInfoFirst());
  EXPECT_EQ(0, find.End());
  EXPECT_EQ(0, find.Start(W(PathOf("empty/*.txt")), 0));
  // Nothing is held, so the next search is allowed without End.
  EXPECT_EQ(1, find.Start(W(PathOf("*")), 0));
  EXPECT_EQ(2, find.GetFindCount());
}

TEST_F(FindTest, SecondStartNeedsEnd) {
  MakeFile("a.txt");
  MakeFile("b.log");
  C_Find find;
  ASSERT_EQ(1, find.Start(W(PathOf("*.txt")), 0));
  EXPECT_EQ(0, find.Start(W(PathOf("*.log")), 0));
  EXPECT_EQ(std::vector<std::string>{"a.txt"}, Names(find));
  EXPECT_EQ(1, find.End());
  EXPECT_EQ(0, find.GetFindCount());
  EXPECT_EQ(nullptr, find.GetFindInfoFirst());
  EXPECT_EQ(0, find.End());
  ASSERT_EQ(1, find.Start(W(PathOf("*.log")), 0));
  EXPECT_EQ(std::vector<std::string>{"b.log"}, Names(find));
}

TEST_F(FindTest, WalkAndLookups) {
  for (const char* name : {"one", "two", "three"}) MakeFile(name, name);
  C_Find find;
  EXPECT_EQ(nullptr, find.GetFindInfoNext());  // nothing to walk yet
  ASSERT_EQ(1, find.Start(W(PathOf("*")), 0));
  EXPECT_EQ(nullptr, find.GetFindInfoNext());  // no walk started

  std::vector<std::string> walked;
  std::vector<tag_FindInfo*> entries;
  for (tag_FindInfo* e = find.GetFindInfoFirst(); e != nullptr; e = find.GetFindInfoNext()) {
    walked.push_back(Utf8(Units(e->name)));
    entries.push_back(e);
  }
  EXPECT_EQ((std::vector<std::string>{"one", "three", "two"}), Sorted(walked));
  EXPECT_EQ(nullptr, find.GetFindInfoNext());
  EXPECT_EQ(nullptr, find.GetFindInfoNext());
  EXPECT_EQ(entries[0], find.GetFindInfoFirst());  // a new walk starts over

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(W(walked[i]), find.GetName(i));
    EXPECT_EQ(0, find.GetAttrib(i));
    EXPECT_EQ(static_cast<std::int64_t>(walked[i].size()), find.GetSize(i));
    tag_FindInfo info;
    ASSERT_EQ(1, find.GetFindInfo(&info, i));
    EXPECT_EQ(entries[i]->name, info.name);
    EXPECT_EQ(entries[i]->time_write, info.time_write);
  }
  tag_FindInfo untouched;
  untouched.name = u"keep";
  untouched.size = 42;
  for (int i : {3, -1, 100}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(C_WString(), find.GetName(i));
    EXPECT_EQ(-1, find.GetAttrib(i));
    EXPECT_EQ(-1, find.GetSize(i));
    EXPECT_EQ(0, find.GetFindInfo(&untouched, i));
  }
  for (const char16_t* name : {u"ONE", u"on", u"one ", u""}) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(0, find.Serch(name));
    EXPECT_EQ(-1, find.GetAttrib(name));
    EXPECT_EQ(-1, find.GetSize(name));
    EXPECT_EQ(0, find.GetFindInfo(&untouched, name));
  }
  EXPECT_EQ(u"keep", Units(untouched.name));
  EXPECT_EQ(42, untouched.size);
}

// Names left by old archives and other systems: bytes that are not UTF-8.
// Under a lossy decoding (U+FFFD for each bad byte) several of these list
// alike, and none opens again.
struct ForeignName {
  const char* bytes;
  const char* why;
};
constexpr ForeignName kForeignNames[] = {
    {"\x82\xA0.txt", "Shift_JIS hiragana a"},
    {"\x82\xA2.txt", "Shift_JIS hiragana i"},
    {"\xA4\xA2.txt", "EUC-JP hiragana a"},
    {"caf\xE9", "Latin-1 e acute"},
    {"caf\xC3\xA9", "the same in UTF-8"},
    {"\xE3\x81x", "UTF-8 cut short"},
    {"\xE3\x82x", "UTF-8 cut short after another lead"},
    {"\xC0\xAE\xC0\xAE", "overlong dots"},
    {"\xED\xB2\x80", "an encoded surrogate"},
    {"\xEF\xBF\xBD.txt", "a real U+FFFD"},
    {"\xFF", "a byte UTF-8 never uses"},
};

TEST_F(FindTest, EveryListedNameOpensItsOwnFile) {
  for (const ForeignName& f : kForeignNames) MakeFile(f.bytes, std::string("of ") + f.bytes);
  C_Find find;
  ASSERT_EQ(1, find.Start(W(PathOf("*")), 0));
  EXPECT_EQ(static_cast<int>(std::size(kForeignNames)), find.GetFindCount());
  std::set<std::u16string> seen;
  std::set<std::string> contents;
  for (tag_FindInfo* e = find.GetFindInfoFirst(); e != nullptr; e = find.GetFindInfoNext()) {
    SCOPED_TRACE(Hex(e->name));
    EXPECT_TRUE(seen.insert(Units(e->name)).second) << "listed twice";
    C_FileStream file;
    ASSERT_EQ(1, file.Open(W(dir_ + "/") + e->name, 0));
    char buffer[64] = {};
    const int n = file.Read(buffer, sizeof buffer);
    ASSERT_GT(n, 3);
    const std::string content(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(static_cast<std::int64_t>(content.size()), e->size);
    EXPECT_EQ(1, find.Serch(e->name));
    contents.insert(content);
    // The listed name, as a pattern, finds exactly that entry.
    C_Find one;
    ASSERT_EQ(1, one.Start(W(dir_ + "/") + e->name, 0));
    ASSERT_EQ(1, one.GetFindCount());
    EXPECT_EQ(e->name, one.GetName(0));
  }
  // Each file holds its own name: every listed name led back to its file.
  std::set<std::string> expected;
  for (const ForeignName& f : kForeignNames) expected.insert(std::string("of ") + f.bytes);
  EXPECT_EQ(expected, contents);
}

TEST_F(FindTest, ForeignNamesListAsEscapedBytes) {
  MakeFile("\x82\xA0.txt");
  MakeFile("\xE6\x97\xA5.txt");  // UTF-8 kanji sun
  C_Find find;
  ASSERT_EQ(1, find.Start(W(PathOf("*")), 0));
  EXPECT_EQ(1, find.Serch(u"\xDC82\xDCA0.txt"));
  EXPECT_EQ(1, find.Serch(u"\u65E5.txt"));
  find.End();
  // `?` takes one escaped byte, as the listed name holds it.
  ASSERT_EQ(1, find.Start(W(PathOf("??.txt")), 0));
  EXPECT_EQ(C_WString(u"\xDC82\xDCA0.txt"), find.GetName(0));
  EXPECT_EQ(1, find.GetFindCount());
  find.End();
  // Escapes that would form a character name no file: U+DCE6 U+DC97 U+DCA5
  // would be the bytes of the kanji, whose file lists as that kanji.
  EXPECT_EQ(0, find.Start(W(dir_ + "/") + C_WString(u"\xDCE6\xDC97\xDCA5.txt"), 0));
  C_FileStream file;
  EXPECT_EQ(0, file.Open(W(dir_ + "/") + C_WString(u"\xDCE6\xDC97\xDCA5.txt"), 0));

  // The narrow form is Shift_JIS: a character it has converts and comes
  // back; an escaped byte has no Shift_JIS form and becomes "?".
  EXPECT_EQ(Hex("\x93\xFA.txt"), Hex(C_WString(u"\u65E5.txt").ToString()));
  EXPECT_EQ(C_WString(u"\u65E5.txt"), C_WString(C_WString(u"\u65E5.txt").ToString()));
  EXPECT_EQ(Hex("??.txt"), Hex(C_WString(u"\xDC82\xDCA0.txt").ToString()));
}

TEST_F(FindTest, VirtualDirectoryWithAForeignName) {
  MakeDir("\x83\x66\x81\x5B\x83\x5E");  // デ ー タ in Shift_JIS
  MakeFile("\x83\x66\x81\x5B\x83\x5E/x.txt", "x");
  C_Find find;
  ASSERT_EQ(1, find.Start(W(PathOf("*")), 0));
  const C_WString listed = find.GetName(0);
  EXPECT_EQ(C_WString(u"\xDC83\x66\xDC81\x5B\xDC83\x5E"), listed);
  ASSERT_EQ(1, find.SetVtlDir(W(dir_ + "/") + listed));
  find.End();
  ASSERT_EQ(1, find.Start(u"*", 1));
  EXPECT_EQ(std::vector<std::string>{"x.txt"}, Names(find));
  EXPECT_EQ(1, find.GetSize(u"x.txt"));
}

}  // namespace
}  // namespace nokra
