// C_FileStream: reads, writes, positions and locks one file through a low-level
// descriptor, and the open-flag numbers its callers pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

struct stat;

namespace nokra {

// Open flags, share mode and permission for C_FileStream::Open. The numbers are
// those of the low-level runtime the library's callers were written for; they
// are mapped to the platform's own inside. `using namespace nokra::file_open;`
// brings them in.
namespace file_open {
inline constexpr int _O_RDONLY = 0x0000;  // read only
inline constexpr int _O_WRONLY = 0x0001;  // write only
inline constexpr int _O_RDWR = 0x0002;    // read and write
inline constexpr int _O_APPEND = 0x0008;  // every write goes to the end of the file
inline constexpr int _O_CREAT = 0x0100;   // create the file when it does not exist
inline constexpr int _O_TRUNC = 0x0200;   // empty an existing file
inline constexpr int _O_EXCL = 0x0400;    // with _O_CREAT: fail when the file exists
inline constexpr int _O_TEXT = 0x4000;    // same as binary here: no translation
inline constexpr int _O_BINARY = 0x8000;  // no newline or end-of-file translation
// Share mode deny-write, which Open always asks for; it has no effect here.
inline constexpr int _SH_DENYWR = 0x20;
// Permission of a new file: readable always; writable only with _S_IWRITE.
inline constexpr int _S_IREAD = 0x0100;
inline constexpr int _S_IWRITE = 0x0080;
}  // namespace file_open

// Empty base of the file classes.
class NOKRA_EXPORT I_FileDefine {
 public:
  I_FileDefine() = default;
  I_FileDefine(const I_FileDefine&) = default;
  I_FileDefine& operator=(const I_FileDefine&) { return *this; }
};

// One file through a low-level descriptor. Every operation reports through its
// result and checks for a closed stream first.
// Line reads are served from a read-ahead buffer, so the descriptor's own
// offset may lie ahead of the stream's position (what GetPos reports). Every
// other operation first moves the descriptor back to the stream's position and
// drops the buffer (and fails if that move fails), so it acts exactly where an
// unbuffered stream would; a descriptor the stream does not own is never left
// ahead after a call. Bytes changed through another descriptor are seen once
// the stream seeks (or does any other operation); consecutive line reads may
// still return what was read ahead.
// Results: most give 1 for success and 0 for failure; byte counts are 0 on
// error; positions -1 on failure; Lock gives 0 locked, 1 not, 2 timed out.
// Byte-range locks are advisory and exclude every other stream and process;
// a stream can't lock a range that overlaps one it already holds.
// Not copyable: a copy would close the descriptor twice.
class NOKRA_EXPORT C_FileStream : public I_FileDefine {
 public:
  // A closed stream: owns its descriptors, no delete on close, no lock wait.
  C_FileStream();
  // Opens `name` with `flags` and permission 0x180; test IsOpen for the result.
  C_FileStream(const C_WString& name, const int& flags);
  // Closes the file.
  virtual ~C_FileStream();
  C_FileStream(const C_FileStream&) = delete;
  C_FileStream& operator=(const C_FileStream&) = delete;

  // Opens `name` (file_open flags; the permission applies to a new file).
  // 1 opened; 0 for an empty name, a stream already open (it keeps its file)
  // or a file that can't be opened (the stream stays closed).
  int Open(const C_WString& name, const int& flags, const int& permission);
  int Open(const C_WString& name, const int& flags);
  // Close, then the two-argument Open; its result.
  int ReOpen(const C_WString& name, const int& flags);
  // 1 closed cleanly; 0 when the close failed or the stream was not open. A
  // descriptor the stream does not own is left open (result 1, and the stream
  // owns descriptors again). Removes the file afterwards when delete on close
  // is set, and clears that flag.
  int Close();
  // Non-zero: Close removes the file it closes.
  void DeleteOnClose(const int& flag);
  // Closes the current file and adopts `descriptor` (opened elsewhere), closing
  // it on Close only when `owns` is non-zero. A negative descriptor does nothing.
  // The name stays empty, so delete on close can't act on it.
  void SetHandle(int descriptor, const int& owns);
  int IsOpen() const;
  // The name given to the last successful Open; empty while closed or adopted.
  C_WString GetFileName() const;

  // Bytes read into `buffer`; 0 at the end of the file, on error, when closed,
  // for a null buffer or a count below 1.
  int Read(void* buffer, const int& count);
  // Bytes written; 0 on error, when closed, for null data or a count below 1.
  int Write(const void* data, const int& count);

  // One-, two- and four-byte integers. `big_endian` true: most significant byte
  // first, one call per byte; false: least significant first, one call. Reads
  // return the bytes obtained (the value is whole only when that equals the
  // width) and 0 on error; on a closed stream ReadWord and ReadDword leave
  // *value alone, ReadByte sets it to 0. Writes return the bytes written, 0
  // when any write failed; WriteByte ignores `big_endian`.
  int ReadByte(int* value, const bool& big_endian);
  int ReadWord(int* value, const bool& big_endian);
  int ReadDword(int* value, const bool& big_endian);
  int WriteByte(int value, const bool& big_endian);
  int WriteWord(int value, const bool& big_endian);
  int WriteDword(int value, const bool& big_endian);

  // The text's bytes without a terminator: bytes written; 0 for empty text, a
  // count below 1 or a closed stream. A count past the text is cut to its length.
  int WriteStringA(const C_String& text);
  int WriteStringA(const C_String& text, int count);
  // The text's UTF-16 units in native order, no byte-order mark: units written.
  int WriteStringW(const C_WString& text);
  int WriteStringW(const C_WString& text, int count);
  // The text, then CR LF (also for empty text): bytes or units written, the
  // terminator included; 0 when closed or when a write failed.
  int WriteLineA(const C_String& text);
  int WriteLineW(const C_WString& text);
  int WriteString(const C_WString& text);
  int WriteString(const C_WString& text, int count);
  int WriteLine(const C_WString& text);

  // One line from the current position, without its terminator: LF, CR LF or
  // a lone CR. The position moves to the start of the next line. The text goes
  // to *text up to its first NUL, into the storage *text already has when that
  // has room. Returns the bytes (ReadLineA) or UTF-16 units (ReadLineW,
  // ReadLine: native-order two-byte units; an odd last byte of the file is
  // dropped) in the line; -1 for a null pointer, a closed stream, an error or
  // the end of the file, and *text is then left alone.
  int ReadLineA(C_String* text);
  int ReadLineW(C_WString* text);
  int ReadLine(C_WString* text);

  // Origins: 0 start, 1 current position, 2 end. The new position; 0 on
  // failure or when closed (so a move to 0 also gives 0). Seek fails, leaving
  // the position alone, when the new position is beyond the 32-bit range.
  int Seek(const int& offset, const int& origin);
  std::int64_t Seek64(const std::int64_t& offset, const int& origin);
  // The current position; -1 on failure or when closed (GetPos also when the
  // position is beyond the 32-bit range). Between line reads it is known
  // without asking the platform.
  int GetPos();
  std::int64_t GetPos64();
  // The file's length; all bits set when closed or when it can't be had
  // (GetSize also when the length does not fit in 32 bits).
  std::uint32_t GetSize();
  std::uint64_t GetSize64();
  // 1 the file now has `length` bytes (cut, or extended with zero bytes); 0
  // when closed, for a negative length or when it failed. The position stays.
  int SetEndFile(const std::int64_t& length);
  // Cuts the file at the current position.
  int SetEndFile();
  // 1 the file's data reached the disk; 0 otherwise, also when closed.
  int Flush();
  // 1 `record` is filled with the file's status; 0 when closed or failed.
  int GetStat(struct stat& record);

  // Lock waits: with `wait`, Lock polls every 50 ms until the range is free or
  // `timeout` milliseconds have passed (-1: no limit).
  void SetLockWait(bool wait, int timeout);
  int IsLockWait() const;
  int GetLockTimeout() const;
  // Locks `count` bytes from the current position (or from `start`; the
  // position stays). 0 locked; 1 closed, failed and no wait asked, or a bad
  // range (count below 1); 2 waited until the time-out.
  int Lock(int count);
  int Lock(std::int64_t start, int count);
  // Unlocks a range this stream locked with the same start and count. 1
  // unlocked; 0 when closed or the range is not one this stream holds.
  int Unlock(int count);
  int Unlock(std::int64_t start, int count);

 private:
  struct LockedRange {
    std::int64_t start;
    std::int64_t count;
  };

  void _Init();
  // Puts the descriptor's offset back at the stream's position and empties the
  // read-ahead buffer; false when the offset could not be restored.
  bool DropReadAhead();
  // Keeps the unread bytes of the read-ahead buffer, moved to its front, and
  // reads up to `limit` more bytes after them. The bytes added; 0 at the end of
  // the file or on error.
  int FillReadAhead(int limit);
  // ReadLineA (Unit char) and ReadLineW (Unit char16_t).
  template <class Unit, class Text>
  int ReadLineOf(Text* text);
  int ReadInteger(int* value, int width, bool big_endian);
  int WriteInteger(std::uint32_t value, int width, bool big_endian);
  // One attempt: 0 locked, 1 busy (also when it overlaps a range this stream
  // holds), -1 the range can't be locked.
  int TryLock(std::int64_t start, int count);
  int LockRange(std::int64_t start, int count);
  int UnlockRange(std::int64_t start, int count);
  // Releases every range this stream holds and forgets them.
  void ReleaseLocks();

  int descriptor_;
  int owns_;
  int delete_on_close_;
  int lock_wait_;
  int lock_timeout_;
  C_WString name_;
  std::vector<LockedRange> locked_;
  // Read-ahead for line reads: ahead_[0, ahead_fill_) holds the file's bytes
  // from offset ahead_start_, the stream's position is ahead_start_ +
  // ahead_pos_ and the descriptor's offset ahead_start_ + ahead_fill_. Nothing
  // is held while ahead_fill_ is 0; the descriptor's offset is then the position.
  std::unique_ptr<char[]> ahead_;
  std::int64_t ahead_start_;
  int ahead_pos_;
  int ahead_fill_;
};

}  // namespace nokra
