// C_Trace: a log of time-stamped UTF-16 lines and hexadecimal dumps, with an
// optional lock between processes.
#pragma once

#include <nokra/export.h>
#include <nokra/files/c_file_stream.h>
#include <nokra/strings/c_string.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace nokra {

// Appends lines to a log file while tracing is on (TraceON to TraceOFF); while
// it is off every trace call does nothing, so trace calls can stay in the code.
//
// Log format: native-order UTF-16 units, no byte-order mark. Each line is the
// local time stamp "[yyyy/mm/dd hh:mm:ss] " (month, day, hour, minute and
// second two digits each), the text and one LF unit (no CR). Each line goes to
// the file in one write, straight through with no buffering, so lines from
// several objects or processes appending to one log never interleave.
//
// Lock mode: TraceON first creates the lock directory (by default "_lock_"
// before the log's file name, in the log's directory) and TraceOFF removes it;
// creating a directory succeeds for one taker at a time, so processes take
// turns writing. A lock left by a process that died blocks lock-mode tracing
// until someone removes the directory. Without lock mode, several processes
// may append to one log at once.
//
// One thread uses an object at a time. Not copyable: the log file is owned.
//
// Example:
//   nokra::C_Trace trace;
//   trace.SetTraceName(u"logs/app.trc");        // lock: logs/_lock_app.trc
//   trace.OnLock(1);
//   if (trace.TraceON(5) == 1) {                // wait up to 5 s for the lock
//     trace.Trace(u"started");                  // [2024/03/05 09:07:02] started
//     trace.Tracef(u"%d files in %s", 3, u"out");
//     trace.TraceDump(buffer, size);            // 000000\t41 42 43 ...
//     trace.TraceOFF();                         // closes the log, releases the lock
//   }
class NOKRA_EXPORT C_Trace {
 public:
  // Tracing off, log "Trace.trc" in the current directory, lock "_lock_Trace.trc",
  // lock mode off.
  C_Trace();
  // Ends tracing, which releases a lock directory this object holds.
  virtual ~C_Trace();
  C_Trace(const C_Trace&) = delete;
  C_Trace& operator=(const C_Trace&) = delete;

  // Opens the log for appending (created when missing). In lock mode it first
  // takes the lock, trying every 20 ms for up to `timeout` seconds (-1: no
  // limit). 1 tracing is now on; 2 it was already on, or the log can't be
  // opened (a lock just taken is released again); 0 lock mode and the lock was
  // not obtained in time. In a sticky directory others may write into (/tmp),
  // a symbolic link at the log's name that belongs neither to this user nor
  // to the directory's owner is not followed: the log can't be opened.
  int TraceON(const int& timeout);
  // Closes the log and releases the lock this object took. Nothing when off.
  void TraceOFF();

  // One line of text (up to its terminator). Nothing when off or for null.
  void Trace(const char16_t* text);
  // One line formatted as C_WString::Stringf formats (%s takes char16_t text,
  // %hs byte text); any length. The arguments are formatted even when off.
  void Tracef(const char16_t* format, ...);
  // `length` bytes at `data`, 16 to a line: "nnnnnn\tXX XX ... XX", where
  // nnnnnn is the line's index times 10, zero-padded to six digits, and the
  // bytes are upper-case hex separated by spaces. A last short line has each
  // byte followed by a space ("000010\t41 42 "). Nothing for 0 bytes.
  void TraceDump(const void* data, const unsigned int& length);
  // Empties the log while tracing is on; the next line is the file's first.
  void TraceClear();

  // The log's path. Ignored while on. Also resets the lock name to "_lock_"
  // before the file name, in the same directory ("logs/app.trc" gives
  // "logs/_lock_app.trc"), replacing one set before.
  void SetTraceName(const C_WString& name);
  C_WString GetTraceName() const;
  // The lock directory's path. Ignored while on.
  void SetLockName(const C_WString& name);
  // Non-zero: TraceON and TraceOFF take and release the lock.
  void OnLock(int flag);
  int IsLockMode() const;

 private:
  // Writes stamp, `count` units of text and LF as one write.
  void WriteLine(const char16_t* text, std::size_t count);
  // Brings stamp_ up to the current second.
  void UpdateStamp();
  void ReleaseLock();

  C_FileStream file_;
  C_WString trace_name_;
  C_WString lock_name_;
  int lock_mode_;
  // Whether this object created the lock directory, so it never removes a
  // lock another taker holds.
  bool holds_lock_;
  // The last stamp, kept for its second and the TZ value it was made under:
  // working out local time costs more than the write of a line.
  std::int64_t stamp_second_;
  bool stamp_has_zone_;
  std::string stamp_zone_;
  std::size_t stamp_units_;
  char16_t stamp_[64];
};

}  // namespace nokra
