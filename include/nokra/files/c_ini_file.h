// C_IniFile and C_WIniFile: settings files of flat `key = value` lines, read and
// changed one entry at a time with a one-step undo and a lock between processes.
#pragma once

#include <cstdint>

#include <nokra/export.h>
#include <nokra/files/c_file_stream.h>
#include <nokra/strings/c_string.h>
#include <nokra/system/c_time.h>

namespace nokra {

namespace detail {
template <class Ini>
struct IniFileOps;  // the implementation both classes share
}

// A settings file of `key = value` lines. C_IniFile keeps byte text (any single-
// or multi-byte encoding the caller uses); C_WIniFile keeps native-order UTF-16
// units without a byte-order mark. Both behave alike.
//
// File format:
// - Lines are written with CR LF; when reading, a line ends at LF, CR LF or a
//   lone CR.
// - A line whose first character is '#' or a space is never an entry.
// - The key is the text before the first space or '='. After it, spaces and
//   '=' are passed over, and so is any other character until a '=' has been
//   seen; the first other character after a '=' starts the value, which runs
//   to the end of the line (trailing spaces included). A line without '=' is
//   no entry; "k =" has an empty value. "k x = y" reads as k with the value y.
// - There are no sections: "[name] = 1" is an entry whose key is "[name]".
// - Keys are compared exactly, and the first entry with the key wins.
// - Entries are written as key, " = ", value, CR LF.
//
// Keys must not be empty, hold a space, '=', CR or LF, or begin with '#';
// values must not hold CR or LF. SetStr and DeleteStr refuse other keys and
// values (nothing is recorded and the last-error flag is set), so no text can
// add a line of its own.
//
// Changes: SetStr, DeleteStr and DeleteAllStr record one pending change in
// memory; it reaches the file on Commit, when the next change is recorded, on
// Close or Open and when the object is destroyed. RollBack drops it. Reads see
// the pending change as if it were in the file. A commit rewrites the file
// only from the changed entry to its end; an append or a replace by a value
// of the same length writes only the new bytes, and every other byte of the
// file stays as it was. An append to a last line without a terminator first
// gives that line its CR LF. A wide file of odd length keeps its stray last
// byte last: reading skips it, and new entries go in front of it.
//
// Crash safety: a commit leaves the file exactly as it was or exactly as
// intended, whenever the process dies and whichever write, cut or sync fails.
// It runs under the lock (taken for the commit when the object holds none,
// waiting up to 10 s) and first saves the bytes it overwrites, with the old
// length, in NAME.nokra-journal beside the file, synced; the file is then
// written, cut and synced, and removing the journal commits. The next lock
// taker (Lock, a commit, or Open when nobody holds the lock) puts back what a
// journal left by a dead writer saved. Readers that skip the lock may see a
// half-written file meanwhile. The inode, owner, mode, links and locks stay.
//
// Results: most give 1 for success and 0 for failure. The last-error flag is
// set by every failure and stays set until ClearLastError; GetInt and
// IsExistStr clear it first. Recording a change begins by committing whatever
// is pending, and a commit with nothing pending sets the flag: after SetStr,
// DeleteStr or DeleteAllStr on an object with nothing pending, IsLastError is 1
// although the call succeeded. Clear the flag before the call you test.
//
// Lock: cooperating processes (or objects) take turns with Lock, read and
// change, Commit, Unlock. The lock covers the whole file however far it grows
// (up to 2 GiB), an empty file included. It is advisory, and the kernel drops
// it when the holder's process ends.
//
// One thread uses an object at a time. Not copyable.
//
// Example:
//   C_IniFile ini(u"/var/lib/app/app.ini");
//   if (ini.Lock(2000) == 0) {
//     int runs = ini.GetInt("runs");                // -1 when absent
//     ini.SetStr("runs", runs < 0 ? 1 : runs + 1);  // recorded, not yet written
//     ini.SetStr("last", "ok");                     // writes "runs", records "last"
//     if (!ini.Commit()) { /* the file could not be written */ }
//     ini.Unlock();
//   }
//   C_String name = ini.GetStr("user");             // empty when absent
class NOKRA_EXPORT C_IniFile {
 public:
  // A closed object.
  C_IniFile();
  // As the default constructor, then Open(name).
  explicit C_IniFile(const C_WString& name);
  // Commits a pending change, unlocks and closes the file.
  virtual ~C_IniFile();
  C_IniFile(const C_IniFile&) = delete;
  C_IniFile& operator=(const C_IniFile&) = delete;

  // Commits a pending change to the file open now and closes it, keeps `name`
  // (also when opening fails) and opens it for reading and writing, creating a
  // missing file empty. 1 opened; 0 (last-error flag set) not, also for a name
  // that is not a regular file (a directory, FIFO or device, even via a link).
  int Open(const C_WString& name);
  // Commits a pending change, unlocks and closes the file. 1 closed cleanly;
  // 0 when the close failed or nothing was open.
  int Close();
  int IsOpen() const;
  // The name given to the last Open.
  C_WString GetIniName() const;
  // The file's modification time; 0 when closed or when it can't be had.
  C_Time GetLastModified();

  // The key's value. Empty with the last-error flag set when the file is
  // closed, the key is absent, or a pending delete covers it; an empty value
  // gives an empty result with the flag left alone.
  C_String GetStr(const C_String& key);
  C_String GetStr(int key);
  // The value's leading decimal integer (0 when there is none); -1 when the
  // value is empty (flag clear) or the key is absent (flag set).
  int GetInt(const C_String& key);
  int GetInt(int key);
  // 1 the key can be read, 0 not; the flag is clear afterwards.
  int IsExistStr(const C_String& key);
  int IsExistStr(int key);
  // Records setting the key's value: a replace of the first entry with the
  // key, or an append. Integers are written in decimal.
  void SetStr(const C_String& key, const C_String& value);
  void SetStr(const C_String& key, int value);
  void SetStr(int key, const C_String& value);
  void SetStr(int key, int value);
  // Records deleting the key's first entry and the empty lines right behind
  // it. 1 recorded; 0 for a closed file or a bad key (nothing else changes) or
  // an absent key (a pending change is still committed first).
  int DeleteStr(const C_String& key);
  int DeleteStr(int key);
  // Records emptying the file. 1 recorded, 0 the file is not open.
  int DeleteAllStr();
  // Applies the pending change and syncs it to the disk. 1 applied; 0 when
  // nothing was pending, when the file no longer reaches the change (cut short
  // by a writer that ignored the lock), when the lock could not be had, or when
  // a read, write, cut or sync failed (the change is then dropped and the file
  // keeps its old bytes). Every 0 sets the last-error flag.
  int Commit();
  // Drops the pending change without touching the file. 1 dropped; 0 (flag
  // set) when nothing was pending.
  int RollBack();
  // 1 while a change is pending.
  int IsCommit() const;
  // Drops a pending change and empties the file at once (under the lock).
  void ClearAll();

  // Takes the lock, waiting up to `timeout` milliseconds (-1: no limit), and
  // undoes a commit a dead writer left half done. 0 locked; 1 failed (closed
  // file, or a half-done commit that can't be undone); 2 the time-out passed
  // while another holder kept it; 3 this object already holds it.
  int Lock(int timeout);
  // Releases the lock; nothing when not locked.
  void Unlock();
  int IsLocked() const;

  int IsLastError() const;
  void ClearLastError();

 protected:
  C_String _ReadStr(const C_String& key);
  int _Read(const C_String& key);
  void _Write(const C_String& key, const C_String& value);
  int _Delete(const C_String& key);
  void _SetLastError();

 private:
  template <class Ini>
  friend struct detail::IniFileOps;

  // The pending change: its kind (1 append, 0 replace, -1 delete, -2 delete
  // all), the byte offset it applies at (the old value's first byte, the
  // file's length, or the line's start), the bytes it replaces, and whether
  // the bytes behind them move (non-zero shift).
  C_WString name_;
  C_FileStream file_;
  C_String pending_key_;
  C_String pending_value_;
  std::int64_t pending_position_ = 0;
  std::int64_t pending_shift_ = 0;
  std::int64_t pending_old_length_ = 0;
  int pending_kind_ = 0;
  int pending_ = 0;
  int last_error_ = 0;
  // Bytes locked from the start of the file; -1 when not locked.
  int locked_length_ = -1;
};

// C_IniFile over UTF-16: keys and values are C_WString and the file holds
// native-order UTF-16 units. Positions and lengths stay in bytes.
class NOKRA_EXPORT C_WIniFile {
 public:
  C_WIniFile();
  explicit C_WIniFile(const C_WString& name);
  virtual ~C_WIniFile();
  C_WIniFile(const C_WIniFile&) = delete;
  C_WIniFile& operator=(const C_WIniFile&) = delete;

  int Open(const C_WString& name);
  int Close();
  int IsOpen() const;
  C_WString GetIniName() const;
  C_Time GetLastModified();

  C_WString GetStr(const C_WString& key);
  C_WString GetStr(int key);
  int GetInt(const C_WString& key);
  int GetInt(int key);
  int IsExistStr(const C_WString& key);
  int IsExistStr(int key);
  void SetStr(const C_WString& key, const C_WString& value);
  void SetStr(const C_WString& key, int value);
  void SetStr(int key, const C_WString& value);
  void SetStr(int key, int value);
  int DeleteStr(const C_WString& key);
  int DeleteStr(int key);
  int DeleteAllStr();
  int Commit();
  int RollBack();
  int IsCommit() const;
  void ClearAll();

  int Lock(int timeout);
  void Unlock();
  int IsLocked() const;

  int IsLastError() const;
  void ClearLastError();

 protected:
  C_WString _ReadStr(const C_WString& key);
  int _Read(const C_WString& key);
  void _Write(const C_WString& key, const C_WString& value);
  int _Delete(const C_WString& key);
  void _SetLastError();

 private:
  template <class Ini>
  friend struct detail::IniFileOps;

  C_WString name_;
  C_FileStream file_;
  C_WString pending_key_;
  C_WString pending_value_;
  std::int64_t pending_position_ = 0;
  std::int64_t pending_shift_ = 0;
  std::int64_t pending_old_length_ = 0;
  int pending_kind_ = 0;
  int pending_ = 0;
  int last_error_ = 0;
  int locked_length_ = -1;
};

}  // namespace nokra
