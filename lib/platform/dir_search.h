// Reading the names of one directory and the status of its entries, for the
// directory search. Paths and names are UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace nokra::platform {

// Attribute bits of a directory entry, in the numbers the library's callers use.
inline constexpr std::uint32_t kAttribReadOnly = 0x01;
inline constexpr std::uint32_t kAttribDirectory = 0x10;

// What the search reports of one entry. Times are seconds since 1970-01-01 UTC.
struct EntryStatus {
  std::uint32_t attributes = 0;  // kAttribDirectory, kAttribReadOnly, or 0
  std::int64_t size = 0;         // bytes; 0 for a directory
  std::int64_t creation_time = 0;
  std::int64_t last_write_time = 0;
  std::int64_t last_access_time = 0;
};

enum class DirRead { kEntry, kEnd, kFailed };
enum class EntryLookup { kFound, kGone };

// One open directory, read once from start to end. Not copyable.
class DirectoryReader {
 public:
  DirectoryReader() = default;
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Opens the directory `path`. False (errno set) when it is missing, not a
  // directory or not readable. Closes a directory opened before.
  bool Open(const char* path);

  // The next name, in the order the file system keeps them; "." and ".." come
  // too. kEnd after the last one, kFailed (errno set) when reading fails.
  // `name` stays valid until the next call.
  DirRead Next(std::string_view& name);

  // The status of the entry Next gave last. A symbolic link
  // reports what it points to; a link that points nowhere (or into a loop)
  // reports itself.
  // kGone when the entry was removed since it was read. When the status can't
  // be read otherwise (a directory that can be listed but not searched), the
  // entry is reported with what its name record tells: the directory bit, no
  // size, no times.
  EntryLookup Status(EntryStatus& status) const;

 private:
  void* dir_ = nullptr;          // the DIR stream
  const void* entry_ = nullptr;  // its record of the name Next gave last
};

// True when `path` is a directory this process may enter and list (search and
// read permission). The current directory is not changed.
bool is_enterable_directory(const char* path);

}  // namespace nokra::platform
