// C_FileStream: opening, closing, integers, strings, positions, locks.
#include <nokra/files/c_file_stream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/support.h"

namespace nokra {
namespace {

using namespace nokra::file_open;
using test::Hex;
using test::TempDirTest;

// With no access bits the stream opens read-only, as ReadOnlyStreamCannotWrite shows.
constexpr int kRead = _O_BINARY;
constexpr int kReadWrite = _O_BINARY | _O_CREAT | _O_RDWR;
constexpr int kAppend = _O_BINARY | _O_CREAT | _O_APPEND | _O_RDWR;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class FileStreamTest : public TempDirTest {
 protected:
  // A file of the given bytes, and its wide name.
  C_WString Make(const char* name, std::string_view bytes) {
    WriteFile(PathOf(name), bytes);
    return WPathOf(name);
  }
};

// Open returns 0 both for an empty name and while a file is already open; the second call leaves
// the first file and its name in place.
TEST_F(FileStreamTest, OpenRefusesEmptyNameAndSecondOpen) {
  const C_WString a = Make("a", "");
  const C_WString b = Make("b", "");
  C_FileStream stream;
  EXPECT_EQ(0, stream.Open(C_WString(), kReadWrite));
  EXPECT_EQ(0, stream.IsOpen());
  ASSERT_EQ(1, stream.Open(a, kReadWrite));
  EXPECT_EQ(0, stream.Open(b, kReadWrite));
  EXPECT_EQ(a, stream.GetFileName());
  EXPECT_EQ(3, stream.WriteStringA("abc"));
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ("abc", ReadFile(PathOf("a")));
  EXPECT_EQ("", ReadFile(PathOf("b")));
  // Close clears the stored name.
  EXPECT_EQ(C_WString(), stream.GetFileName());
}

TEST_F(FileStreamTest, OpenOfMissingFileFailsWithoutCreate) {
  // Without _O_CREAT a missing file is not created and the stream stays closed with no name.
  C_FileStream stream(WPathOf("missing"), kRead);
  EXPECT_EQ(0, stream.IsOpen());
  EXPECT_EQ(C_WString(), stream.GetFileName());
  EXPECT_FALSE(Exists(PathOf("missing")));

  // Adding _O_CREAT creates the file.
  EXPECT_EQ(1, stream.Open(WPathOf("missing"), kReadWrite));
  EXPECT_TRUE(Exists(PathOf("missing")));
}

TEST_F(FileStreamTest, NonAsciiNameIsUtf8OnDisk) {
  // "ファイル.txt"
  const char* utf8 = "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt";
  C_FileStream stream(WPathOf(utf8), kReadWrite);
  ASSERT_EQ(1, stream.IsOpen());
  stream.Close();
  EXPECT_TRUE(Exists(PathOf(utf8)));
}

TEST_F(FileStreamTest, NameWithNulUnitIsRefused) {
  std::u16string units = test::Utf16(PathOf("x"));
  units += u'\0';
  units += u"y";
  C_WString name;
  for (char16_t u : units) name._appendchar(u);  // += of a NUL unit appends nothing
  C_FileStream stream;
  // The NUL unit makes Open fail outright rather than opening the shorter name, so "x" is never
  // created.
  EXPECT_EQ(0, stream.Open(name, kReadWrite));
  EXPECT_FALSE(Exists(PathOf("x")));
}

TEST_F(FileStreamTest, PermissionDecidesWhetherNewFileIsWritable) {
  struct stat record {};
  {
    C_FileStream stream;
    // With only _S_IREAD the new file gets no write bits.
    ASSERT_EQ(1, stream.Open(WPathOf("ro"), kReadWrite, _S_IREAD));
    ASSERT_EQ(1, stream.GetStat(record));
    // 0222 masks the write bits for owner, group and others.
    EXPECT_EQ(0u, record.st_mode & 0222u);
    EXPECT_NE(0u, record.st_mode & S_IRUSR);
  }
  // The default permission 0x180 is octal 0600, read and write for the owner.
  C_FileStream stream(WPathOf("rw"), kReadWrite);  // default 0x180
  ASSERT_EQ(1, stream.GetStat(record));
  EXPECT_NE(0u, record.st_mode & S_IWUSR);
}

TEST_F(FileStreamTest, ReadOnlyStreamCannotWrite) {
  const C_WString name = Make("f", "abc");
  C_FileStream stream(name, kRead);
  ASSERT_EQ(1, stream.IsOpen());
  // A read-only stream returns 0 from every write form.
  EXPECT_EQ(0, stream.WriteStringA("x"));
  EXPECT_EQ(0, stream.WriteLineA("x"));
  EXPECT_EQ(0, stream.WriteWord(0x1234, true));
  char buffer[8] = {};
  EXPECT_EQ(3, stream.Read(buffer, 8));
  EXPECT_EQ(std::string("abc"), buffer);
  EXPECT_EQ(0, stream.Read(buffer, 8));  // end of file
  // A null buffer reads nothing.
  EXPECT_EQ(0, stream.Read(nullptr, 8));
  EXPECT_EQ("abc", ReadFile(PathOf("f")));
}

TEST_F(FileStreamTest, AppendWritesGoToTheEnd) {
  const C_WString name = Make("log", "one");
  C_FileStream stream(name, kAppend);
  ASSERT_EQ(1, stream.IsOpen());
  // In append mode every write goes to the end, whatever the position.
  stream.Seek(0, 0);
  EXPECT_EQ(3, stream.WriteStringA("two"));
  stream.Close();
  EXPECT_EQ("onetwo", ReadFile(PathOf("log")));
}

TEST_F(FileStreamTest, ReOpenSwitchesFiles) {
  const C_WString a = Make("a", "A");
  const C_WString b = Make("b", "B");
  C_FileStream stream(a, kRead);
  EXPECT_EQ(1, stream.ReOpen(b, kRead));
  EXPECT_EQ(b, stream.GetFileName());
  char c = 0;
  EXPECT_EQ(1, stream.Read(&c, 1));
  EXPECT_EQ('B', c);
}

// Integers: each write goes to a fresh file whose bytes are compared.
struct WriteCase {
  const char* what;
  int width;
  int value;
  bool big_endian;
  const char* bytes;
};
constexpr WriteCase kWriteCases[] = {
    {"byte", 1, 0x1FF, true, "FF"},                // low 8 bits only
    {"byte", 1, 0x41, false, "41"},
    {"word", 2, 0x1234, true, "12 34"},
    {"word", 2, 0x1234, false, "34 12"},
    {"word", 2, 0x7FFF1234, true, "12 34"},        // low 16 bits only
    {"dword", 4, 0x12345678, true, "12 34 56 78"},
    {"dword", 4, 0x12345678, false, "78 56 34 12"},
    {"dword", 4, -2, true, "FF FF FF FE"},
};

TEST_F(FileStreamTest, WriteIntegersInEitherByteOrder) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(testing::Message() << c.what << " " << c.value << " big " << c.big_endian);
    C_FileStream stream;
    ASSERT_EQ(1, stream.Open(WPathOf("int"), kReadWrite | _O_TRUNC));
    int written = 0;
    // The width picks the writer, and each one returns the number of bytes it wrote.
    if (c.width == 1) written = stream.WriteByte(c.value, c.big_endian);
    if (c.width == 2) written = stream.WriteWord(c.value, c.big_endian);
    if (c.width == 4) written = stream.WriteDword(c.value, c.big_endian);
    EXPECT_EQ(c.width, written);
    stream.Close();
    EXPECT_EQ(c.bytes, Hex(ReadFile(PathOf("int"))));
  }
}

struct ReadCase {
  const char* what;
  int width;
  bool big_endian;
  std::string_view bytes;
  int result;
  int value;
};
constexpr ReadCase kReadCases[] = {
    {"byte", 1, true, "\xFF", 1, 255},
    {"byte", 1, false, "", 0, 0},
    {"word", 2, true, "\x12\x34", 2, 0x1234},
    {"word", 2, false, "\x12\x34", 2, 0x3412},
    {"word", 2, true, "\x12", 1, 0x1200},          // cut by the end of the file
    {"word", 2, false, "\x12", 1, 0x12},
    {"word", 2, true, "", 0, 0},
    {"dword", 4, true, "\x12\x34\x56\x78", 4, 0x12345678},
    {"dword", 4, false, "\x12\x34\x56\x78", 4, 0x78563412},
    {"dword", 4, true, "\xFF\xFF\xFF\xFE", 4, -2},
    {"dword", 4, true, "\x12\x34\x56", 3, 0x12345600},
};

TEST_F(FileStreamTest, ReadIntegersInEitherByteOrder) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(testing::Message() << c.what << " over " << Hex(c.bytes) << " big "
                                    << c.big_endian);
    C_FileStream stream(Make("int", c.bytes), kRead);
    ASSERT_EQ(1, stream.IsOpen());
    // 99 is a sentinel: even a read that finds no bytes sets the value, to 0 in these cases.
    int value = 99;
    int result = 0;
    if (c.width == 1) result = stream.ReadByte(&value, c.big_endian);
    if (c.width == 2) result = stream.ReadWord(&value, c.big_endian);
    if (c.width == 4) result = stream.ReadDword(&value, c.big_endian);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.value, value);
  }
}

TEST_F(FileStreamTest, StringsAndLines) {
  C_FileStream stream(WPathOf("s"), kReadWrite);
  ASSERT_EQ(1, stream.IsOpen());
  EXPECT_EQ(0, stream.WriteStringA(""));
  // A line adds CR LF, so an empty line writes 2 bytes and "abc" writes 5.
  EXPECT_EQ(2, stream.WriteLineA(""));
  EXPECT_EQ(5, stream.WriteLineA("abc"));
  EXPECT_EQ(2, stream.WriteStringA("xyz", 2));
  EXPECT_EQ(0, stream.WriteStringA("xyz", 0));
  // The count is capped at the text's length: 3, not 50.
  EXPECT_EQ(3, stream.WriteStringA("pqr", 50));  // never past the text
  EXPECT_EQ(0, stream.WriteStringW(u""));
  // Wide writes return units, not bytes: 2 units are 4 bytes in the file.
  EXPECT_EQ(2, stream.WriteStringW(u"\x3042" "b"));
  EXPECT_EQ(1, stream.WriteString(u"cd", 1));
  // 'e' plus CR and LF gives 3 units.
  EXPECT_EQ(3, stream.WriteLineW(u"e"));
  EXPECT_EQ(2, stream.WriteLine(u""));
  stream.Close();
  EXPECT_EQ(
      "0D 0A 61 62 63 0D 0A 78 79 70 71 72 "  // byte text
      "42 30 62 00 63 00 65 00 0D 00 0A 00 0D 00 0A 00",  // UTF-16, low byte first
      Hex(ReadFile(PathOf("s"))));
}

TEST_F(FileStreamTest, PositionsAndSizes) {
  C_FileStream stream(Make("p", std::string(100, 'x')), kReadWrite);
  ASSERT_EQ(1, stream.IsOpen());
  EXPECT_EQ(0, stream.GetPos());
  EXPECT_EQ(100u, stream.GetSize());
  EXPECT_EQ(100u, stream.GetSize64());
  // Origins 0, 1 and 2 count from the start, the current position and the end; each call returns
  // the new position.
  EXPECT_EQ(40, stream.Seek(40, 0));
  EXPECT_EQ(50, stream.Seek(10, 1));
  EXPECT_EQ(90, stream.Seek(-10, 2));
  EXPECT_EQ(0, stream.Seek(-1, 0));  // before the start: failure, position kept
  EXPECT_EQ(90, stream.GetPos());
  EXPECT_EQ(0, stream.Seek(0, 7));   // unknown origin
  // 5,000,000,000 is past 2^32 (4,294,967,296), so only the 64-bit calls can report it.
  EXPECT_EQ(int64_t{5000000000}, stream.Seek64(5000000000, 0));
  EXPECT_EQ(int64_t{5000000000}, stream.GetPos64());
  EXPECT_EQ(-1, stream.GetPos());    // beyond 32 bits
  // The 32-bit seek fails, and the 64-bit position stays where it was.
  EXPECT_EQ(0, stream.Seek(10, 1));  // a 32-bit seek can't report it
  EXPECT_EQ(int64_t{5000000000}, stream.GetPos64());
  EXPECT_EQ(0, stream.Seek(0, 0));
  EXPECT_EQ(0, stream.GetPos());
}

TEST_F(FileStreamTest, SetEndFileCutsAndExtends) {
  C_FileStream stream(Make("e", std::string(100, 'x')), kReadWrite);
  ASSERT_EQ(1, stream.IsOpen());
  EXPECT_EQ(10, stream.WriteStringA("0123456789"));
  // With no argument the file is cut at the current position, 10, and the position stays there.
  EXPECT_EQ(1, stream.SetEndFile());
  EXPECT_EQ(10u, stream.GetSize());
  EXPECT_EQ(10, stream.GetPos());
  // A larger size extends the file with zero bytes; a negative size is refused.
  EXPECT_EQ(1, stream.SetEndFile(12));
  EXPECT_EQ(0, stream.SetEndFile(-1));
  EXPECT_EQ(1, stream.Flush());
  struct stat record {};
  ASSERT_EQ(1, stream.GetStat(record));
  EXPECT_EQ(12, record.st_size);
  stream.Close();
  EXPECT_EQ(std::string("0123456789\0\0", 12), ReadFile(PathOf("e")));
}

// A stream that was never opened: each call gives its failure value.
TEST_F(FileStreamTest, ClosedStreamGivesFailureValues) {
  C_FileStream stream;
  char buffer[4] = {};
  int value = 7;
  struct stat record {};
  EXPECT_EQ(0, stream.IsOpen());
  EXPECT_EQ(0, stream.Close());
  EXPECT_EQ(0, stream.Read(buffer, 4));
  EXPECT_EQ(0, stream.Write("abcd", 4));
  EXPECT_EQ(0, stream.ReadWord(&value, true));
  EXPECT_EQ(0, stream.ReadDword(&value, false));
  EXPECT_EQ(7, value);  // left alone
  EXPECT_EQ(0, stream.ReadByte(&value, false));
  EXPECT_EQ(0, value);  // ReadByte clears it first
  EXPECT_EQ(0, stream.WriteByte(1, false));
  EXPECT_EQ(0, stream.WriteWord(1, true));
  EXPECT_EQ(0, stream.WriteDword(1, false));
  EXPECT_EQ(0, stream.WriteStringA("a"));
  EXPECT_EQ(0, stream.WriteStringW(u"a"));
  EXPECT_EQ(0, stream.WriteLineA(""));
  EXPECT_EQ(0, stream.WriteLineW(u""));
  EXPECT_EQ(0, stream.Seek(0, 0));
  EXPECT_EQ(0, stream.Seek64(5, 0));
  EXPECT_EQ(-1, stream.GetPos());
  EXPECT_EQ(-1, stream.GetPos64());
  EXPECT_EQ(UINT32_MAX, stream.GetSize());
  EXPECT_EQ(UINT64_MAX, stream.GetSize64());
  EXPECT_EQ(0, stream.SetEndFile(0));
  EXPECT_EQ(0, stream.SetEndFile());
  EXPECT_EQ(0, stream.Flush());
  EXPECT_EQ(0, stream.GetStat(record));
  // Lock reports failure as 1, while Unlock reports it as 0; the two use opposite conventions.
  EXPECT_EQ(1, stream.Lock(1));
  EXPECT_EQ(1, stream.Lock(0, 1));
  EXPECT_EQ(0, stream.Unlock(1));
  EXPECT_EQ(0, stream.Unlock(0, 1));
}

TEST_F(FileStreamTest, DeleteOnCloseRemovesFileAndClearsFlag) {
  C_FileStream stream(Make("gone", "x"), kReadWrite);
  // Asks for the file to be removed when the stream closes.
  stream.DeleteOnClose(1);
  EXPECT_EQ(1, stream.Close());
  EXPECT_FALSE(Exists(PathOf("gone")));
  // The flag was cleared: the next file stays.
  ASSERT_EQ(1, stream.Open(Make("kept", "x"), kReadWrite));
  EXPECT_EQ(1, stream.Close());
  EXPECT_TRUE(Exists(PathOf("kept")));
}

TEST_F(FileStreamTest, AdoptedDescriptorNotOwnedIsLeftOpen) {
  WriteFile(PathOf("h"), "");
  const int fd = ::open(PathOf("h").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_NE(-1, fd);
  C_FileStream stream(Make("other", ""), kReadWrite);
  // A descriptor of -1 is ignored, and the file and name that were open stay.
  stream.SetHandle(-1, 0);  // does nothing
  EXPECT_EQ(WPathOf("other"), stream.GetFileName());

  // Adopting a descriptor clears the name. With owning set to 0, Close leaves the descriptor open,
  // and with no name there is nothing to remove.
  stream.SetHandle(fd, 0);
  EXPECT_EQ(1, stream.IsOpen());
  EXPECT_EQ(C_WString(), stream.GetFileName());
  EXPECT_EQ(2, stream.WriteStringA("ab"));
  stream.DeleteOnClose(1);
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ(0, stream.IsOpen());
  EXPECT_EQ(1, ::write(fd, "c", 1));  // still open
  EXPECT_EQ(0, ::close(fd));
  EXPECT_EQ("abc", ReadFile(PathOf("h")));
  EXPECT_TRUE(Exists(PathOf("h")));

  // Owning again: delete on close (still set) acts on the next opened file.
  ASSERT_EQ(1, stream.Open(Make("next", ""), kReadWrite));
  EXPECT_EQ(1, stream.Close());
  EXPECT_FALSE(Exists(PathOf("next")));
}

TEST_F(FileStreamTest, AdoptedOwnedDescriptorIsClosed) {
  WriteFile(PathOf("h"), "");
  const int fd = ::open(PathOf("h").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_NE(-1, fd);
  C_FileStream stream;
  // Owned (1): Close closes the descriptor, yet with no name it removes no file.
  stream.SetHandle(fd, 1);
  stream.DeleteOnClose(1);
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ(-1, ::fcntl(fd, F_GETFD));  // closed
  EXPECT_TRUE(Exists(PathOf("h")));     // no name, nothing removed
}

// Locks: two streams on one file, as two processes would hold it.
class FileLockTest : public FileStreamTest {
 protected:
  // Both streams open the same file, and the tests show that their locks exclude each other within
  // one process.
  void SetUp() override {
    FileStreamTest::SetUp();
    name_ = Make("lock", std::string(64, 'x'));
    ASSERT_EQ(1, a_.Open(name_, kReadWrite));
    ASSERT_EQ(1, b_.Open(name_, kReadWrite));
  }
  static std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  }
  C_WString name_;
  C_FileStream a_;
  C_FileStream b_;
};

TEST_F(FileLockTest, DefaultsAreNoWaitNoLimit) {
  EXPECT_EQ(0, a_.IsLockWait());
  EXPECT_EQ(-1, a_.GetLockTimeout());
  // The timeout is in milliseconds; -1 is the default.
  a_.SetLockWait(true, 200);
  EXPECT_EQ(1, a_.IsLockWait());
  EXPECT_EQ(200, a_.GetLockTimeout());
}

// Without lock wait (the default) a busy range fails at once rather than waiting
// without limit.
TEST_F(FileLockTest, SecondStreamIsExcludedFromOverlapOnly) {
  // Lock returns 0 when it gets the range; this one covers bytes 10–19.
  ASSERT_EQ(0, a_.Lock(10, 10));
  EXPECT_EQ(1, b_.Lock(10, 10));
  // Bytes 19–23 share byte 19 with the held range.
  EXPECT_EQ(1, b_.Lock(19, 5));  // overlaps the last byte
  // Bytes 0–10 share byte 10.
  EXPECT_EQ(1, b_.Lock(0, 11));  // overlaps the first byte
  EXPECT_EQ(0, b_.Lock(20, 10));  // the neighbour is free
  EXPECT_EQ(0, b_.Lock(0, 10));
  EXPECT_EQ(1, a_.Unlock(10, 10));
  EXPECT_EQ(0, b_.Lock(10, 10));
}

TEST_F(FileLockTest, StreamCannotLockWhatItHoldsNorUnlockWhatItDoesNot) {
  ASSERT_EQ(0, a_.Lock(0, 10));
  // Locking a range the stream already holds, or one that overlaps it, fails with 1.
  EXPECT_EQ(1, a_.Lock(0, 10));
  EXPECT_EQ(1, a_.Lock(5, 10));
  // Unlock needs exactly the offset and count that were locked; it returns 1 on success.
  EXPECT_EQ(0, a_.Unlock(0, 5));   // not the range it locked
  EXPECT_EQ(0, a_.Unlock(30, 5));
  EXPECT_EQ(0, b_.Unlock(0, 10));  // held by the other stream
  EXPECT_EQ(1, a_.Unlock(0, 10));
  EXPECT_EQ(0, a_.Unlock(0, 10));  // already released
  // A zero count and a negative offset are both refused with 1.
  EXPECT_EQ(1, a_.Lock(0, 0));     // an empty range is no range
  EXPECT_EQ(1, a_.Lock(-1, 5));
}

TEST_F(FileLockTest, CountedFormsUseTheCurrentPosition) {
  ASSERT_EQ(20, a_.Seek(20, 0));
  // The counted form locks from the current position, bytes 20–24, and does not move the position.
  ASSERT_EQ(0, a_.Lock(5));
  EXPECT_EQ(20, a_.GetPos());
  // Byte 24 is the last locked byte; 25 and 19 are free.
  EXPECT_EQ(1, b_.Lock(24, 1));
  EXPECT_EQ(0, b_.Lock(25, 1));
  EXPECT_EQ(0, b_.Lock(19, 1));
  EXPECT_EQ(1, a_.Unlock(5));
  EXPECT_EQ(0, b_.Lock(20, 4));
}

TEST_F(FileLockTest, RangedFormsKeepThePosition) {
  ASSERT_EQ(7, a_.Seek(7, 0));
  EXPECT_EQ(0, a_.Lock(30, 4));
  EXPECT_EQ(7, a_.GetPos());
  EXPECT_EQ(1, a_.Unlock(30, 4));
  EXPECT_EQ(7, a_.GetPos());
}

TEST_F(FileLockTest, WaitTimesOutAfterTheTimeout) {
  ASSERT_EQ(0, a_.Lock(0, 10));
  b_.SetLockWait(true, 200);
  const auto start = std::chrono::steady_clock::now();
  // With waiting on, a busy range returns 2 once the 200 ms timeout runs out.
  EXPECT_EQ(2, b_.Lock(0, 10));
  const std::int64_t elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 200);
  EXPECT_LT(elapsed, 1000);  // about 250 on an idle machine
  // After the timeout, other ranges can still be locked.
  EXPECT_EQ(0, b_.Lock(10, 10));
}

TEST_F(FileLockTest, ClosingReleasesTheLocks) {
  ASSERT_EQ(0, a_.Lock(0, 10));
  // Closing the stream frees its ranges for the other stream.
  EXPECT_EQ(1, a_.Close());
  EXPECT_EQ(0, b_.Lock(0, 10));
}

TEST_F(FileLockTest, ReadOnlyStreamLockExcludesWriters) {
  C_FileStream reader(name_, kRead);
  ASSERT_EQ(1, reader.IsOpen());
  // A read-only stream can still lock, and its lock keeps the writer out of any overlap.
  ASSERT_EQ(0, reader.Lock(0, 10));
  EXPECT_EQ(1, a_.Lock(5, 10));
  EXPECT_EQ(0, a_.Lock(10, 10));
  EXPECT_EQ(1, reader.Unlock(0, 10));
  EXPECT_EQ(0, a_.Lock(0, 10));
  // The reader now fails because a_ holds 0–9.
  EXPECT_EQ(1, reader.Lock(0, 10));
}

}  // namespace
}  // namespace nokra
