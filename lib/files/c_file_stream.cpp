// C_FileStream: opening, reading, writing, positioning and locking one file.
#include <nokra/files/c_file_stream.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/file_lock.h"
#include "platform/path.h"

namespace nokra {
namespace {

// While waiting for a busy range, `LockRange` sleeps this long between attempts. A range freed by
// another holder is therefore noticed within about one poll.
constexpr std::uint32_t kLockPollMs = 50;
// Results of C_FileStream::TryLock.
constexpr int kTryLocked = 0;
constexpr int kTryBusy = 1;
// The platform refused the range outright. `LockRange` gives up at once instead of polling, since
// retrying cannot succeed.
constexpr int kTryFailed = -1;
// Used by the two-argument `Open`; the platform only applies it when the flags create the file.
constexpr int kDefaultPermission = file_open::_S_IREAD | file_open::_S_IWRITE;

// Writes all `count` bytes; false when any of them was not written.
bool write_all(int fd, const void* data, std::size_t count) {
  // A short write counts as failure, and so does a negative error result, because neither equals
  // `count`.
  return platform::write_file(fd, data, count) == static_cast<std::int64_t>(count);
}

// Ranges are half-open, so ranges that only touch do not overlap. For (0, 10) against (10, 5): 0 <
// 15 holds, but 10 < 10 fails, so the result is false.
bool overlaps(std::int64_t start_a, std::int64_t count_a, std::int64_t start_b,
              std::int64_t count_b) {
  return start_a < start_b + count_b && start_b < start_a + count_a;
}

}  // namespace

// A descriptor of -1 means closed, and every operation checks it first. A new stream owns whatever
// it opens.
C_FileStream::C_FileStream()
    : descriptor_(-1),
      owns_(1),
      delete_on_close_(0),
      ahead_start_(0),
      ahead_pos_(0),
      ahead_fill_(0) {
  // Lock waiting starts off, with a timeout of -1, which `LockRange` treats as no limit.
  _Init();
}

// The result of `Open` is dropped; callers learn of failure through `IsOpen`.
C_FileStream::C_FileStream(const C_WString& name, const int& flags) : C_FileStream() {
  Open(name, flags);
}

C_FileStream::~C_FileStream() { Close(); }

void C_FileStream::_Init() { SetLockWait(false, -1); }

// `ahead_start_` is the file offset of the buffer's first byte, `ahead_fill_` the bytes it holds,
// and `ahead_pos_` the bytes already consumed. The descriptor itself sits at `ahead_start_ +
// ahead_fill_`. Dropping the buffer therefore seeks back to the logical position, for example
// start 100, fill 64, pos 10 gives a seek to 110. Every direct use of the descriptor calls this
// first and fails when it returns false.
bool C_FileStream::DropReadAhead() {
  if (ahead_fill_ == 0) return true;
  bool restored = true;
  // When everything buffered was consumed, the descriptor is already at the logical position and
  // no seek is needed.
  if (ahead_pos_ != ahead_fill_) {
    restored =
        platform::seek_file(descriptor_, ahead_start_ + ahead_pos_, platform::kSeekBegin) >= 0;
  }
  // The buffer is emptied even when the seek failed, so the next call does not try to restore it
  // again.
  ahead_pos_ = 0;
  ahead_fill_ = 0;
  return restored;
}

int C_FileStream::Open(const C_WString& name, const int& flags, const int& permission) {
  // An open stream is refused rather than reopened; `ReOpen` closes it first.
  if (name.Empty() || descriptor_ != -1) return 0;
  std::string path;
  if (!platform::to_utf8_path(name, path)) return 0;
  // The deny-write share mode has no equivalent here and is not emulated.
  const int fd = platform::open_file(path.c_str(), flags, permission);
  if (fd == -1) return 0;
  // The name is kept so that delete-on-close can find the file later.
  descriptor_ = fd;
  name_ = name;
  return 1;
}

int C_FileStream::Open(const C_WString& name, const int& flags) {
  return Open(name, flags, kDefaultPermission);
}

int C_FileStream::ReOpen(const C_WString& name, const int& flags) {
  Close();
  return Open(name, flags);
}

// Returns 0 when nothing was open or the descriptor failed to close, otherwise 1.
int C_FileStream::Close() {
  if (descriptor_ == -1) return 0;
  // The descriptor may live on (not owned, or shared by a child process): it is
  // left at the stream's position. The buffer goes with the file.
  DropReadAhead();
  ahead_.reset();
  // Locks go before the descriptor does: another copy of it (or its owner,
  // for an adopted one) would otherwise keep them.
  ReleaseLocks();
  int result = 1;
  // The file is deleted only for an owned descriptor, and only after it is closed. A failed
  // removal is ignored.
  if (owns_ != 0) {
    if (platform::close_file(descriptor_) != 0) result = 0;
    if (delete_on_close_ != 0) {
      std::string path;
      if (platform::to_utf8_path(name_, path)) platform::remove_file(path.c_str());
      delete_on_close_ = 0;
    }
  } else {
    // A borrowed descriptor is left open; ownership goes back to the default for the next `Open`.
    owns_ = 1;
  }
  // The stream counts as closed even when closing the descriptor failed.
  descriptor_ = -1;
  name_.Clear();
  return result;
}

void C_FileStream::DeleteOnClose(const int& flag) { delete_on_close_ = flag; }

// A negative descriptor is ignored. Adopting a different descriptor fully closes the current one
// first, including delete-on-close for an owned file.
void C_FileStream::SetHandle(int descriptor, const int& owns) {
  if (descriptor < 0) return;
  if (descriptor == descriptor_) {
    // Closing first would close the very descriptor being adopted. Its new
    // owner may use it directly: no read-ahead may stay.
    DropReadAhead();
    // The name is cleared, so `GetFileName` returns an empty string after adoption.
    name_.Clear();
  } else {
    Close();
    descriptor_ = descriptor;
  }
  // This runs in both branches, so adopting the stream's own descriptor can switch whether `Close`
  // will close it.
  owns_ = owns;
}

int C_FileStream::IsOpen() const { return descriptor_ != -1 ? 1 : 0; }

C_WString C_FileStream::GetFileName() const { return name_; }

int C_FileStream::Read(void* buffer, const int& count) {
  // A zero result stands alike for bad arguments, errors and end of file. A positive one may be
  // shorter than `count`.
  if (descriptor_ == -1 || buffer == nullptr || count < 1 || !DropReadAhead()) return 0;
  const std::int64_t n = platform::read_file(descriptor_, buffer, static_cast<std::size_t>(count));
  return n < 0 ? 0 : static_cast<int>(n);
}

int C_FileStream::Write(const void* data, const int& count) {
  if (descriptor_ == -1 || data == nullptr || count < 1 || !DropReadAhead()) return 0;
  const std::int64_t n = platform::write_file(descriptor_, data, static_cast<std::size_t>(count));
  return n < 0 ? 0 : static_cast<int>(n);
}

int C_FileStream::ReadByte(int* value, const bool& /*big_endian*/) {
  if (value == nullptr) return 0;
  *value = 0;
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  unsigned char byte = 0;
  // On a failed or empty read, `*value` keeps the 0 set above.
  if (platform::read_file(descriptor_, &byte, 1) != 1) return 0;
  *value = byte;
  return 1;
}

int C_FileStream::ReadWord(int* value, const bool& big_endian) {
  if (value == nullptr || descriptor_ == -1) return 0;
  *value = 0;
  if (!DropReadAhead()) return 0;
  return ReadInteger(value, 2, big_endian);
}

int C_FileStream::ReadDword(int* value, const bool& big_endian) {
  if (value == nullptr || descriptor_ == -1) return 0;
  *value = 0;
  if (!DropReadAhead()) return 0;
  return ReadInteger(value, 4, big_endian);
}

// `width` is 2 or 4, matching the four-byte buffer, and the result is the number of bytes read.
// Big-endian places bytes from the top down, so a partial read keeps them high. For a word, a
// single byte 0xAB gives 0xAB00. Little-endian uses one read, so partial bytes land low.
int C_FileStream::ReadInteger(int* value, int width, bool big_endian) {
  std::uint32_t result = 0;
  if (big_endian) {
    // One call per byte, most significant first; the end of the file stops
    // early with the bytes obtained so far in place.
    int got = 0;
    for (int i = 0; i < width; ++i) {
      unsigned char byte = 0;
      const std::int64_t n = platform::read_file(descriptor_, &byte, 1);
      if (n < 0) return 0;
      if (n == 0) break;
      // For width 2 with bytes 0x12 then 0x34, the first shift is 8, giving 0x1200, and the second
      // byte makes 0x1234.
      result |= static_cast<std::uint32_t>(byte) << (8 * (width - 1 - i));
      *value = static_cast<int>(result);
      ++got;
    }
    return got;
  }
  unsigned char bytes[4] = {};
  const std::int64_t n = platform::read_file(descriptor_, bytes, static_cast<std::size_t>(width));
  if (n <= 0) return 0;
  // Bytes 0x34, 0x12 give 0x34 | 0x12 << 8 = 0x1234.
  for (int i = 0; i < n; ++i) result |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  *value = static_cast<int>(result);
  return static_cast<int>(n);
}

int C_FileStream::WriteByte(int value, const bool& /*big_endian*/) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
  return write_all(descriptor_, &byte, 1) ? 1 : 0;
}

int C_FileStream::WriteWord(int value, const bool& big_endian) {
  return WriteInteger(static_cast<std::uint32_t>(value), 2, big_endian);
}

int C_FileStream::WriteDword(int value, const bool& big_endian) {
  return WriteInteger(static_cast<std::uint32_t>(value), 4, big_endian);
}

// Big-endian writes all or nothing in its result, but bytes already written before a failure stay
// in the file. Little-endian makes one write and reports how many bytes went out, which may be a
// short count.
int C_FileStream::WriteInteger(std::uint32_t value, int width, bool big_endian) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  if (big_endian) {
    // One call per byte, most significant first; any failure fails the whole.
    for (int i = width - 1; i >= 0; --i) {
      const unsigned char byte = static_cast<unsigned char>(value >> (8 * i));
      if (!write_all(descriptor_, &byte, 1)) return 0;
    }
    return width;
  }
  unsigned char bytes[4];
  // For value 0x1234 and width 2, the bytes written are 0x34 then 0x12.
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  const std::int64_t n = platform::write_file(descriptor_, bytes, static_cast<std::size_t>(width));
  return n < 0 ? 0 : static_cast<int>(n);
}

int C_FileStream::WriteStringA(const C_String& text) { return WriteStringA(text, text.Length()); }

int C_FileStream::WriteStringA(const C_String& text, int count) {
  // Empty text gives 0 whatever `count` says.
  if (descriptor_ == -1 || text.Empty() || count < 1) return 0;
  // Never past the text, whatever count the caller gives.
  count = std::min(count, text.Length());
  return Write(text.GetString(), count);
}

int C_FileStream::WriteStringW(const C_WString& text) { return WriteStringW(text, text.Length()); }

int C_FileStream::WriteStringW(const C_WString& text, int count) {
  if (descriptor_ == -1 || text.Empty() || count < 1 || !DropReadAhead()) return 0;
  count = std::min(count, text.Length());
  const std::int64_t n = platform::write_file(
      descriptor_, text.GetString(), static_cast<std::size_t>(count) * sizeof(char16_t));
  // The result counts whole UTF-16 units. An odd byte left by a short write is not counted.
  return n < 0 ? 0 : static_cast<int>(n / 2);
}

int C_FileStream::WriteLineA(const C_String& text) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  const int length = text.Length();
  if (length > 0 && !write_all(descriptor_, text.GetString(), static_cast<std::size_t>(length)))
    return 0;
  if (!write_all(descriptor_, "\r\n", 2)) return 0;
  // Counts bytes: the text plus CR LF.
  return length + 2;
}

int C_FileStream::WriteLineW(const C_WString& text) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  const int length = text.Length();
  if (length > 0 && !write_all(descriptor_, text.GetString(),
                               static_cast<std::size_t>(length) * sizeof(char16_t)))
    return 0;
  // The line ending uses native-order UTF-16 units (four bytes), and the result counts units, not
  // bytes.
  static constexpr char16_t kCrLf[] = {u'\r', u'\n'};
  if (!write_all(descriptor_, kCrLf, sizeof kCrLf)) return 0;
  return length + 2;
}

int C_FileStream::WriteString(const C_WString& text) { return WriteStringW(text); }

int C_FileStream::WriteString(const C_WString& text, int count) {
  return WriteStringW(text, count);
}

int C_FileStream::WriteLine(const C_WString& text) { return WriteLineW(text); }

// Returns the new position, or 0 on failure, which cannot be told apart from a successful seek to
// offset 0.
int C_FileStream::Seek(const int& offset, const int& origin) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  const std::int64_t old = platform::seek_file(descriptor_, 0, platform::kSeekCurrent);
  if (old < 0) return 0;
  const std::int64_t position = platform::seek_file(descriptor_, offset, origin);
  if (position < 0) return 0;
  if (position > INT_MAX) {
    // The position can't be reported in 32 bits: fail and stay where we were.
    platform::seek_file(descriptor_, old, platform::kSeekBegin);
    return 0;
  }
  return static_cast<int>(position);
}

std::int64_t C_FileStream::Seek64(const std::int64_t& offset, const int& origin) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  const std::int64_t position = platform::seek_file(descriptor_, offset, origin);
  // As with `Seek`, 0 means both failure and position 0.
  return position < 0 ? 0 : position;
}

int C_FileStream::GetPos() {
  const std::int64_t position = GetPos64();
  // Gives -1 both on error and for a position beyond INT_MAX.
  return position > INT_MAX ? -1 : static_cast<int>(position);
}

std::int64_t C_FileStream::GetPos64() {
  if (descriptor_ == -1) return -1;
  // While a read-ahead is held, the logical position is computed from the buffer rather than from
  // the descriptor.
  if (ahead_fill_ != 0) return ahead_start_ + ahead_pos_;
  const std::int64_t position = platform::seek_file(descriptor_, 0, platform::kSeekCurrent);
  return position < 0 ? -1 : position;
}

std::uint32_t C_FileStream::GetSize() {
  const std::uint64_t size = GetSize64();
  // Both a size over 32 bits and an error (UINT64_MAX) come out as UINT32_MAX.
  return size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

std::uint64_t C_FileStream::GetSize64() {
  if (descriptor_ == -1 || !DropReadAhead()) return UINT64_MAX;
  const std::int64_t size = platform::file_size(descriptor_);
  return size < 0 ? UINT64_MAX : static_cast<std::uint64_t>(size);
}

int C_FileStream::SetEndFile(const std::int64_t& length) {
  if (descriptor_ == -1 || length < 0 || !DropReadAhead()) return 0;
  return platform::truncate_file(descriptor_, length) == 0 ? 1 : 0;
}

int C_FileStream::SetEndFile() {
  // Ends the file at the logical position, which accounts for any read-ahead.
  const std::int64_t position = GetPos64();
  return position < 0 ? 0 : SetEndFile(position);
}

int C_FileStream::Flush() {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  return platform::sync_file(descriptor_) == 0 ? 1 : 0;
}

int C_FileStream::GetStat(struct stat& record) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  return platform::stat_file(descriptor_, record) == 0 ? 1 : 0;
}

// A timeout of -1 waits without end. Any other negative value, like 0, gives up once a poll finds
// the tick has advanced past the start.
void C_FileStream::SetLockWait(bool wait, int timeout) {
  lock_wait_ = wait ? 1 : 0;
  lock_timeout_ = timeout;
}

int C_FileStream::IsLockWait() const { return lock_wait_; }

int C_FileStream::GetLockTimeout() const { return lock_timeout_; }

// Lock returns 0 on success, 1 on failure and 2 on timeout, whereas Unlock returns 1 on success.
// The count-only forms use the current position, which is -1 when the stream is closed.
int C_FileStream::Lock(int count) {
  const std::int64_t position = GetPos64();
  if (position < 0 || !DropReadAhead()) return 1;
  return LockRange(position, count);
}

int C_FileStream::Lock(std::int64_t start, int count) {
  // The range is given whole to the platform, so the position never moves.
  if (descriptor_ == -1 || !DropReadAhead()) return 1;
  return LockRange(start, count);
}

int C_FileStream::Unlock(int count) {
  const std::int64_t position = GetPos64();
  if (position < 0 || !DropReadAhead()) return 0;
  return UnlockRange(position, count);
}

int C_FileStream::Unlock(std::int64_t start, int count) {
  if (descriptor_ == -1 || !DropReadAhead()) return 0;
  return UnlockRange(start, count);
}

// `locked_` records this stream's ranges. An overlap with one of them is reported busy without
// asking the platform.
int C_FileStream::TryLock(std::int64_t start, int count) {
  // The platform lets one descriptor lock a range again; this stream may not.
  for (const LockedRange& held : locked_) {
    if (overlaps(start, count, held.start, held.count)) return kTryBusy;
  }
  switch (platform::try_lock_range(descriptor_, start, count)) {
    case platform::LockTry::kLocked:
      // Recorded so that `UnlockRange` and `ReleaseLocks` can find the range again.
      locked_.push_back({start, count});
      return kTryLocked;
    case platform::LockTry::kBusy:
      return kTryBusy;
    case platform::LockTry::kFailed:
      break;
  }
  return kTryFailed;
}

int C_FileStream::LockRange(std::int64_t start, int count) {
  // Rejects an empty or negative count, a negative start, and any range whose end would overflow
  // 64 bits.
  if (count < 1 || start < 0 || start > INT64_MAX - count) return 1;
  int result = TryLock(start, count);
  if (result == kTryLocked) return 0;
  // A range that can't be locked at all never becomes free: no waiting.
  if (result == kTryFailed || lock_wait_ == 0) return 1;
  const bool limited = lock_timeout_ != -1;
  const std::uint32_t limit = lock_timeout_ < 0 ? 0 : static_cast<std::uint32_t>(lock_timeout_);
  const std::uint32_t begin = platform::tick_ms();
  for (;;) {
    result = TryLock(start, count);
    if (result == kTryLocked) return 0;
    if (result == kTryFailed) return 1;
    // Unsigned difference: right across the tick's wrap-around.
    if (limited && platform::tick_ms() - begin > limit) return 2;
    platform::sleep_ms(kLockPollMs);
  }
}

// Only a range held with exactly this start and count can be unlocked; parts of a range or merged
// ranges are not found. If the platform refuses, the entry stays recorded.
int C_FileStream::UnlockRange(std::int64_t start, int count) {
  const auto held = std::find_if(locked_.begin(), locked_.end(), [&](const LockedRange& range) {
    return range.start == start && range.count == count;
  });
  if (held == locked_.end()) return 0;
  if (platform::unlock_range(descriptor_, start, count) != 0) return 0;
  locked_.erase(held);
  return 1;
}

void C_FileStream::ReleaseLocks() {
  // Unlock failures are ignored, and the record is cleared in any case.
  for (const LockedRange& held : locked_) platform::unlock_range(descriptor_, held.start, held.count);
  locked_.clear();
}

}  // namespace nokra
