// C_IniFile and C_WIniFile: the line format, edits compared byte for byte,
// pending changes, refused keys and values, failed commits, and the lock
// between objects and between processes.
#include <fcntl.h>
#include <nokra/files/c_ini_file.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/fault_injection.h"
#include "support/support.h"

namespace nokra {
namespace {

using test::Hex;

// The text and file form of each class: byte text is written as it is, UTF-16
// text as native-order (little-endian here) units.
template <class Ini>
struct Form;
template <>
struct Form<C_IniFile> {
  using Text = C_String;
  static Text T(std::string_view ascii) { return test::ByteString(ascii); }
  static std::string Bytes(std::string_view ascii) { return std::string(ascii); }
};
template <>
struct Form<C_WIniFile> {
  using Text = C_WString;
  static Text T(std::string_view ascii) {
    const std::u16string units = test::Utf16(ascii);
    C_WString text;
    for (char16_t u : units) text._appendchar(u);
    return text;
  }
  static std::string Bytes(std::string_view ascii) {
    return test::Utf16LeBytes(test::Utf16(ascii));
  }
};

// `text` with its one `from` replaced by `to`.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  EXPECT_EQ(std::string::npos, text.find(from, at + 1)) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

template <class Ini>
class IniFileTest : public test::TempDirTest {
 protected:
  using F = Form<Ini>;
  using Text = typename F::Text;

  // A settings file holding `ascii` (in the class's form); its wide name.
  C_WString Make(std::string_view ascii, const char* name = "settings.ini") {
    WriteFile(PathOf(name), F::Bytes(ascii));
    return WPathOf(name);
  }
  // The file's bytes, in Hex so a failure shows where they differ.
  std::string FileHex(const char* name = "settings.ini") { return Hex(ReadFile(PathOf(name))); }
  std::string ExpectedHex(std::string_view ascii) { return Hex(F::Bytes(ascii)); }
};

using IniClasses = testing::Types<C_IniFile, C_WIniFile>;
TYPED_TEST_SUITE(IniFileTest, IniClasses);

// The ASCII text as the class's text.
#define TEXT(ascii) TestFixture::F::T(ascii)

// Comments, blank lines, key=value without spaces, keys that differ only by
// case, an indented line, a line without '=', a section-like key, an LF-only
// line and a last line without a terminator.
constexpr std::string_view kFixture =
    "# settings\r\n"
    "name = old\r\n"
    "\r\n"
    "Name = case\r\n"
    "tight=22\r\n"
    " name = indented\r\n"
    "plain line\r\n"
    "[section] = 1\n"
    "gone = x\r\n"
    "\r\n"
    "\n"
    "after = y\r\n"
    "last = end";

TYPED_TEST(IniFileTest, EveryKindOfChangeKeepsEveryOtherByte) {
  using Ini = TypeParam;
  const std::string fixture(kFixture);
  struct Case {
    const char* why;
    std::function<void(Ini&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"append: the last line gets its CR LF first",
       [](Ini& ini) { ini.SetStr(TEXT("new"), TEXT("v")); }, fixture + "\r\nnew = v\r\n"},
      {"shorter replace", [](Ini& ini) { ini.SetStr(TEXT("tight"), TEXT("7")); },
       Replaced(fixture, "tight=22\r\n", "tight=7\r\n")},
      {"longer replace, first of two keys differing by case",
       [](Ini& ini) { ini.SetStr(TEXT("name"), TEXT("a longer value")); },
       Replaced(fixture, "name = old\r\n", "name = a longer value\r\n")},
      {"equal replace", [](Ini& ini) { ini.SetStr(TEXT("tight"), TEXT("99")); },
       Replaced(fixture, "tight=22", "tight=99")},
      {"the other case of the key", [](Ini& ini) { ini.SetStr(TEXT("Name"), TEXT("")); },
       Replaced(fixture, "Name = case\r\n", "Name = \r\n")},
      {"a section line is an entry like any other",
       [](Ini& ini) { ini.SetStr(TEXT("[section]"), TEXT("2")); },
       Replaced(fixture, "[section] = 1\n", "[section] = 2\n")},
      {"replace on the last line without a terminator",
       [](Ini& ini) { ini.SetStr(TEXT("last"), TEXT("over")); },
       Replaced(fixture, "last = end", "last = over")},
      {"delete takes the blank lines behind it",
       [](Ini& ini) { ASSERT_EQ(1, ini.DeleteStr(TEXT("gone"))); },
       Replaced(fixture, "gone = x\r\n\r\n\n", "")},
      {"delete of an LF-only line",
       [](Ini& ini) { ASSERT_EQ(1, ini.DeleteStr(TEXT("[section]"))); },
       Replaced(fixture, "[section] = 1\n", "")},
      {"delete of the last line", [](Ini& ini) { ASSERT_EQ(1, ini.DeleteStr(TEXT("last"))); },
       Replaced(fixture, "last = end", "")},
      {"delete all", [](Ini& ini) { ASSERT_EQ(1, ini.DeleteAllStr()); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Ini ini(this->Make(kFixture));
    ASSERT_EQ(1, ini.IsOpen());
    c.change(ini);
    EXPECT_EQ(this->ExpectedHex(kFixture), this->FileHex()) << "written before Commit";
    ini.ClearLastError();
    EXPECT_EQ(1, ini.Commit());
    EXPECT_EQ(0, ini.IsLastError());
    EXPECT_EQ(this->ExpectedHex(c.expected), this->FileHex());
  }
}

TYPED_TEST(IniFileTest, FirstEntriesOfEmptyFile) {
  TypeParam ini(this->WPathOf("new.ini"));  // created empty
  ASSERT_EQ(1, ini.IsOpen());
  EXPECT_EQ("", this->FileHex("new.ini"));
  ini.SetStr(TEXT("a"), TEXT("1"));
  ASSERT_EQ(1, ini.Commit());
  EXPECT_EQ(this->ExpectedHex("a = 1\r\n"), this->FileHex("new.ini"));
  ini.SetStr(1, 2);
  ini.SetStr(TEXT("neg"), -5);
  ini.SetStr(-3, TEXT("x"));
  ini.Commit();
  EXPECT_EQ(this->ExpectedHex("a = 1\r\n1 = 2\r\nneg = -5\r\n-3 = x\r\n"),
            this->FileHex("new.ini"));
  EXPECT_EQ(2, ini.GetInt(1));
  EXPECT_EQ(TEXT("-5"), ini.GetStr(TEXT("neg")));
  EXPECT_EQ(TEXT("x"), ini.GetStr(-3));
  EXPECT_EQ(1, ini.IsExistStr(-3));
  EXPECT_EQ(1, ini.DeleteStr(1));
  ini.Commit();
  EXPECT_EQ(this->ExpectedHex("a = 1\r\nneg = -5\r\n-3 = x\r\n"), this->FileHex("new.ini"));
}

constexpr std::string_view kReadFixture =
    "# name = comment\r\n"
    " name = indented\r\n"
    "name = first\r\n"
    "name = second\r\n"
    "NAME = upper\r\n"
    "tight=value\r\n"
    "empty =\r\n"
    "bare\r\n"
    "k x = y\r\n"
    "[section] = 1\n"
    "spaces =   a b  \r\n"
    "eqs = = =v=\r"
    "num = 42abc\r\n"
    "word = abc\r\n"
    "last = end";

TYPED_TEST(IniFileTest, ReadsFollowTheLineFormat) {
  struct Case {
    const char* key;
    const char* value;
    int last_error;
  };
  const Case cases[] = {
      {"name", "first", 0},    // first match wins; '#' and ' ' lines never match
      {"NAME", "upper", 0},    // exact comparison
      {"tight", "value", 0},   // no spaces around '='
      {"empty", "", 0},        // nothing behind '='
      {"bare", "", 1},         // no '=': no entry
      {"k", "y", 0},           // text before the first '=' is passed over
      {"[section]", "1", 0},   // no sections; LF-only line
      {"spaces", "a b  ", 0},  // leading spaces dropped, trailing kept
      {"eqs", "v=", 0},        // every '=' before the value; lone CR ends the line
      {"num", "42abc", 0},     // the whole value, digits or not
      {"last", "end", 0},      // no terminator
      {"missing", "", 1},      // absent
      {"nam", "", 1},          // a prefix is another key
      {"#", "", 1},            // keys that can't be written
      {" name", "", 1},        // begins with a space
      {"", "", 1},             // empty
  };
  TypeParam ini(this->Make(kReadFixture));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ini.ClearLastError();
    EXPECT_EQ(TEXT(c.value), ini.GetStr(TEXT(c.key)));
    EXPECT_EQ(c.last_error, ini.IsLastError());
    EXPECT_EQ(1 - c.last_error, ini.IsExistStr(TEXT(c.key)));
    EXPECT_EQ(0, ini.IsLastError());
  }
}

TYPED_TEST(IniFileTest, GetIntTellsEmptyFromAbsent) {
  TypeParam ini(this->Make(kReadFixture));
  ini.ClearLastError();
  EXPECT_EQ(42, ini.GetInt(TEXT("num")));
  EXPECT_EQ(0, ini.GetInt(TEXT("word")));
  EXPECT_EQ(0, ini.IsLastError());
  EXPECT_EQ(-1, ini.GetInt(TEXT("empty")));
  EXPECT_EQ(0, ini.IsLastError());
  EXPECT_EQ(-1, ini.GetInt(TEXT("missing")));
  EXPECT_EQ(1, ini.IsLastError());
  EXPECT_EQ(42, ini.GetInt(TEXT("num")));  // clears the flag first
  EXPECT_EQ(0, ini.IsLastError());
}

TYPED_TEST(IniFileTest, ReadsSeeThePendingChange) {
  const std::string before = this->ExpectedHex(kFixture);
  TypeParam ini(this->Make(kFixture));

  ini.SetStr(TEXT("tight"), TEXT("new"));
  EXPECT_EQ(1, ini.IsCommit());
  EXPECT_EQ(TEXT("new"), ini.GetStr(TEXT("tight")));
  EXPECT_EQ(TEXT("old"), ini.GetStr(TEXT("name")));  // other keys read the file
  EXPECT_EQ(1, ini.RollBack());
  EXPECT_EQ(0, ini.IsCommit());
  EXPECT_EQ(TEXT("22"), ini.GetStr(TEXT("tight")));
  EXPECT_EQ(before, this->FileHex());

  ini.SetStr(TEXT("fresh"), TEXT("1"));  // a pending append is read back too
  EXPECT_EQ(1, ini.GetInt(TEXT("fresh")));
  ini.RollBack();

  ASSERT_EQ(1, ini.DeleteStr(TEXT("name")));
  ini.ClearLastError();
  EXPECT_EQ(TEXT(""), ini.GetStr(TEXT("name")));
  EXPECT_EQ(1, ini.IsLastError());
  EXPECT_EQ(TEXT("case"), ini.GetStr(TEXT("Name")));
  ini.RollBack();

  ASSERT_EQ(1, ini.DeleteAllStr());
  for (const char* key : {"name", "tight", "last"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(0, ini.IsExistStr(TEXT(key)));
  }
  EXPECT_EQ(1, ini.RollBack());
  EXPECT_EQ(TEXT("old"), ini.GetStr(TEXT("name")));
  EXPECT_EQ(before, this->FileHex());
}

TYPED_TEST(IniFileTest, RecordingCommitsTheEarlierChange) {
  TypeParam ini(this->Make("a = 1\r\nb = 2\r\n"));
  ini.ClearLastError();
  ini.SetStr(TEXT("a"), TEXT("10"));
  // The commit that starts the change found nothing pending.
  EXPECT_EQ(1, ini.IsLastError());
  ini.ClearLastError();
  ini.SetStr(TEXT("b"), TEXT("20"));  // applies a = 10, whose tail moved b
  EXPECT_EQ(0, ini.IsLastError());
  EXPECT_EQ(this->ExpectedHex("a = 10\r\nb = 2\r\n"), this->FileHex());
  EXPECT_EQ(0, ini.DeleteStr(TEXT("zz")));  // absent, but b = 20 is applied
  EXPECT_EQ(1, ini.IsLastError());
  EXPECT_EQ(0, ini.IsCommit());
  EXPECT_EQ(this->ExpectedHex("a = 10\r\nb = 20\r\n"), this->FileHex());

  ini.ClearLastError();
  EXPECT_EQ(0, ini.Commit());
  EXPECT_EQ(1, ini.IsLastError());
  ini.ClearLastError();
  EXPECT_EQ(0, ini.RollBack());
  EXPECT_EQ(1, ini.IsLastError());
}

TYPED_TEST(IniFileTest, CloseOpenAndDestructionCommitToTheirOwnFile) {
  const C_WString one = this->Make("k = 1\r\n", "one.ini");
  const C_WString two = this->Make("k = 2\r\n", "two.ini");
  {
    TypeParam ini(one);
    ini.SetStr(TEXT("k"), TEXT("a"));
    EXPECT_EQ(1, ini.Open(two));
    EXPECT_EQ(two, ini.GetIniName());
    EXPECT_EQ(0, ini.IsCommit());
    ini.SetStr(TEXT("k"), TEXT("b"));
    EXPECT_EQ(1, ini.Close());
    EXPECT_EQ(0, ini.IsOpen());
    EXPECT_EQ(0, ini.Close());
    EXPECT_EQ(1, ini.Open(one));
    ini.SetStr(TEXT("k"), TEXT("c"));
  }
  EXPECT_EQ(this->ExpectedHex("k = c\r\n"), this->FileHex("one.ini"));
  EXPECT_EQ(this->ExpectedHex("k = b\r\n"), this->FileHex("two.ini"));
}

TYPED_TEST(IniFileTest, ClosedObjectFailsEveryOperation) {
  TypeParam ini;
  EXPECT_EQ(0, ini.IsOpen());
  EXPECT_EQ(C_WString(), ini.GetIniName());
  EXPECT_EQ(0, ini.GetLastModified().GetTime());
  EXPECT_EQ(TEXT(""), ini.GetStr(TEXT("a")));
  EXPECT_EQ(1, ini.IsLastError());
  ini.ClearLastError();
  ini.SetStr(TEXT("a"), TEXT("1"));
  EXPECT_EQ(1, ini.IsLastError());
  EXPECT_EQ(0, ini.IsCommit());
  EXPECT_EQ(0, ini.DeleteStr(TEXT("a")));
  ini.ClearLastError();
  EXPECT_EQ(0, ini.DeleteAllStr());
  EXPECT_EQ(0, ini.IsLastError());  // left alone
  EXPECT_EQ(1, ini.Lock(0));
  EXPECT_EQ(0, ini.IsLocked());

  // The name is kept when opening fails.
  const C_WString bad = this->WPathOf("no-such-dir/x.ini");
  EXPECT_EQ(0, ini.Open(bad));
  EXPECT_EQ(bad, ini.GetIniName());
}

TYPED_TEST(IniFileTest, LastModifiedIsTheFilesTime) {
  TypeParam ini(this->Make("a = 1\r\n"));
  const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, this->PathOf("settings.ini").c_str(), times, 0));
  EXPECT_EQ(1234567890, ini.GetLastModified().GetTime());
}

// Keys and values that would add lines or never be found again are refused
// without disturbing what is pending.
TYPED_TEST(IniFileTest, RefusesKeysAndValuesThatBreakTheFormat) {
  const char* bad_keys[] = {"", "a b", "a=b", "a\rb", "a\nb", "#a"};
  const char* bad_values[] = {"x\r\nadmin = 1", "x\n", "\r"};
  TypeParam ini(this->Make("keep = 0\r\n"));
  ini.SetStr(TEXT("keep"), TEXT("1"));
  for (const char* key : bad_keys) {
    SCOPED_TRACE(testing::Message() << "key " << Hex(key));
    ini.ClearLastError();
    ini.SetStr(TEXT(key), TEXT("v"));
    EXPECT_EQ(1, ini.IsLastError());
    EXPECT_EQ(0, ini.DeleteStr(TEXT(key)));
    EXPECT_EQ(1, ini.IsCommit());
  }
  for (const char* value : bad_values) {
    SCOPED_TRACE(testing::Message() << "value " << Hex(value));
    ini.ClearLastError();
    ini.SetStr(TEXT("admin"), TEXT(value));
    EXPECT_EQ(1, ini.IsLastError());
    EXPECT_EQ(1, ini.IsCommit());
  }
  EXPECT_EQ(TEXT("1"), ini.GetStr(TEXT("keep")));
  EXPECT_EQ(1, ini.Commit());
  EXPECT_EQ(this->ExpectedHex("keep = 1\r\n"), this->FileHex());
  EXPECT_EQ(0, ini.IsExistStr(TEXT("admin")));
}

// A writer that ignores the lock cuts the file between recording and commit:
// the change no longer fits and is refused rather than padded with zero bytes.
TYPED_TEST(IniFileTest, CommitRefusesAChangeTheFileNoLongerHolds) {
  const std::function<void(TypeParam&)> changes[] = {
      [](TypeParam& ini) { ini.SetStr(TEXT("b"), TEXT("9")); },   // equal replace
      [](TypeParam& ini) { ini.SetStr(TEXT("b"), TEXT("99")); },  // longer replace
      [](TypeParam& ini) { ini.SetStr(TEXT("c"), TEXT("3")); },   // append
      [](TypeParam& ini) { ini.DeleteStr(TEXT("b")); },
  };
  for (const auto& change : changes) {
    TypeParam ini(this->Make("a = 1\r\nb = 2\r\n"));
    change(ini);
    ASSERT_EQ(1, ini.IsCommit());
    ASSERT_EQ(0, truncate(this->PathOf("settings.ini").c_str(), 2));
    ini.ClearLastError();
    EXPECT_EQ(0, ini.Commit());
    EXPECT_EQ(1, ini.IsLastError());
    EXPECT_EQ(0, ini.IsCommit());
    EXPECT_EQ(2u, this->ReadFile(this->PathOf("settings.ini")).size());
  }
}

TYPED_TEST(IniFileTest, ClearAllEmptiesAtOnceAndDropsThePending) {
  TypeParam ini(this->Make(kFixture));
  ini.SetStr(TEXT("name"), TEXT("x"));
  ini.ClearAll();
  EXPECT_EQ(0, ini.IsCommit());
  EXPECT_EQ("", this->FileHex());
  ini.ClearLastError();
  EXPECT_EQ(0, ini.Commit());
}

TYPED_TEST(IniFileTest, LockExcludesOtherObjectsEvenOnAnEmptyFile) {
  const C_WString name = this->WPathOf("empty.ini");
  TypeParam a(name);
  TypeParam b(name);
  EXPECT_EQ(0, b.IsLocked());
  b.Unlock();  // not locked: nothing happens
  ASSERT_EQ(0, a.Lock(-1));
  EXPECT_EQ(1, a.IsLocked());
  EXPECT_EQ(3, a.Lock(-1));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(2, b.Lock(200));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  EXPECT_GE(elapsed, 200);
  EXPECT_LT(elapsed, 2000);  // about 250 on an idle machine
  EXPECT_EQ(0, b.IsLocked());

  // Growing the file leaves nothing uncovered.
  a.SetStr(TEXT("grown"), TEXT("a value that makes the file longer"));
  ASSERT_EQ(1, a.Commit());
  EXPECT_EQ(2, b.Lock(0));

  a.Unlock();
  EXPECT_EQ(0, a.IsLocked());
  EXPECT_EQ(0, b.Lock(0));
  EXPECT_EQ(2, a.Lock(0));
  EXPECT_EQ(1, b.Close());  // closing lets the lock go
  EXPECT_EQ(0, b.IsLocked());
  EXPECT_EQ(0, a.Lock(0));
}

// Anything but a regular file is refused at once, with the flag set: a device
// would feed a lookup forever, a FIFO would block it.
TYPED_TEST(IniFileTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(0, mkfifo(this->PathOf("fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir(this->PathOf("dir").c_str(), 0700));
  ASSERT_EQ(0, symlink("/dev/zero", this->PathOf("zero").c_str()));
  ASSERT_EQ(0, symlink("/dev/urandom", this->PathOf("urandom").c_str()));
  for (const char* name : {"fifo", "dir", "zero", "urandom"}) {
    SCOPED_TRACE(name);
    TypeParam ini(this->WPathOf(name));
    EXPECT_EQ(0, ini.IsOpen());
    EXPECT_EQ(1, ini.IsLastError());
    EXPECT_EQ(0, ini.IsExistStr(TEXT("key")));
    ini.ClearLastError();
    EXPECT_EQ(0, ini.Open(C_WString(u"/dev/zero")));
    EXPECT_EQ(1, ini.IsLastError());
    EXPECT_EQ(C_WString(u"/dev/zero"), ini.GetIniName());
  }
}

class WIniFileTest : public test::TempDirTest {};

// A wide file of odd length (cut in the middle of a unit) reads up to its
// stray last byte; new entries go in front of that byte, at whole units, so
// they read back, and the byte stays last.
TEST_F(WIniFileTest, OddLengthFileKeepsItsStrayByteLast) {
  const auto wide = [](const char16_t* text) { return test::Utf16LeBytes(text); };
  WriteFile(PathOf("odd.ini"), wide(u"a = 1\r\nb = 2") + "X");
  C_WIniFile ini(WPathOf("odd.ini"));
  EXPECT_EQ(C_WString(u"2"), ini.GetStr(u"b"));
  ini.SetStr(u"c", u"3");
  ASSERT_EQ(1, ini.Commit());
  EXPECT_EQ(Hex(wide(u"a = 1\r\nb = 2\r\nc = 3\r\n") + "X"), Hex(ReadFile(PathOf("odd.ini"))));
  EXPECT_EQ(C_WString(u"3"), ini.GetStr(u"c"));
  ini.SetStr(u"c", u"four");  // replaces the entry, no second copy
  ASSERT_EQ(1, ini.Commit());
  ASSERT_EQ(1, ini.DeleteStr(u"a"));
  ASSERT_EQ(1, ini.Commit());
  EXPECT_EQ(Hex(wide(u"b = 2\r\nc = four\r\n") + "X"), Hex(ReadFile(PathOf("odd.ini"))));
}

TEST_F(WIniFileTest, KeysAndValuesAreUtf16UnitsInTheFile) {
  C_WIniFile ini(WPathOf("wide.ini"));
  ini.SetStr(u"\u540D\u524D", u"\u5024 \U0001F600");  // 名前 = 値 😀
  ASSERT_EQ(1, ini.Commit());
  EXPECT_EQ(Hex(test::Utf16LeBytes(u"\u540D\u524D = \u5024 \U0001F600\r\n")),
            Hex(ReadFile(PathOf("wide.ini"))));
  EXPECT_EQ(C_WString(u"\u5024 \U0001F600"), ini.GetStr(u"\u540D\u524D"));
  // A unit whose low byte is '=' (U+223D) is no separator.
  ini.SetStr(u"a\u223Db", u"1");
  ini.Commit();
  EXPECT_EQ(1, ini.GetInt(u"a\u223Db"));
}

// Runs `child` in a forked process and returns its exit status (-1 when it
// did not exit normally). The child ends with _exit, never back into the test.
int RunInChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class IniFileProcessTest : public test::MemoryTempDirTest {};

// A write that stops part-way (the file-size limit here, as a full disk would)
// is reported, the change is not kept to be written again, and the file keeps
// its old bytes. The limit leaves room for the journal of the changes below.
TEST_F(IniFileProcessTest, CommitReportsWritesThatFail) {
  const std::string fixture = "# " + std::string(60, 'x') + "\r\na = 1\r\nb = 2\r\n";  // 78 bytes
  constexpr rlim_t kLimit = 96;
  const std::string long_value(30, 'v');
  struct Case {
    const char* why;
    const char* key;
    std::string value;
    std::string after;  // empty: as before
  };
  const Case cases[] = {
      {"append within the limit", "c", "3", fixture + "c = 3\r\n"},
      {"append past the limit", "c", long_value, ""},
      {"longer replace past the limit", "b", long_value, ""},
      {"shorter replace", "b", "", fixture.substr(0, fixture.size() - 3) + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(PathOf("limited.ini"), fixture);
    const C_WString name = WPathOf("limited.ini");
    const int status = RunInChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {kLimit, kLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
      C_IniFile ini(name);
      ini.SetStr(c.key, c.value.c_str());
      ini.ClearLastError();
      const int committed = ini.Commit();
      if (ini.IsCommit() != 0) return 11;
      if (ini.IsLastError() != 1 - committed) return 12;
      return committed;
    });
    EXPECT_EQ(c.after.empty() ? 0 : 1, status);
    EXPECT_EQ(Hex(c.after.empty() ? fixture : c.after), Hex(ReadFile(PathOf("limited.ini"))));
  }
}

// 8 processes × 250 increments of one counter, each under the lock, from a
// file that does not exist yet. Each process also keeps an entry of its own
// behind the counter, which every longer counter value moves.
TEST_F(IniFileProcessTest, LockedIncrementsFromManyProcessesAddUp) {
  constexpr int kProcesses = 8;
  constexpr int kIncrements = 250;
  const C_WString name = WPathOf("counter.ini");
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = fork();
    ASSERT_NE(-1, children[p]);
    if (children[p] != 0) continue;
    C_IniFile ini(name);
    const C_String own = C_String("process") + p;
    int failures = 0;
    for (int i = 0; i < kIncrements; ++i) {
      if (ini.Lock(-1) != 0) ++failures;
      const int count = ini.GetInt("counter");
      ini.SetStr("counter", count < 0 ? 1 : count + 1);
      if (ini.Commit() != 1) ++failures;
      if (i == 0) {
        ini.SetStr(own, C_String("entry of ") + own);
        if (ini.Commit() != 1) ++failures;
      }
      ini.Unlock();
    }
    _exit(failures == 0 ? 0 : 1);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  C_IniFile ini(name);
  EXPECT_EQ(kProcesses * kIncrements, ini.GetInt("counter"));
  for (int p = 0; p < kProcesses; ++p) {
    const C_String own = C_String("process") + p;
    EXPECT_EQ(C_String("entry of ") + own, ini.GetStr(own));
  }
  // Nothing else: one counter line and one line per process.
  int lines = 0;
  for (char c : ReadFile(PathOf("counter.ini"))) lines += c == '\n';
  EXPECT_EQ(1 + kProcesses, lines);
}

TEST_F(IniFileProcessTest, HolderKilledWhileLockedDoesNotBlockOthers) {
  const C_WString name = WPathOf("killed.ini");
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    C_IniFile ini(name);
    const char locked = ini.Lock(-1) == 0 ? 'y' : 'n';
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char locked = 0;
  ASSERT_EQ(1, read(ready[0], &locked, 1));
  ASSERT_EQ('y', locked);
  C_IniFile ini(name);
  EXPECT_EQ(2, ini.Lock(0));
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_EQ(0, ini.Lock(1000));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace nokra
