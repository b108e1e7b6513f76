// C_Trace: line and dump layout, on/off, names, the lock directory, and
// several processes appending to one log.
#include <nokra/files/c_trace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "files/trace_internal.h"
#include "support/support.h"
#include "support/time_zone.h"

namespace nokra {
namespace {

namespace fs = std::filesystem;
using test::Hex;
using test::ScopedZone;
using test::TempDirTest;
using test::Utf16;
using test::Utf16LeUnits;

constexpr std::size_t kStampUnits = 22;  // "[yyyy/mm/dd hh:mm:ss] "

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
int Number(std::u16string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - u'0');
  return v;
}

// A well-formed stamp with fields in range.
bool IsStamp(std::u16string_view s) {
  const std::u16string_view shape = u"[dddd/dd/dd dd:dd:dd] ";
  if (s.size() < kStampUnits) return false;
  for (std::size_t i = 0; i < kStampUnits; ++i) {
    if (shape[i] == u'd' ? !IsDigit(s[i]) : s[i] != shape[i]) return false;
  }
  const int month = Number(s, 6, 2), day = Number(s, 9, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(s, 12, 2) < 24 &&
         Number(s, 15, 2) < 60 && Number(s, 18, 2) < 61;
}

// The stamp the log must show for `when` in a zone `offset` seconds east of UTC.
std::u16string StampAt(std::time_t when, long offset) {
  const std::time_t shifted = when + offset;
  std::tm f{};
  gmtime_r(&shifted, &f);
  char text[64];
  std::snprintf(text, sizeof text, "[%d/%02d/%02d %02d:%02d:%02d] ", f.tm_year + 1900, f.tm_mon + 1,
                f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
  return Utf16(text);
}

class TraceTest : public TempDirTest {
 protected:
  // The log's lines, LF removed; fails when the log does not end with LF.
  std::vector<std::u16string> Lines(const char* name) {
    const std::u16string units = Utf16LeUnits(ReadFile(PathOf(name)));
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (units[i] == u'\n') {
        lines.push_back(units.substr(start, i - start));
        start = i + 1;
      }
    }
    EXPECT_EQ(units.size(), start) << "log does not end with a line feed";
    return lines;
  }
  // The texts after the stamps; fails on a line without a well-formed stamp.
  std::vector<std::u16string> Texts(const char* name) {
    std::vector<std::u16string> texts;
    for (const std::u16string& line : Lines(name)) {
      EXPECT_TRUE(IsStamp(line)) << Hex(line);
      texts.push_back(line.size() < kStampUnits ? line : line.substr(kStampUnits));
    }
    return texts;
  }
  C_Trace& Open(C_Trace& trace, const char* name) {
    trace.SetTraceName(WPathOf(name));
    EXPECT_EQ(1, trace.TraceON(0));
    return trace;
  }
};

TEST(TraceStamp, Layout) {
  struct Case {
    std::tm fields;
    const char16_t* stamp;
  };
  const Case kCases[] = {
      {{2, 7, 9, 5, 2, 110, 0, 0, 0, 0, nullptr}, u"[2010/03/05 09:07:02] "},
      {{59, 59, 23, 31, 11, 1100, 0, 0, 0, 0, nullptr}, u"[3000/12/31 23:59:59] "},
      {{0, 0, 0, 1, 0, 70, 0, 0, 0, 0, nullptr}, u"[1970/01/01 00:00:00] "},
  };
  for (const Case& c : kCases) {
    char16_t out[detail::kTraceStampCapacity];
    const std::size_t n = detail::format_trace_stamp(c.fields, out);
    EXPECT_EQ(std::u16string(c.stamp), std::u16string(out, n));
  }
}

TEST_F(TraceTest, LineIsStampTextAndLineFeedInTheLocalZone) {
  struct Zone {
    const char* tz;
    long offset;
  };
  // One object for both zones: a zone set between two lines applies at once.
  C_Trace trace;
  Open(trace, "zone.trc");
  for (const Zone zone : {Zone{"JST-9", 9 * 3600}, Zone{"EST5", -5 * 3600}}) {
    SCOPED_TRACE(zone.tz);
    ScopedZone scoped(zone.tz);
    trace.TraceClear();
    const std::time_t before = std::time(nullptr);
    trace.Trace(u"h\u00e9llo \u8868");
    const std::time_t after = std::time(nullptr);
    const std::string bytes = ReadFile(PathOf("zone.trc"));
    bool matched = false;
    for (std::time_t t = before; t <= after && !matched; ++t) {
      matched = bytes == test::Utf16LeBytes(StampAt(t, zone.offset) + u"h\u00e9llo \u8868\n");
    }
    EXPECT_TRUE(matched) << Hex(bytes);
  }
}

TEST_F(TraceTest, NewObjectTracesNothing) {
  C_Trace trace;
  EXPECT_EQ(C_WString(u"Trace.trc"), trace.GetTraceName());
  EXPECT_EQ(0, trace.IsLockMode());
  trace.SetTraceName(WPathOf("off.trc"));
  trace.Trace(u"x");
  trace.Tracef(u"%d", 1);
  const unsigned int length = 4;
  trace.TraceDump("abcd", length);
  trace.TraceClear();
  trace.TraceOFF();
  EXPECT_FALSE(fs::exists(PathOf("off.trc")));
}

TEST_F(TraceTest, OnTwiceOffAndOnAgainAppends) {
  C_Trace trace;
  Open(trace, "app.trc");
  EXPECT_EQ(2, trace.TraceON(0));
  trace.Trace(u"first");
  trace.Trace(u"");
  trace.TraceOFF();
  trace.Trace(u"dropped while off");
  EXPECT_EQ(1, trace.TraceON(0));
  trace.Trace(u"second");
  trace.Trace(nullptr);
  trace.TraceOFF();
  EXPECT_EQ((std::vector<std::u16string>{u"first", u"", u"second"}), Texts("app.trc"));
}

TEST_F(TraceTest, TracefFormatsAnyLength) {
  C_Trace trace;
  Open(trace, "f.trc");
  trace.Tracef(u"%d-%s-%hs-%04X", 42, u"\u3042", "b", 0xBEEF);
  const std::u16string long_text(1000, u'z');  // beyond the 260-unit stack buffer
  trace.Tracef(u"<%s>", long_text.c_str());
  trace.TraceOFF();
  EXPECT_EQ((std::vector<std::u16string>{u"42-\u3042-b-BEEF", u"<" + long_text + u">"}),
            Texts("f.trc"));
}

TEST_F(TraceTest, DumpLayout) {
  std::string data;
  for (int i = 0; i < 176; ++i) data += static_cast<char>(i * 7 + 0x41);
  auto group = [&](int from, int count, bool trailing_space) {
    std::string out;
    for (int i = from; i < from + count; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(data[i]));
      out += hex;
      if (trailing_space || i + 1 < from + count) out += ' ';
    }
    return Utf16(out);
  };
  struct Case {
    unsigned int length;
    std::vector<std::u16string> lines;
  };
  const Case kCases[] = {
      {0, {}},
      {3, {u"000000\t" + group(0, 3, true)}},
      {16, {u"000000\t" + group(0, 16, false)}},
      {20, {u"000000\t" + group(0, 16, false), u"000010\t" + group(16, 4, true)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    fs::remove(PathOf("dump.trc"));
    C_Trace trace;
    Open(trace, "dump.trc");
    trace.TraceDump(data.data(), c.length);
    trace.TraceOFF();
    EXPECT_EQ(c.lines,
              fs::exists(PathOf("dump.trc")) ? Texts("dump.trc") : std::vector<std::u16string>{});
  }
  // 20 bytes by hand, so the layout is not only checked against itself.
  fs::remove(PathOf("dump.trc"));
  C_Trace trace;
  Open(trace, "dump.trc");
  const unsigned int twenty = 20;
  trace.TraceDump("0123456789ABCDEF\x00\xFF\x7F\x80", twenty);
  const unsigned int eleven_lines = 176;
  trace.TraceDump(data.data(), eleven_lines);
  trace.TraceOFF();
  const std::vector<std::u16string> texts = Texts("dump.trc");
  ASSERT_EQ(2u + 11u, texts.size());
  EXPECT_EQ(u"000000\t30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46", texts[0]);
  EXPECT_EQ(u"000010\t00 FF 7F 80 ", texts[1]);
  EXPECT_EQ(u"000000\t" + group(0, 16, false), texts[2]);
  EXPECT_EQ(u"000090\t" + group(144, 16, false), texts[11]);
  EXPECT_EQ(u"000100\t" + group(160, 16, false), texts[12]);
}

TEST_F(TraceTest, ClearEmptiesTheLog) {
  C_Trace trace;
  Open(trace, "c.trc");
  trace.Trace(u"old");
  trace.TraceClear();
  EXPECT_EQ(0u, fs::file_size(PathOf("c.trc")));
  trace.Trace(u"new");
  trace.TraceOFF();
  EXPECT_EQ((std::vector<std::u16string>{u"new"}), Texts("c.trc"));
}

TEST_F(TraceTest, NamesChangeOnlyWhileOff) {
  C_Trace trace;
  Open(trace, "one.trc");
  trace.SetTraceName(WPathOf("two.trc"));
  trace.SetLockName(WPathOf("lock"));
  EXPECT_EQ(WPathOf("one.trc"), trace.GetTraceName());
  trace.Trace(u"x");
  trace.TraceOFF();
  EXPECT_FALSE(fs::exists(PathOf("two.trc")));

  // A lock name set while off holds until the next SetTraceName resets it.
  trace.OnLock(1);
  EXPECT_EQ(1, trace.IsLockMode());
  trace.SetLockName(WPathOf("my.lock"));
  ASSERT_EQ(1, trace.TraceON(0));
  EXPECT_TRUE(fs::is_directory(PathOf("my.lock")));
  trace.TraceOFF();
  EXPECT_FALSE(fs::exists(PathOf("my.lock")));

  trace.SetLockName(WPathOf("my.lock"));
  trace.SetTraceName(WPathOf("two.trc"));
  ASSERT_EQ(1, trace.TraceON(0));
  EXPECT_FALSE(fs::exists(PathOf("my.lock")));
  EXPECT_TRUE(fs::is_directory(PathOf("_lock_two.trc")));  // beside the log
  trace.TraceOFF();
}

TEST_F(TraceTest, DefaultLockNameOfAPlainName) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  {
    C_Trace trace;
    trace.OnLock(1);
    EXPECT_EQ(1, trace.TraceON(0));
    EXPECT_TRUE(fs::is_directory(PathOf("_lock_Trace.trc")));
    EXPECT_TRUE(fs::exists(PathOf("Trace.trc")));
    // The destructor ends tracing and releases the lock.
  }
  EXPECT_FALSE(fs::exists(PathOf("_lock_Trace.trc")));
  fs::current_path(saved);
}

TEST_F(TraceTest, LockPresentTimesOutThenIsTakenAndReleased) {
  ASSERT_TRUE(fs::create_directory(PathOf("_lock_l.trc")));
  C_Trace trace;
  trace.SetTraceName(WPathOf("l.trc"));
  trace.OnLock(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, trace.TraceON(2));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::milliseconds(3500));
  EXPECT_FALSE(fs::exists(PathOf("l.trc")));
  // The timed-out attempt left the other holder's lock alone.
  EXPECT_TRUE(fs::is_directory(PathOf("_lock_l.trc")));

  // Without lock mode the lock is not consulted.
  trace.OnLock(0);
  EXPECT_EQ(1, trace.TraceON(0));
  // Turning lock mode on while tracing must not make TraceOFF remove a lock
  // this object never took.
  trace.OnLock(1);
  trace.TraceOFF();
  EXPECT_TRUE(fs::is_directory(PathOf("_lock_l.trc")));

  fs::remove(PathOf("_lock_l.trc"));
  EXPECT_EQ(1, trace.TraceON(-1));
  EXPECT_TRUE(fs::is_directory(PathOf("_lock_l.trc")));
  trace.TraceOFF();
  EXPECT_FALSE(fs::exists(PathOf("_lock_l.trc")));
}

TEST_F(TraceTest, UnopenableLogReleasesTheLockAgain) {
  ASSERT_TRUE(fs::create_directory(PathOf("dir.trc")));  // a directory can't be the log
  C_Trace trace;
  trace.SetTraceName(WPathOf("dir.trc"));
  EXPECT_EQ(2, trace.TraceON(0));
  trace.OnLock(1);
  EXPECT_EQ(2, trace.TraceON(0));
  EXPECT_FALSE(fs::exists(PathOf("_lock_dir.trc")));
  // And the failed attempt left tracing off.
  trace.SetTraceName(WPathOf("ok.trc"));
  EXPECT_EQ(1, trace.TraceON(0));
  trace.TraceOFF();
}

// Each child appends its lines, `batch` at a time (in lock mode each batch
// holds the lock from TraceON(-1) to TraceOFF), then exits.
void AppendFromChildren(const C_WString& log, int lock_mode, int batch) {
  constexpr int kChildren = 4;
  constexpr int kLines = 1000;
  std::vector<pid_t> children;
  for (int p = 0; p < kChildren; ++p) {
    const pid_t pid = fork();
    ASSERT_NE(-1, pid);
    if (pid == 0) {
      C_Trace trace;
      trace.SetTraceName(log);
      trace.OnLock(lock_mode);
      for (int i = 0; i < kLines; i += batch) {
        if (trace.TraceON(-1) != 1) _exit(2);
        for (int j = i; j < i + batch; ++j) trace.Tracef(u"p%d line %04d", p, j);
        trace.TraceOFF();
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// Every line whole and well-stamped, each child's lines complete and in order.
// Returns the runs: how many consecutive lines came from one child each time.
std::vector<int> CheckInterleaving(const std::vector<std::u16string>& texts) {
  int next[4] = {0, 0, 0, 0};
  std::vector<int> runs;
  int last = -1;
  for (const std::u16string& text : texts) {
    const std::string line = test::Utf8(text);
    int p = -1, n = -1;
    char tail = 0;
    if (std::sscanf(line.c_str(), "p%d line %d%c", &p, &n, &tail) != 2 || p < 0 || p > 3 ||
        line.size() != 12) {
      ADD_FAILURE() << "broken line: " << line;
      continue;
    }
    EXPECT_EQ(next[p], n) << "child " << p;
    next[p] = n + 1;
    if (p == last) {
      ++runs.back();
    } else {
      runs.push_back(1);
      last = p;
    }
  }
  for (int p = 0; p < 4; ++p) EXPECT_EQ(1000, next[p]) << "child " << p;
  return runs;
}

TEST_F(TraceTest, ProcessesAppendWholeLinesWithoutLockMode) {
  AppendFromChildren(WPathOf("shared.trc"), 0, 1000);
  const std::vector<std::u16string> texts = Texts("shared.trc");
  EXPECT_EQ(4000u, texts.size());
  CheckInterleaving(texts);
}

TEST_F(TraceTest, ProcessesTakeTurnsInLockMode) {
  AppendFromChildren(WPathOf("locked.trc"), 1, 100);
  const std::vector<std::u16string> texts = Texts("locked.trc");
  EXPECT_EQ(4000u, texts.size());
  // A batch written under the lock is never broken by another child's lines.
  for (const int run : CheckInterleaving(texts)) EXPECT_EQ(0, run % 100) << run;
  EXPECT_FALSE(fs::exists(PathOf("_lock_locked.trc")));
}

}  // namespace
}  // namespace nokra
