// Line reads interleaved with every other stream operation, with a descriptor's
// owner and with other descriptors: positions, contents and what others see
// must be those of a stream that reads nothing ahead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nokra/files/c_file_stream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/support.h"

namespace nokra {
namespace {

using namespace nokra::file_open;
using test::Hex;
using test::TempDirTest;

// The stream without read-ahead, from the documented rules: the file's bytes
// and a position. A line ends at LF, CR LF or a lone CR; the text stops at a NUL.
struct Model {
  std::string bytes;
  std::int64_t pos = 0;

  std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }

  int ReadLine(std::string* text) {
    if (pos >= size()) return -1;
    const std::size_t start = static_cast<std::size_t>(pos);
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    pos = static_cast<std::int64_t>(end);
    if (end < bytes.size()) {
      ++pos;
      if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++pos;
    }
    const std::string line = bytes.substr(start, end - start);
    *text = line.substr(0, line.find('\0'));
    return static_cast<int>(line.size());
  }

  char16_t UnitAt(std::int64_t k) const {
    char16_t u;
    std::memcpy(&u, bytes.data() + k, 2);
    return u;
  }

  int ReadLine(std::u16string* text) {
    if (pos + 2 > size()) {
      pos = std::max(pos, size());  // a lone last byte is read and dropped
      return -1;
    }
    const std::int64_t start = pos;
    std::int64_t k = pos;
    pos = size();
    for (; k + 2 <= size(); k += 2) {
      const char16_t u = UnitAt(k);
      if (u == u'\n' || u == u'\r') {
        pos = k + 2;
        if (u == u'\r' && k + 4 <= size() && UnitAt(k + 2) == u'\n') pos += 2;
        break;
      }
    }
    std::u16string line(static_cast<std::size_t>(k - start) / 2, u'\0');
    std::memcpy(line.data(), bytes.data() + start, 2 * line.size());
    *text = line.substr(0, line.find(u'\0'));
    return static_cast<int>(line.size());
  }

  std::string Read(int count) {
    if (pos >= size()) return "";
    const std::string got = bytes.substr(static_cast<std::size_t>(pos), count);
    pos += static_cast<std::int64_t>(got.size());
    return got;
  }

  // Writes at `at`, leaving the position alone; a gap fills with zero bytes.
  void Put(std::int64_t at, const std::string& data) {
    if (size() < at + static_cast<std::int64_t>(data.size()))
      bytes.resize(static_cast<std::size_t>(at) + data.size(), '\0');
    bytes.replace(static_cast<std::size_t>(at), data.size(), data);
  }

  void Write(const std::string& data) {
    Put(pos, data);
    pos += static_cast<std::int64_t>(data.size());
  }

  // The new position, or -1 when it would fall before the start.
  std::int64_t Seek(std::int64_t offset, int origin) {
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? pos : size();
    if (base + offset < 0) return -1;
    return pos = base + offset;
  }
};

std::string Contents(const C_String& text) { return test::Bytes(text); }
std::u16string Contents(const C_WString& text) { return test::Units(text); }
int ReadLine(C_FileStream& stream, C_String* text) { return stream.ReadLineA(text); }
int ReadLine(C_FileStream& stream, C_WString* text) { return stream.ReadLineW(text); }

// One line read by the stream into `text` and by the model: the same result
// and the same text (on -1, the text left as it was).
template <class Text>
testing::AssertionResult SameLine(C_FileStream& stream, Model& model, Text& text) {
  auto expected = Contents(text);
  const int result = model.ReadLine(&expected);
  const int got = ReadLine(stream, &text);
  if (got == result && Contents(text) == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "result " << got << ", expected " << result << "\n"
                                     << Hex(Contents(text)) << "\nexpected\n"
                                     << Hex(expected);
}

// Lines of every kind: short and long (beyond any read-ahead buffer), LF, CR LF
// and lone CR ends, NUL bytes, an odd length, and no end on the last line.
std::string MakeLines(std::mt19937& random, int count) {
  std::string bytes;
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\r"};
  for (int i = 0; i < count; ++i) {
    if (random() % 40 == 0) {
      // A long line of one letter, now and then a NUL in it.
      const std::size_t start = bytes.size();
      bytes.append(20000 + random() % 30000, static_cast<char>('a' + random() % 26));
      if (random() % 2 == 0) bytes[start + random() % (bytes.size() - start)] = '\0';
    } else {
      for (std::size_t j = random() % 90; j > 0; --j) {
        const unsigned r = random() % 64;
        bytes += r == 0 ? '\0' : static_cast<char>('a' + r % 26);
      }
    }
    bytes += kEnds[random() % 4];
  }
  bytes += "tail";
  if (bytes.size() % 2 == 0) bytes += 'z';
  return bytes;
}

std::string RandomBytes(std::mt19937& random, std::size_t length) {
  static const char kBytes[] = {'a', 'b', '\r', '\n', '\0', 'x', 'y', '\n'};
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += kBytes[random() % sizeof kBytes];
  return bytes;
}

class ReadLineInterleaveTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    path_ = PathOf("lines");
  }
  int OpenRaw() const { return ::open(path_.c_str(), O_RDWR | O_CLOEXEC); }
  static std::int64_t OffsetOf(int fd) { return ::lseek(fd, 0, SEEK_CUR); }
  std::string path_;
};

// Thousands of random operations on one stream and on the model. The stream
// works on an adopted descriptor whose offset the test can see: owned, it may
// run ahead only after a line read; not owned, never after any call.
TEST_F(ReadLineInterleaveTest, RandomOperationsMatchTheUnbufferedStream) {
  for (const int owns : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "owns " << owns);
    std::mt19937 random(20261213u + static_cast<unsigned>(owns));
    Model model;
    model.bytes = MakeLines(random, 600);
    WriteFile(path_, model.bytes);
    const int fd = OpenRaw();
    ASSERT_NE(-1, fd);
    C_FileStream stream;
    stream.SetHandle(fd, owns);
    C_FileStream other(WPathOf("lines"), _O_BINARY | _O_RDWR);
    const int writer = OpenRaw();
    ASSERT_NE(-1, writer);
    ASSERT_EQ(1, other.IsOpen());
    // One string each for the whole run, so reuse of their storage is exercised.
    C_String line;
    C_WString wide;

    for (int step = 0; step < 4000; ++step) {
      unsigned op = random() % 24;
      // At the end of the file, mostly go back somewhere.
      const bool rewind = model.pos >= model.size() && random() % 4 != 0;
      if (rewind) op = 15;
      SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " at " << model.pos);
      // Line reads, most of what callers do, then every other operation.
      const bool line_read = op < 11;
      if (op < 8) {
        ASSERT_TRUE(SameLine(stream, model, line));
      } else if (op < 11) {
        ASSERT_TRUE(SameLine(stream, model, wide));
      }
      switch (op) {
        case 11: {
          const int count = 1 + static_cast<int>(random() % 100);
          char buffer[100];
          const std::string expected = model.Read(count);
          const int got = stream.Read(buffer, count);
          ASSERT_EQ(Hex(expected), Hex(std::string(buffer, static_cast<std::size_t>(got))));
          break;
        }
        case 12: {
          const int width = 1 << (random() % 3);
          const bool big = random() % 2 != 0;
          const std::string got = model.Read(width);
          int expected = 0;
          for (std::size_t i = 0; i < got.size(); ++i) {
            const int shift = big ? 8 * (width - 1 - static_cast<int>(i)) : 8 * static_cast<int>(i);
            expected |= static_cast<int>(static_cast<unsigned char>(got[i])) << shift;
          }
          int value = 0;
          const int result = width == 1   ? stream.ReadByte(&value, big)
                             : width == 2 ? stream.ReadWord(&value, big)
                                          : stream.ReadDword(&value, big);
          ASSERT_EQ(static_cast<int>(got.size()), result);
          ASSERT_EQ(expected, value);
          break;
        }
        case 13: {
          const std::string data = RandomBytes(random, 1 + random() % 40);
          model.Write(data);
          if (random() % 2 == 0) {
            ASSERT_EQ(static_cast<int>(data.size()), stream.WriteStringA(test::ByteString(data)));
          } else {
            ASSERT_EQ(static_cast<int>(data.size()),
                      stream.Write(data.data(), static_cast<int>(data.size())));
          }
          break;
        }
        case 14: {
          model.Write("line\r\n");
          ASSERT_EQ(6, stream.WriteLineA("line"));
          break;
        }
        case 15: {
          // Anywhere in the file, near the position or near the end; now and
          // then before the start, which fails.
          const int origin = rewind ? 0 : static_cast<int>(random() % 3);
          const std::int64_t spread = origin == 0 ? model.size() + 50 : 400;
          const std::int64_t offset =
              static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(spread)) -
              (origin == 0 ? 10 : 200);
          const std::int64_t expected = model.Seek(offset, origin);
          if (random() % 2 == 0) {
            ASSERT_EQ(std::max<std::int64_t>(expected, 0),
                      stream.Seek(static_cast<int>(offset), origin));
          } else {
            ASSERT_EQ(std::max<std::int64_t>(expected, 0), stream.Seek64(offset, origin));
          }
          break;
        }
        case 16: {
          ASSERT_EQ(static_cast<std::uint64_t>(model.size()), stream.GetSize64());
          ASSERT_EQ(static_cast<std::uint32_t>(model.size()), stream.GetSize());
          struct stat record {};
          ASSERT_EQ(1, stream.GetStat(record));
          ASSERT_EQ(model.size(), record.st_size);
          // Reaching the disk is slow: now and then.
          if (random() % 64 == 0) {
            ASSERT_EQ(1, stream.Flush());
          }
          break;
        }
        case 17: {
          // Cut at the position, or near the end (also beyond it).
          if (random() % 3 == 0) {
            model.bytes.resize(static_cast<std::size_t>(model.pos), '\0');
            ASSERT_EQ(1, stream.SetEndFile());
          } else {
            const std::int64_t length =
                model.size() + static_cast<std::int64_t>(random() % 200) - 100;
            if (length >= 0) model.bytes.resize(static_cast<std::size_t>(length), '\0');
            ASSERT_EQ(length >= 0 ? 1 : 0, stream.SetEndFile(length));
          }
          break;
        }
        case 18: {
          // The counted lock covers the bytes from the stream's position.
          const int count = 1 + static_cast<int>(random() % 20);
          ASSERT_EQ(0, stream.Lock(count));
          ASSERT_EQ(1, other.Lock(model.pos, 1));
          ASSERT_EQ(1, other.Lock(model.pos + count - 1, 1));
          ASSERT_EQ(0, other.Lock(model.pos + count, 1));
          ASSERT_EQ(1, other.Unlock(model.pos + count, 1));
          ASSERT_EQ(1, stream.Unlock(count));
          ASSERT_EQ(0, other.Lock(model.pos, count));
          ASSERT_EQ(1, other.Unlock(model.pos, count));
          break;
        }
        case 19: {
          ASSERT_EQ(0, stream.Lock(model.pos / 2, 3));
          ASSERT_EQ(1, other.Lock(model.pos / 2, 3));
          ASSERT_EQ(1, stream.Unlock(model.pos / 2, 3));
          break;
        }
        case 20:
        case 21: {
          // Another descriptor changes the file; after a seek the stream sees it.
          const std::string data = RandomBytes(random, 1 + random() % 300);
          const std::int64_t at = model.pos + static_cast<std::int64_t>(random() % 600) - 100;
          if (random() % 8 == 0) {
            ASSERT_EQ(0, ::ftruncate(writer, std::max<std::int64_t>(at, 0)));
            model.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(at, 0)), '\0');
          } else if (at >= 0) {
            ASSERT_EQ(static_cast<ssize_t>(data.size()),
                      ::pwrite(writer, data.data(), data.size(), at));
            model.Put(at, data);
          }
          ASSERT_EQ(model.pos, stream.Seek64(0, 1));
          break;
        }
        case 22: {
          // The file is rewritten from the start as the settings files do.
          model.bytes = MakeLines(random, 100);
          model.pos = 0;
          ASSERT_EQ(0, stream.Seek(0, 0));
          ASSERT_EQ(1, stream.SetEndFile(0));
          ASSERT_EQ(model.size(), stream.Write(model.bytes.data(), static_cast<int>(model.size())));
          ASSERT_EQ(0, stream.Seek(0, 0));
          break;
        }
        case 23: {
          // A position in the middle of a wide unit or line.
          model.pos = std::min<std::int64_t>(model.pos + 1, model.size());
          ASSERT_EQ(model.pos, stream.Seek64(model.pos, 0));
          break;
        }
        default:  // a line read, above
          break;
      }
      ASSERT_EQ(model.pos, stream.GetPos64());
      ASSERT_EQ(model.pos, stream.GetPos());
      // What the descriptor's owner (or any sharer of it) sees.
      if (owns == 0 || !line_read) {
        ASSERT_EQ(model.pos, OffsetOf(fd));
      }
    }
    EXPECT_EQ(1, stream.Close());
    if (owns == 0) {
      EXPECT_EQ(model.pos, OffsetOf(fd));
      EXPECT_EQ(0, ::close(fd));
    }
    EXPECT_EQ(0, ::close(writer));
    EXPECT_TRUE(model.bytes == ReadFile(path_));
  }
}

// The caller keeps using a descriptor it lent the stream: each sees the
// other's reads and seeks.
TEST_F(ReadLineInterleaveTest, AdoptedDescriptorSharedWithItsOwner) {
  WriteFile(path_, "one\ntwo\r\nthree\nfour\n");
  const int fd = OpenRaw();
  ASSERT_NE(-1, fd);
  C_FileStream stream;
  stream.SetHandle(fd, 0);
  C_String line;
  EXPECT_EQ(3, stream.ReadLineA(&line));
  EXPECT_EQ("one", test::Bytes(line));
  EXPECT_EQ(4, OffsetOf(fd));
  char two[2];
  ASSERT_EQ(2, ::read(fd, two, 2));
  EXPECT_EQ("tw", std::string(two, 2));
  EXPECT_EQ(6, stream.GetPos64());
  EXPECT_EQ(1, stream.ReadLineA(&line));
  EXPECT_EQ("o", test::Bytes(line));
  EXPECT_EQ(9, OffsetOf(fd));
  ASSERT_EQ(0, ::lseek(fd, 0, SEEK_SET));
  EXPECT_EQ(3, stream.ReadLineA(&line));
  EXPECT_EQ("one", test::Bytes(line));
  ASSERT_EQ(15, ::lseek(fd, 15, SEEK_SET));
  EXPECT_EQ(15, stream.GetPos64());
  EXPECT_EQ(4, stream.ReadLineA(&line));
  EXPECT_EQ("four", test::Bytes(line));
  EXPECT_EQ(-1, stream.ReadLineA(&line));
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ(20, OffsetOf(fd));
  EXPECT_EQ(0, ::close(fd));
}

// A duplicate shares the descriptor's offset: whenever the stream hands its
// descriptor over or lets it go, the offset is the stream's position.
TEST_F(ReadLineInterleaveTest, DescriptorIsHandedOverAtThePosition) {
  WriteFile(path_, "one\ntwo\nthree\n");
  const int fd = OpenRaw();
  ASSERT_NE(-1, fd);
  const int twin = ::dup(fd);
  ASSERT_NE(-1, twin);
  C_FileStream stream;
  stream.SetHandle(fd, 1);
  C_String line;
  EXPECT_EQ(3, stream.ReadLineA(&line));
  stream.SetHandle(fd, 0);  // the same descriptor, now lent
  EXPECT_EQ(4, OffsetOf(twin));
  stream.SetHandle(fd, 1);
  EXPECT_EQ(3, stream.ReadLineA(&line));
  EXPECT_EQ("two", test::Bytes(line));
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));  // owned: closed
  EXPECT_EQ(8, OffsetOf(twin));

  stream.SetHandle(::dup(twin), 1);
  EXPECT_EQ(5, stream.ReadLineA(&line));
  EXPECT_EQ("three", test::Bytes(line));
  ASSERT_EQ(0, ::lseek(twin, 0, SEEK_SET));
  // Adopting another descriptor lets the first go at the stream's position.
  stream.SetHandle(OpenRaw(), 1);
  EXPECT_EQ(0, OffsetOf(twin));
  EXPECT_EQ(3, stream.ReadLineA(&line));
  EXPECT_EQ("one", test::Bytes(line));
  EXPECT_EQ(0, ::close(twin));
}

// Another descriptor rewrites the line after the one just read: after any
// operation other than a line read, the next line is the new one.
TEST_F(ReadLineInterleaveTest, ChangesByOthersAreSeenAfterOtherOperations) {
  struct Operation {
    const char* name;
    void (*run)(C_FileStream& stream);
    const char* next_line;
  };
  static const Operation kOperations[] = {
      {"Seek", [](C_FileStream& s) { EXPECT_EQ(4, s.Seek(0, 1)); }, "XYZ"},
      {"Seek64", [](C_FileStream& s) { EXPECT_EQ(4, s.Seek64(4, 0)); }, "XYZ"},
      {"Lock", [](C_FileStream& s) { EXPECT_EQ(0, s.Lock(0, 100)); }, "XYZ"},
      {"Lock here", [](C_FileStream& s) { EXPECT_EQ(0, s.Lock(8)); }, "XYZ"},
      {"Unlock", [](C_FileStream& s) { EXPECT_EQ(0, s.Unlock(0, 1)); }, "XYZ"},
      {"GetSize", [](C_FileStream& s) { EXPECT_EQ(12u, s.GetSize()); }, "XYZ"},
      {"GetStat",
       [](C_FileStream& s) {
         struct stat record {};
         EXPECT_EQ(1, s.GetStat(record));
       },
       "XYZ"},
      {"Flush", [](C_FileStream& s) { EXPECT_EQ(1, s.Flush()); }, "XYZ"},
      {"SetEndFile", [](C_FileStream& s) { EXPECT_EQ(1, s.SetEndFile(12)); }, "XYZ"},
      {"Read",
       [](C_FileStream& s) {
         int value = 0;
         EXPECT_EQ(1, s.ReadByte(&value, false));
         EXPECT_EQ('X', value);
         EXPECT_EQ(4, s.Seek(-1, 1));
       },
       "XYZ"},
      {"Write", [](C_FileStream& s) { EXPECT_EQ(1, s.WriteByte('Q', false)); }, "YZ"},
  };
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    WriteFile(path_, "aaa\nbbb\nccc\n");
    C_FileStream stream(WPathOf("lines"), _O_BINARY | _O_RDWR);
    C_String line;
    ASSERT_EQ(3, stream.ReadLineA(&line));
    const int other = OpenRaw();
    ASSERT_EQ(3, ::pwrite(other, "XYZ", 3, 4));
    EXPECT_EQ(0, ::close(other));
    operation.run(stream);
    EXPECT_EQ(static_cast<int>(std::strlen(operation.next_line)), stream.ReadLineA(&line));
    EXPECT_EQ(operation.next_line, test::Bytes(line));
    EXPECT_EQ(8, stream.GetPos64());
  }
  EXPECT_EQ("aaa\nQYZ\nccc\n", ReadFile(path_));
}

// Lines ending at and around the edge of a read-ahead buffer (32 KiB here; the
// wide lines end near twice that), in bytes and in UTF-16, from an even and an
// odd start, with more lines after them or at the end of the file (a wide file
// then ends in an odd byte).
TEST_F(ReadLineInterleaveTest, LinesAcrossTheBufferEdge) {
  for (const int wide : {0, 1}) {
    for (const int start : {0, 1}) {
      for (int length = 32764; length <= 32769; ++length) {
        for (const char* end : {"\r\n", "\r", "\n", "\r\r\n", "\r\ny\n\rz", "\ry\n"}) {
          SCOPED_TRACE(testing::Message() << "wide " << wide << " start " << start << " length "
                                          << length << " end " << Hex(end));
          Model model;
          model.bytes = std::string(static_cast<std::size_t>(length), 'x') + end;
          if (wide != 0) model.bytes = test::Utf16LeBytes(test::Utf16(model.bytes)) + "o";
          model.bytes.insert(0, static_cast<std::size_t>(start), 's');
          WriteFile(path_, model.bytes);
          C_FileStream stream(WPathOf("lines"), _O_BINARY);
          ASSERT_EQ(start, stream.Seek(start, 0));
          model.pos = start;
          C_String line;
          C_WString wide_line;
          for (int i = 0; i < 6; ++i) {
            if (wide != 0) {
              ASSERT_TRUE(SameLine(stream, model, wide_line)) << i;
            } else {
              ASSERT_TRUE(SameLine(stream, model, line)) << i;
            }
            ASSERT_EQ(model.pos, stream.GetPos64()) << i;
          }
        }
      }
    }
  }
}

// A string with room for the line keeps its storage.
TEST_F(ReadLineInterleaveTest, StringWithRoomIsReused) {
  const std::string first(500, 'a');
  const std::string second(300, 'b');
  WriteFile(path_, first + "\n" + second + "\nshort\n" + second);
  C_FileStream stream(WPathOf("lines"), _O_BINARY);
  C_String line;
  ASSERT_EQ(500, stream.ReadLineA(&line));
  const char* storage = line.GetString();
  EXPECT_EQ(300, stream.ReadLineA(&line));
  EXPECT_EQ(second, test::Bytes(line));
  EXPECT_EQ(5, stream.ReadLineA(&line));
  EXPECT_EQ("short", test::Bytes(line));
  EXPECT_EQ(300, stream.ReadLineA(&line));
  EXPECT_EQ(storage, line.GetString());
  EXPECT_EQ(second, test::Bytes(line));

  WriteFile(path_, test::Utf16LeBytes(test::Utf16(first + "\n" + second)));
  ASSERT_EQ(1, stream.ReOpen(WPathOf("lines"), _O_BINARY));
  C_WString wide;
  ASSERT_EQ(500, stream.ReadLineW(&wide));
  const char16_t* units = wide.GetString();
  EXPECT_EQ(300, stream.ReadLineW(&wide));
  EXPECT_EQ(units, wide.GetString());
  EXPECT_EQ(test::Utf16(second), test::Units(wide));
}

}  // namespace
}  // namespace nokra
