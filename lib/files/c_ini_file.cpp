// C_IniFile and C_WIniFile: one implementation over the unit type, and the
// members of both classes, which hand their work to it.
#include <nokra/files/c_ini_file.h>
#include <nokra/strings/c_integer.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "files/guarded_open_internal.h"
#include "files/ini_format_internal.h"
#include "files/rollback_journal.h"
#include "platform/file.h"
#include "platform/path.h"
#include "strings/string_access_internal.h"

namespace nokra {
namespace detail {
namespace {

constexpr int kKindReplace = 0;
constexpr int kKindAppend = 1;
constexpr int kKindDelete = -1;
constexpr int kKindDeleteAll = -2;

constexpr int kOpenFlags = file_open::_O_BINARY | file_open::_O_CREAT | file_open::_O_RDWR;
constexpr int kPermission = file_open::_S_IREAD | file_open::_S_IWRITE;
// The lock reaches far past the file's end, so it excludes other lockers
// however far the file grows, an empty file included; positions are 32-bit,
// so the file never outgrows it.
constexpr int kWholeFile = INT_MAX;
// A commit by a caller that holds no lock takes it for the commit and waits this
// long for another holder to let it go.
constexpr int kCommitLockWaitMs = 10000;

int read_line(C_FileStream& file, C_String* line) { return file.ReadLineA(line); }
int read_line(C_FileStream& file, C_WString* line) { return file.ReadLineW(line); }

int parse_int(const C_String& text) { return C_Integer::ParseIntA(text); }
int parse_int(const C_WString& text) { return C_Integer::ParseIntW(text); }

template <class Text>
Text decimal(int value) {
  // Digits and '-' are ASCII, so the byte form converts unit for unit.
  return Text(C_Integer::ToString(value));
}

// Reads exactly `count` bytes; false when the file ends first or a read fails.
bool read_exactly(C_FileStream& file, char* buffer, std::int64_t count) {
  while (count > 0) {
    const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    const int got = file.Read(buffer, chunk);
    if (got <= 0) return false;
    buffer += got;
    count -= got;
  }
  return true;
}

}  // namespace

template <class Ini>
struct IniFileOps {
  using Text = std::remove_cv_t<decltype(Ini::pending_key_)>;
  using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(Text().GetString())>>;
  static constexpr int kUnit = static_cast<int>(sizeof(Unit));

  // An entry found in the file; offsets and lengths in bytes.
  struct Found {
    std::int64_t line_start;
    int value_offset;
    int line_length;
    Text value;
  };
  enum class Search { kFound, kAbsent, kFailed };

  static bool same(const Text& a, const Unit* b, int length) {
    return a.Length() == length &&
           std::memcmp(a.GetString(), b, static_cast<std::size_t>(length) * kUnit) == 0;
  }

  static void append_units(std::vector<char>& out, const Unit* units, int count) {
    const char* bytes = reinterpret_cast<const char*>(units);
    out.insert(out.end(), bytes, bytes + static_cast<std::size_t>(count) * kUnit);
  }
  static void append_text(std::vector<char>& out, const Text& text) {
    append_units(out, text.GetString(), text.Length());
  }
  static void append_ascii(std::vector<char>& out, const char* ascii) {
    for (; *ascii != 0; ++ascii) {
      const Unit u = static_cast<Unit>(*ascii);
      append_units(out, &u, 1);
    }
  }

  // Reads the file from its start up to the first entry with the key.
  static Search find(Ini& ini, const Text& key, Found* found) {
    C_FileStream& file = ini.file_;
    if (file.Seek64(0, 0) != 0) return Search::kFailed;
    Text line;
    for (;;) {
      const std::int64_t start = file.GetPos64();
      if (start < 0) return Search::kFailed;
      const int units = read_line(file, &line);
      if (units < 0) break;
      IniEntry entry;
      const Unit* text = line.GetString();
      if (parse_ini_line(text, line.Length(), &entry) && same(key, text, entry.key_length)) {
        found->line_start = start;
        found->value_offset = entry.value_offset * kUnit;
        found->line_length = units * kUnit;
        found->value =
            StringAccess::make(text + entry.value_offset, line.Length() - entry.value_offset);
        return Search::kFound;
      }
    }
    // Line reading ends the same way at the end of the file and on an error;
    // only a scan that reached the end proves the key absent.
    const std::int64_t end = file.GetPos64();
    const std::uint64_t size = file.GetSize64();
    if (end < 0 || size == UINT64_MAX || static_cast<std::uint64_t>(end) < size)
      return Search::kFailed;
    return Search::kAbsent;
  }

  static bool valid_key(const Text& key) { return is_ini_key(key.GetString(), key.Length()); }

  static Text read_str(Ini& ini, const Text& key) {
    if (!ini.file_.IsOpen() || key.Empty()) return failed_read(ini);
    if (ini.pending_ != 0) {
      if (ini.pending_key_.CompareTo(key) == 0) {
        if (ini.pending_kind_ < 0) return failed_read(ini);
        return ini.pending_value_;
      }
      if (ini.pending_kind_ == kKindDeleteAll) return failed_read(ini);
    }
    // A key that can't be written is never in the file.
    if (!valid_key(key)) return failed_read(ini);
    Found found;
    if (find(ini, key, &found) != Search::kFound) return failed_read(ini);
    return found.value;
  }

  static Text failed_read(Ini& ini) {
    ini.last_error_ = 1;
    return Text();
  }

  static int read_int(Ini& ini, const Text& key) {
    ini.last_error_ = 0;
    const Text value = read_str(ini, key);
    return value.Empty() ? -1 : parse_int(value);
  }

  static int exists(Ini& ini, const Text& key) {
    ini.last_error_ = 0;
    read_str(ini, key);
    if (ini.last_error_ == 0) return 1;
    ini.last_error_ = 0;
    return 0;
  }

  static void write(Ini& ini, const Text& key, const Text& value) {
    // Refused before anything else, so an earlier pending change stays as it is.
    if (!ini.file_.IsOpen() || !valid_key(key) ||
        !is_ini_value(value.GetString(), value.Length())) {
      ini.last_error_ = 1;
      return;
    }
    commit(ini);
    Found found;
    switch (find(ini, key, &found)) {
      case Search::kFound: {
        const int old_length = found.line_length - found.value_offset;
        ini.pending_position_ = found.line_start + found.value_offset;
        ini.pending_old_length_ = old_length;
        ini.pending_shift_ = static_cast<std::int64_t>(value.Length()) * kUnit - old_length;
        ini.pending_kind_ = kKindReplace;
        break;
      }
      case Search::kAbsent: {
        const std::uint64_t size = ini.file_.GetSize64();
        if (size == UINT64_MAX) {
          ini.last_error_ = 1;
          return;
        }
        ini.pending_position_ = static_cast<std::int64_t>(size);
        ini.pending_old_length_ = 0;
        ini.pending_shift_ = 0;
        ini.pending_kind_ = kKindAppend;
        break;
      }
      case Search::kFailed:
        ini.last_error_ = 1;
        return;
    }
    ini.pending_key_ = key;
    ini.pending_value_ = value;
    ini.pending_ = 1;
  }

  static int remove(Ini& ini, const Text& key) {
    if (!ini.file_.IsOpen() || !valid_key(key)) {
      ini.last_error_ = 1;
      return 0;
    }
    commit(ini);
    Found found;
    if (find(ini, key, &found) != Search::kFound) {
      ini.last_error_ = 1;
      return 0;
    }
    ini.pending_position_ = found.line_start;
    ini.pending_old_length_ = found.line_length;
    ini.pending_shift_ = -1;
    ini.pending_kind_ = kKindDelete;
    ini.pending_key_ = key;
    ini.pending_ = 1;
    return 1;
  }

  static int remove_all(Ini& ini) {
    if (!ini.file_.IsOpen()) return 0;
    commit(ini);
    ini.pending_kind_ = kKindDeleteAll;
    ini.pending_key_.Clear();
    ini.pending_value_.Clear();
    ini.pending_ = 1;
    return 1;
  }

  static int commit(Ini& ini) {
    if (ini.pending_ == 0) {
      ini.last_error_ = 1;
      return 0;
    }
    // A change that failed part-way can't be applied again safely: the bytes
    // it would read back may already be overwritten. It is dropped either way.
    const bool applied = apply(ini);
    ini.pending_ = 0;
    if (!applied) {
      ini.last_error_ = 1;
      return 0;
    }
    return 1;
  }

  static bool is_break(Unit u) { return u == Unit('\r') || u == Unit('\n'); }

  // Applies the pending change under the lock, through the rollback journal.
  static bool apply(Ini& ini) {
    return under_lock(ini, [&] {
      if (ini.pending_kind_ == kKindDeleteAll) return truncate_all(ini);
      return rewrite(ini);
    });
  }

  static bool rewrite(Ini& ini) {
    C_FileStream& file = ini.file_;
    const std::uint64_t file_size = file.GetSize64();
    if (file_size == UINT64_MAX) return false;
    const std::int64_t size = static_cast<std::int64_t>(file_size);
    std::int64_t start = ini.pending_position_;
    std::vector<char> out;
    bool moves = ini.pending_shift_ != 0;
    std::int64_t kept_from = ini.pending_old_length_;  // of the old bytes, what stays behind
    if (ini.pending_kind_ == kKindAppend) {
      // A wide file of odd length ends in a stray byte: the entry goes in front
      // of it, at a whole unit, and the byte stays last, where reading skips it.
      start -= start % kUnit;
      moves = start < size;
      kept_from = 0;
    }
    // The change must still lie inside the file: one cut short by a writer that
    // did not take the lock would otherwise get a run of zero bytes.
    if (start < 0 || start + ini.pending_old_length_ > size) return false;
    if (ini.pending_kind_ == kKindAppend) {
      if (start >= kUnit) {
        // A last line without a terminator gets one before the new entry.
        Unit last = 0;
        if (file.Seek64(start - kUnit, 0) != start - kUnit || file.Read(&last, kUnit) != kUnit)
          return false;
        if (!is_break(last)) append_ascii(out, "\r\n");
      }
      append_text(out, ini.pending_key_);
      append_ascii(out, " = ");
      append_text(out, ini.pending_value_);
      append_ascii(out, "\r\n");
    } else if (ini.pending_kind_ == kKindReplace) {
      append_text(out, ini.pending_value_);
    }
    if (!moves) {
      // Nothing behind the change moves: only its own bytes are written.
      if (out.empty()) return true;
      const std::int64_t end = start + static_cast<std::int64_t>(out.size());
      std::vector<char> old;
      if (!read_range(file, start, (end < size ? end : size) - start, &old)) return false;
      return rewrite_file(ini, start, old, size, out, end > size ? end : size);
    }
    // The bytes behind the old value or line move: they are read, written back
    // behind the change, and the file is cut after them.
    std::vector<char> old;
    if (size - start > INT_MAX - static_cast<std::int64_t>(out.size()) ||
        !read_range(file, start, size - start, &old))
      return false;
    std::size_t skip = static_cast<std::size_t>(kept_from);
    if (ini.pending_kind_ == kKindDelete) {
      // The deleted line's terminator and the empty lines right behind it.
      for (Unit u; skip + kUnit <= old.size(); skip += kUnit) {
        std::memcpy(&u, old.data() + skip, kUnit);
        if (!is_break(u)) break;
      }
    }
    out.insert(out.end(), old.begin() + static_cast<std::ptrdiff_t>(skip), old.end());
    return rewrite_file(ini, start, old, size, out, start + static_cast<std::int64_t>(out.size()));
  }

  static bool read_range(C_FileStream& file, std::int64_t start, std::int64_t count,
                         std::vector<char>* bytes) {
    bytes->resize(static_cast<std::size_t>(count));
    return file.Seek64(start, 0) == start && read_exactly(file, bytes->data(), count);
  }

  static bool rewrite_file(Ini& ini, std::int64_t start, const std::vector<char>& old,
                           std::int64_t size, const std::vector<char>& out, std::int64_t new_size) {
    std::string path;
    if (!platform::to_utf8_path(ini.name_, path)) return false;
    return rewrite_in_place(ini.file_, path, start, std::string_view(old.data(), old.size()), size,
                            {std::string_view(out.data(), out.size())}, new_size);
  }

  // A single cut to length 0: nothing to journal, a crash leaves it done or not.
  static bool truncate_all(Ini& ini) {
    ini.pending_ = 0;
    ini.file_.Seek64(0, 0);
    return ini.file_.SetEndFile(0) == 1 && ini.file_.Flush() == 1;
  }

  static bool clear(Ini& ini) {
    ini.pending_ = 0;
    return under_lock(ini, [&] { return truncate_all(ini); });
  }

  // Runs `work` under the whole-file lock: the caller's when this object holds
  // it, else taken for the call and let go after it. A change that a writer
  // could not finish (it died, or could not undo it) is undone first.
  template <class Work>
  static bool under_lock(Ini& ini, Work work) {
    C_FileStream& file = ini.file_;
    const bool held = ini.locked_length_ != -1;
    if (!held) {
      file.SetLockWait(true, kCommitLockWaitMs);
      const int locked = file.Lock(0, kWholeFile);
      file.SetLockWait(false, -1);
      if (locked != 0) return false;
    }
    const bool done = recover(ini) && work();
    if (!held) file.Unlock(0, kWholeFile);
    return done;
  }

  static bool recover(Ini& ini) {
    std::string path;
    return platform::to_utf8_path(ini.name_, path) &&
           recover_from_journal(ini.file_, path) != JournalRecovery::kFailed;
  }

  static int rollback(Ini& ini) {
    if (ini.pending_ == 0) {
      ini.last_error_ = 1;
      return 0;
    }
    ini.pending_ = 0;
    return 1;
  }

  static void clear_all(Ini& ini) {
    if (!clear(ini)) ini.last_error_ = 1;
  }

  static int lock(Ini& ini, int timeout) {
    if (ini.locked_length_ != -1) return 3;
    ini.file_.SetLockWait(true, timeout);
    int result = ini.file_.Lock(0, kWholeFile);
    if (result == 0 && !recover(ini)) {
      // The file may be torn: the lock is worth nothing to the caller.
      ini.file_.Unlock(0, kWholeFile);
      result = 1;
    }
    if (result == 0) {
      ini.locked_length_ = kWholeFile;
    } else {
      ini.file_.SetLockWait(false, -1);
    }
    return result;
  }

  static void unlock(Ini& ini) {
    if (ini.locked_length_ == -1) return;
    ini.file_.Unlock(0, ini.locked_length_);
    ini.file_.SetLockWait(false, -1);
    ini.locked_length_ = -1;
  }

  // Commits what is pending and lets the lock go, before the file is closed.
  static void finish(Ini& ini) {
    if (ini.pending_ != 0) commit(ini);
    unlock(ini);
  }

  static int open(Ini& ini, const C_WString& name) {
    finish(ini);
    ini.name_ = name;
    ini.file_.Close();
    // Only a regular file: a device would feed a lookup forever, a FIFO block it.
    if (detail::open_guarding_links(ini.file_, name, kOpenFlags, kPermission,
                                    /*regular_only=*/true) == 0) {
      ini.last_error_ = 1;
      return 0;
    }
    // A change a writer could not finish is undone now when nobody holds the
    // lock; a holder is alive, and undoes or finishes it itself.
    if (ini.file_.Lock(0, kWholeFile) == 0) {
      recover(ini);
      ini.file_.Unlock(0, kWholeFile);
    }
    return 1;
  }

  static int close(Ini& ini) {
    finish(ini);
    return ini.file_.Close();
  }

  static C_Time last_modified(Ini& ini) {
    struct stat record;
    if (ini.file_.GetStat(record) != 1) return C_Time(std::int64_t{0});
    return C_Time(static_cast<std::int64_t>(record.st_mtime));
  }

  static void destroy(Ini& ini) {
    commit(ini);
    unlock(ini);
  }
};

}  // namespace detail

using ByteOps = detail::IniFileOps<C_IniFile>;
using WideOps = detail::IniFileOps<C_WIniFile>;

// ---------------------------------------------------------------- C_IniFile

C_IniFile::C_IniFile() = default;
C_IniFile::C_IniFile(const C_WString& name) { Open(name); }
C_IniFile::~C_IniFile() { ByteOps::destroy(*this); }

int C_IniFile::Open(const C_WString& name) { return ByteOps::open(*this, name); }
int C_IniFile::Close() { return ByteOps::close(*this); }
int C_IniFile::IsOpen() const { return file_.IsOpen(); }
C_WString C_IniFile::GetIniName() const { return name_; }
C_Time C_IniFile::GetLastModified() { return ByteOps::last_modified(*this); }

C_String C_IniFile::GetStr(const C_String& key) { return _ReadStr(key); }
C_String C_IniFile::GetStr(int key) { return _ReadStr(detail::decimal<C_String>(key)); }
int C_IniFile::GetInt(const C_String& key) { return _Read(key); }
int C_IniFile::GetInt(int key) { return _Read(detail::decimal<C_String>(key)); }
int C_IniFile::IsExistStr(const C_String& key) { return ByteOps::exists(*this, key); }
int C_IniFile::IsExistStr(int key) {
  return ByteOps::exists(*this, detail::decimal<C_String>(key));
}
void C_IniFile::SetStr(const C_String& key, const C_String& value) { _Write(key, value); }
void C_IniFile::SetStr(const C_String& key, int value) {
  _Write(key, detail::decimal<C_String>(value));
}
void C_IniFile::SetStr(int key, const C_String& value) {
  _Write(detail::decimal<C_String>(key), value);
}
void C_IniFile::SetStr(int key, int value) {
  _Write(detail::decimal<C_String>(key), detail::decimal<C_String>(value));
}
int C_IniFile::DeleteStr(const C_String& key) { return _Delete(key); }
int C_IniFile::DeleteStr(int key) { return _Delete(detail::decimal<C_String>(key)); }
int C_IniFile::DeleteAllStr() { return ByteOps::remove_all(*this); }
int C_IniFile::Commit() { return ByteOps::commit(*this); }
int C_IniFile::RollBack() { return ByteOps::rollback(*this); }
int C_IniFile::IsCommit() const { return pending_; }
void C_IniFile::ClearAll() { ByteOps::clear_all(*this); }

int C_IniFile::Lock(int timeout) { return ByteOps::lock(*this, timeout); }
void C_IniFile::Unlock() { ByteOps::unlock(*this); }
int C_IniFile::IsLocked() const { return locked_length_ != -1 ? 1 : 0; }
int C_IniFile::IsLastError() const { return last_error_; }
void C_IniFile::ClearLastError() { last_error_ = 0; }

C_String C_IniFile::_ReadStr(const C_String& key) { return ByteOps::read_str(*this, key); }
int C_IniFile::_Read(const C_String& key) { return ByteOps::read_int(*this, key); }
void C_IniFile::_Write(const C_String& key, const C_String& value) {
  ByteOps::write(*this, key, value);
}
int C_IniFile::_Delete(const C_String& key) { return ByteOps::remove(*this, key); }
void C_IniFile::_SetLastError() { last_error_ = 1; }

// ---------------------------------------------------------------- C_WIniFile

C_WIniFile::C_WIniFile() = default;
C_WIniFile::C_WIniFile(const C_WString& name) { Open(name); }
C_WIniFile::~C_WIniFile() { WideOps::destroy(*this); }

int C_WIniFile::Open(const C_WString& name) { return WideOps::open(*this, name); }
int C_WIniFile::Close() { return WideOps::close(*this); }
int C_WIniFile::IsOpen() const { return file_.IsOpen(); }
C_WString C_WIniFile::GetIniName() const { return name_; }
C_Time C_WIniFile::GetLastModified() { return WideOps::last_modified(*this); }

C_WString C_WIniFile::GetStr(const C_WString& key) { return _ReadStr(key); }
C_WString C_WIniFile::GetStr(int key) { return _ReadStr(detail::decimal<C_WString>(key)); }
int C_WIniFile::GetInt(const C_WString& key) { return _Read(key); }
int C_WIniFile::GetInt(int key) { return _Read(detail::decimal<C_WString>(key)); }
int C_WIniFile::IsExistStr(const C_WString& key) { return WideOps::exists(*this, key); }
int C_WIniFile::IsExistStr(int key) {
  return WideOps::exists(*this, detail::decimal<C_WString>(key));
}
void C_WIniFile::SetStr(const C_WString& key, const C_WString& value) { _Write(key, value); }
void C_WIniFile::SetStr(const C_WString& key, int value) {
  _Write(key, detail::decimal<C_WString>(value));
}
void C_WIniFile::SetStr(int key, const C_WString& value) {
  _Write(detail::decimal<C_WString>(key), value);
}
void C_WIniFile::SetStr(int key, int value) {
  _Write(detail::decimal<C_WString>(key), detail::decimal<C_WString>(value));
}
int C_WIniFile::DeleteStr(const C_WString& key) { return _Delete(key); }
int C_WIniFile::DeleteStr(int key) { return _Delete(detail::decimal<C_WString>(key)); }
int C_WIniFile::DeleteAllStr() { return WideOps::remove_all(*this); }
int C_WIniFile::Commit() { return WideOps::commit(*this); }
int C_WIniFile::RollBack() { return WideOps::rollback(*this); }
int C_WIniFile::IsCommit() const { return pending_; }
void C_WIniFile::ClearAll() { WideOps::clear_all(*this); }

int C_WIniFile::Lock(int timeout) { return WideOps::lock(*this, timeout); }
void C_WIniFile::Unlock() { WideOps::unlock(*this); }
int C_WIniFile::IsLocked() const { return locked_length_ != -1 ? 1 : 0; }
int C_WIniFile::IsLastError() const { return last_error_; }
void C_WIniFile::ClearLastError() { last_error_ = 0; }

C_WString C_WIniFile::_ReadStr(const C_WString& key) { return WideOps::read_str(*this, key); }
int C_WIniFile::_Read(const C_WString& key) { return WideOps::read_int(*this, key); }
void C_WIniFile::_Write(const C_WString& key, const C_WString& value) {
  WideOps::write(*this, key, value);
}
int C_WIniFile::_Delete(const C_WString& key) { return WideOps::remove(*this, key); }
void C_WIniFile::_SetLastError() { last_error_ = 1; }

}  // namespace nokra
