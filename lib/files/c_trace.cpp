// C_Trace: time-stamped UTF-16 lines and hex dumps appended to a log file,
// with a lock directory shared between processes.
#include <nokra/files/c_trace.h>
#include <nokra/system/c_time.h>
#include <nokra/system/nokra_common.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "files/guarded_open_internal.h"
#include "files/trace_internal.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace nokra {
namespace {

using namespace file_open;

// The log is created when absent and opened for appending, so every write lands at its end; binary
// mode passes the UTF-16 units through unchanged.
constexpr int kLogFlags = _O_BINARY | _O_CREAT | _O_APPEND | _O_RDWR;
constexpr int kLogPermission = _S_IREAD | _S_IWRITE;
// Pause between attempts to create the lock directory while another process holds it.
constexpr int kLockPollMs = 20;
// A timeout of this value makes TraceON wait for the lock with no deadline.
constexpr int kNoTimeLimit = -1;
constexpr char16_t kDefaultTraceName[] = u"Trace.trc";
constexpr char16_t kLockPrefix[] = u"_lock_";
// Units of a line that fit on the stack; longer lines go to the heap.
constexpr std::size_t kLineStackUnits = 512;
// Units of Tracef's stack buffer; longer output comes back from the format helper in a buffer it
// allocated.
constexpr unsigned kFormatStackUnits = 260;
// Bytes per dump line.
constexpr unsigned kDumpGroup = 16;

// "_lock_" before the file name, in the directory of `trace_name`.
C_WString default_lock_name(const C_WString& trace_name) {
  const int slash = trace_name.LastIndexOf('/');
  const int backslash = trace_name.LastIndexOf('\\');
  // The later of the last '/' and the last '\\' wins, so either separator works: "logs/a.trc"
  // gives cut 4 and "logs/_lock_a.trc", while "a.trc" gives "_lock_a.trc".
  const int cut = slash > backslash ? slash : backslash;
  if (cut < 0) return C_WString(kLockPrefix) + trace_name;
  return trace_name.SubString(0, cut) + C_WString(kLockPrefix) + trace_name.SubString(cut + 1);
}

// ASCII text to UTF-16 units; returns the end of what was written.
char16_t* widen(const char* text, std::size_t count, char16_t* out) {
  // The cast through unsigned char keeps each byte as 0 to 255 rather than letting a high byte
  // become a negative unit.
  for (std::size_t i = 0; i < count; ++i) *out++ = static_cast<unsigned char>(text[i]);
  return out;
}

}  // namespace

namespace detail {

std::size_t format_trace_stamp(const std::tm& fields, char16_t* out) {
  char stamp[kTraceStampCapacity];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  const int n = std::snprintf(stamp, sizeof stamp, "[%d/%02d/%02d %02d:%02d:%02d] ",
                              fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                              fields.tm_hour, fields.tm_min, fields.tm_sec);
  // A negative result (an encoding error) yields an empty stamp.
  if (n <= 0) return 0;
  // On truncation snprintf reports the full length it wanted, so the count is clamped to what
  // fits, less the terminator.
  const std::size_t count =
      static_cast<std::size_t>(n) < sizeof stamp ? static_cast<std::size_t>(n) : sizeof stamp - 1;
  widen(stamp, count, out);
  return count;
}

std::size_t format_dump_line(std::uint64_t number, const unsigned char* bytes, std::size_t count,
                             char16_t* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char line[kDumpLineCapacity];
  // The number is zero-padded to six digits and followed by a tab.
  int n = std::snprintf(line, 32, "%06llu\t", static_cast<unsigned long long>(number));
  std::size_t used = n > 0 ? static_cast<std::size_t>(n) : 0;
  for (std::size_t i = 0; i < count; ++i) {
    // High nibble first: byte 0xA7 gives 'A' then '7'.
    line[used++] = kHex[bytes[i] >> 4];
    line[used++] = kHex[bytes[i] & 0x0F];
    // A full group separates its bytes; a short last group ends each with a space.
    if (count < kDumpGroup || i + 1 < count) line[used++] = ' ';
  }
  widen(line, used, out);
  return used;
}

}  // namespace detail

// The default name has no directory, so the lock is "_lock_Trace.trc" in the current directory; a
// stamp second of -1 makes the first UpdateStamp format.
C_Trace::C_Trace()
    : trace_name_(kDefaultTraceName),
      lock_name_(default_lock_name(trace_name_)),
      lock_mode_(0),
      holds_lock_(false),
      stamp_second_(-1),
      stamp_has_zone_(false),
      stamp_units_(0),
      stamp_{} {}

C_Trace::~C_Trace() { TraceOFF(); }

// Returns 2 when already open or when opening failed, 0 when the lock wait ran past the timeout,
// and 1 once the log is open; the lock is taken before the open.
int C_Trace::TraceON(const int& timeout) {
  if (file_.IsOpen() != 0) return 2;
  if (lock_mode_ != 0) {
    // A steady clock, so a change of the wall clock neither cuts nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // Creating a directory succeeds for one process only, so the others poll here until the holder
    // removes it.
    while (common::nokra_CreateDirectory(lock_name_, 0x1FF) == 0) {
      if (timeout != kNoTimeLimit && std::chrono::steady_clock::now() > deadline) return 0;
      common::nokra_sleep_millis(kLockPollMs);
    }
    holds_lock_ = true;
  }
  // Logs often go to /tmp: a link planted there by another user is refused.
  if (detail::open_guarding_links(file_, trace_name_, kLogFlags, kLogPermission) == 1) return 1;
  // A failed open gives the lock back so other processes are not kept waiting.
  ReleaseLock();
  return 2;
}

void C_Trace::TraceOFF() {
  // On a closed stream nothing happens, so the destructor after an explicit TraceOFF does nothing.
  if (file_.IsOpen() == 0) return;
  file_.Close();
  ReleaseLock();
}

void C_Trace::ReleaseLock() {
  if (!holds_lock_) return;
  // The flag is cleared before removal, so a failed conversion or removal is not tried again.
  holds_lock_ = false;
  std::string path;
  if (platform::to_utf8_path(lock_name_, path)) platform::remove_directory(path.c_str());
}

void C_Trace::UpdateStamp() {
  static_assert(sizeof stamp_ / sizeof stamp_[0] == detail::kTraceStampCapacity);
  const C_Time now;
  const char* zone = std::getenv("TZ");
  // Both the presence and the content of TZ are compared, so a change of zone within the same
  // second still reformats.
  if (now.GetTime() == stamp_second_ && (zone != nullptr) == stamp_has_zone_ &&
      (zone == nullptr || stamp_zone_ == zone)) {
    return;
  }
  std::tm fields{};
  now.GetLocalTime(&fields);
  stamp_units_ = detail::format_trace_stamp(fields, stamp_);
  stamp_second_ = now.GetTime();
  stamp_has_zone_ = zone != nullptr;
  stamp_zone_ = zone != nullptr ? zone : "";
}

void C_Trace::WriteLine(const char16_t* text, std::size_t count) {
  UpdateStamp();
  // Stamp, text and one newline: a 22-unit stamp and 100 units of text give 123, which fits the
  // stack; 600 units go to the heap.
  const std::size_t total = stamp_units_ + count + 1;
  char16_t stack[kLineStackUnits];
  std::unique_ptr<char16_t[]> heap;
  char16_t* line = stack;
  if (total > kLineStackUnits) {
    heap.reset(new (std::nothrow) char16_t[total]);
    // When allocation fails, the line is dropped.
    if (heap == nullptr) return;
    line = heap.get();
  }
  std::copy(stamp_, stamp_ + stamp_units_, line);
  std::copy(text, text + count, line + stamp_units_);
  line[total - 1] = u'\n';
  // One write per line: with the log opened for appending, lines of several
  // writers land whole, one after another.
  const std::size_t bytes = total * sizeof(char16_t);
  // Write takes an int byte count, so a line larger than that is dropped.
  if (bytes <= static_cast<std::size_t>(INT32_MAX)) file_.Write(line, static_cast<int>(bytes));
}

void C_Trace::Trace(const char16_t* text) {
  if (file_.IsOpen() == 0 || text == nullptr) return;
  std::size_t count = 0;
  while (text[count] != 0) ++count;
  WriteLine(text, count);
}

void C_Trace::Tracef(const char16_t* format, ...) {
  char16_t buffer[kFormatStackUnits];
  int allocated = 0;
  int length = 0;
  va_list args;
  va_start(args, format);
  char16_t* text =
      common::nokra_safe_vsnprintf_w(buffer, kFormatStackUnits, format, args, &allocated, &length);
  va_end(args);
  if (text == nullptr) return;
  // The format runs even on a closed log; a negative length writes a stamped empty line.
  if (file_.IsOpen() != 0) WriteLine(text, length > 0 ? static_cast<std::size_t>(length) : 0);
  if (allocated != 0) delete[] text;
}

void C_Trace::TraceDump(const void* data, const unsigned int& length) {
  if (file_.IsOpen() == 0 || data == nullptr) return;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  char16_t line[detail::kDumpLineCapacity];
  // For 40 bytes: 2 full groups numbered 000000 and 000010, then the last 8 bytes as 000020.
  const unsigned int groups = length / kDumpGroup;
  for (unsigned int i = 0; i < groups; ++i) {
    const std::size_t n = detail::format_dump_line(
        std::uint64_t{i} * 10, bytes + std::size_t{i} * kDumpGroup, kDumpGroup, line);
    WriteLine(line, n);
  }
  if (const unsigned int rest = length % kDumpGroup; rest != 0) {
    const std::size_t n = detail::format_dump_line(
        std::uint64_t{groups} * 10, bytes + std::size_t{groups} * kDumpGroup, rest, line);
    WriteLine(line, n);
  }
}

void C_Trace::TraceClear() {
  // Cuts the log to empty; later appends start at its beginning.
  if (file_.IsOpen() != 0) file_.SetEndFile(0);
}

void C_Trace::SetTraceName(const C_WString& name) {
  // Ignored while open, so the open file and the lock in use keep matching the names.
  if (file_.IsOpen() != 0) return;
  trace_name_ = name;
  // This replaces any name set by SetLockName, so a custom lock name must be set afterwards.
  lock_name_ = default_lock_name(name);
}

C_WString C_Trace::GetTraceName() const { return trace_name_; }

void C_Trace::SetLockName(const C_WString& name) {
  if (file_.IsOpen() == 0) lock_name_ = name;
}

// Only the next TraceON reads this; a log already open keeps whatever lock it took or didn't take.
void C_Trace::OnLock(int flag) { lock_mode_ = flag; }

int C_Trace::IsLockMode() const { return lock_mode_; }

}  // namespace nokra
