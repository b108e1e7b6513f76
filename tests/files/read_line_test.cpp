// C_FileStream line reading: terminators, positions, long lines, wide text and
// files much larger than a line.
#include <nokra/files/c_file_stream.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

using namespace std::literals;
using namespace nokra::file_open;
using test::Hex;
using test::TempDirTest;
using test::Utf16LeBytes;

// One expected ReadLineA call: the result counts the line's bytes, NUL bytes included and the
// terminator not; the text is cut at the first NUL; the position shows how many terminator bytes
// were consumed, e.g. "abc\r\ndef" gives 3, "abc", 5.
struct Step {
  int result;
  std::string text;
  std::int64_t position;  // after the call
};

// After the listed steps, ByteLines expects one more read to return -1, leave its text untouched
// and not move the position.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<Step> steps;  // an end-of-file step (-1) follows them
};

// The x259 and 260-byte cases put the terminator at or across a chunk edge, so a CR LF split over
// two reads must still count as one end: 259 + 2 = 261.
std::vector<LineCase> ByteCases() {
  const std::string x259(259, 'x');
  const std::string long_line(3000, 'L');
  return {
      {"CR LF then end", "abc\r\ndef", {{3, "abc", 5}, {3, "def", 8}}},
      {"lone LF", "\n", {{0, "", 1}}},
      {"lone CR ends the line by itself", "a\rbc", {{1, "a", 2}, {2, "bc", 4}}},
      {"CR at the end", "a\r", {{1, "a", 2}}},
      {"empty lines", "a\r\n\r\n\nb\n", {{1, "a", 3}, {0, "", 5}, {0, "", 6}, {1, "b", 8}}},
      {"LF CR is two ends", "a\n\rb", {{1, "a", 2}, {0, "", 3}, {1, "b", 4}}},
      {"NUL inside: counted, text cut", "a\0b\nc"s, {{3, "a", 4}, {1, "c", 5}}},
      {"CR LF across chunks", x259 + "\r\ny", {{259, x259, 261}, {1, "y", 262}}},
      {"lone CR at chunk end", x259 + "\ry", {{259, x259, 260}, {1, "y", 261}}},
      {"exactly one chunk", std::string(260, 'z') + "\n", {{260, std::string(260, 'z'), 261}}},
      {"many chunks", long_line + "\nz", {{3000, long_line, 3001}, {1, "z", 3002}}},
      {"many chunks to the end", long_line, {{3000, long_line, 3000}}},
  };
}

class ReadLineTest : public TempDirTest {
 protected:
  // Each call rewrites the same "lines" file, so a case's stream has to be opened after its own
  // Make.
  C_WString Make(std::string_view bytes) {
    WriteFile(PathOf("lines"), bytes);
    return WPathOf("lines");
  }
};

TEST_F(ReadLineTest, ByteLines) {
  for (const LineCase& c : ByteCases()) {
    SCOPED_TRACE(c.name);
    C_FileStream stream(Make(c.bytes), _O_BINARY);
    ASSERT_EQ(1, stream.IsOpen());
    for (const Step& step : c.steps) {
      // Starting from "old" shows that a step expecting an empty line really replaced the text
      // rather than leaving it alone.
      C_String line("old");
      EXPECT_EQ(step.result, stream.ReadLineA(&line));
      EXPECT_EQ(Hex(step.text), Hex(line));
      EXPECT_EQ(step.position, stream.GetPos64());
    }
    // The position at end of file must survive the failed read below.
    const std::int64_t end = stream.GetPos64();
    C_String line("kept");
    EXPECT_EQ(-1, stream.ReadLineA(&line));
    EXPECT_EQ("kept", test::Bytes(line));
    EXPECT_EQ(end, stream.GetPos64());
  }
}

TEST_F(ReadLineTest, FailuresLeaveTheOutputAlone) {
  C_FileStream stream;
  C_String line("kept");
  C_WString wide(u"kept");
  // A stream with nothing open fails both ways and writes nothing.
  EXPECT_EQ(-1, stream.ReadLineA(&line));  // closed
  EXPECT_EQ(-1, stream.ReadLineW(&wide));
  EXPECT_EQ("kept", test::Bytes(line));
  EXPECT_EQ(u"kept", test::Units(wide));

  ASSERT_EQ(1, stream.Open(Make("abc\n"), _O_BINARY));
  // A null output fails before anything is consumed, so the position stays at 0.
  EXPECT_EQ(-1, stream.ReadLineA(nullptr));
  EXPECT_EQ(-1, stream.ReadLineW(nullptr));
  EXPECT_EQ(0, stream.GetPos64());
  stream.Close();
  // An empty file gives -1 on the first read and leaves both outputs as they were.
  ASSERT_EQ(1, stream.Open(Make(""), _O_BINARY));
  EXPECT_EQ(-1, stream.ReadLineA(&line));
  EXPECT_EQ(-1, stream.ReadLineW(&wide));
  EXPECT_EQ("kept", test::Bytes(line));
  EXPECT_EQ(u"kept", test::Units(wide));
}

// Positions are in bytes, two per UTF-16 unit.
struct WideStep {
  int result;
  std::u16string text;
  std::int64_t position;
};

TEST_F(ReadLineTest, WideLines) {
  struct WideCase {
    const char* name;
    std::string bytes;
    std::vector<WideStep> steps;
  };
  // u259 is 518 bytes, so its CR LF fills bytes 518 to 521 and the next position is 522; the z
  // unit then ends at 524. In "odd last byte dropped", "a\0b" yields the unit 'a', and the lone
  // 'b' is consumed, so the position reaches 3.
  const std::u16string u259(259, u'\x3042');
  const std::u16string long_line(1500, u'w');
  const WideCase kCases[] = {
      {"CR LF", Utf16LeBytes(u"a\r\n"), {{1, u"a", 6}}},
      {"LF and CR", Utf16LeBytes(u"\x3042\nb\rc"),
       {{1, u"\x3042", 4}, {1, u"b", 8}, {1, u"c", 10}}},
      // The bytes 0D 0A are one unit U+0A0D, not a terminator.
      {"byte CR LF is no end", "\r\n\n\0"s, {{1, u"\x0A0D", 4}}},
      {"odd last byte dropped", "a\0b"s, {{1, u"a", 3}}},
      {"odd byte after a line", Utf16LeBytes(u"a\n") + "b", {{1, u"a", 4}}},
      {"CR LF across chunks", Utf16LeBytes(u259 + u"\r\nz"), {{259, u259, 522}, {1, u"z", 524}}},
      {"many chunks", Utf16LeBytes(long_line + u"\n"), {{1500, long_line, 3002}}},
  };
  for (const WideCase& c : kCases) {
    SCOPED_TRACE(c.name);
    C_FileStream stream(Make(c.bytes), _O_BINARY);
    ASSERT_EQ(1, stream.IsOpen());
    for (const WideStep& step : c.steps) {
      C_WString line(u"old");
      EXPECT_EQ(step.result, stream.ReadLineW(&line));
      EXPECT_EQ(Hex(step.text), Hex(line));
      EXPECT_EQ(step.position, stream.GetPos64());
    }
    C_WString line(u"kept");
    // ReadLine reads UTF-16 like ReadLineW, as ReadLineIsReadLineW checks, so this end-of-file
    // read follows the same rules.
    EXPECT_EQ(-1, stream.ReadLine(&line));
    EXPECT_EQ(u"kept", test::Units(line));
  }
}

TEST_F(ReadLineTest, ReadLineIsReadLineW) {
  C_FileStream stream(Make(Utf16LeBytes(u"ab\r\ncd")), _O_BINARY);
  C_WString line;
  EXPECT_EQ(2, stream.ReadLine(&line));
  EXPECT_EQ(u"ab", test::Units(line));
  EXPECT_EQ(2, stream.ReadLine(&line));
  EXPECT_EQ(u"cd", test::Units(line));
}

// Reading a file line by line keeps only about a line in memory, however
// large the file is.
TEST_F(ReadLineTest, LargeFileOfShortLines) {
  // The file grows to just past 1 MiB. Every third line ends in CR LF, so both terminators keep
  // recurring.
  std::string bytes;
  int lines = 0;
  while (bytes.size() < (1u << 20)) {
    bytes += "line " + std::to_string(lines) + (lines % 3 == 0 ? "\r\n" : "\n");
    ++lines;
  }
  C_FileStream stream(Make(bytes), _O_BINARY);
  ASSERT_EQ(1, stream.IsOpen());
  // mallinfo2's uordblks is glibc's count of bytes in allocated blocks. It is sampled every 1000th
  // line, and its peak growth must stay below 64 KiB, far less than the file.
  const std::size_t in_use_before = mallinfo2().uordblks;
  std::size_t in_use_most = in_use_before;
  C_String line;
  int read = 0;
  bool all_match = true;
  // The loop stops only at -1. An empty line would return 0, but every line here holds "line N".
  while (stream.ReadLineA(&line) >= 0) {
    if (read % 1000 == 0) {
      all_match = all_match && test::Bytes(line) == "line " + std::to_string(read);
      in_use_most = std::max<std::size_t>(in_use_most, mallinfo2().uordblks);
    }
    ++read;
  }
  EXPECT_EQ(lines, read);
  EXPECT_TRUE(all_match);
  EXPECT_LT(in_use_most - in_use_before, std::size_t{64} << 10);
}

}  // namespace
}  // namespace nokra
