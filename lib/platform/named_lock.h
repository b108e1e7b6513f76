// Locks shared by every process of the user that names them: one lock file per
// name in the user's private directory, held with an advisory whole-file lock
// that the system drops when its holder's descriptor closes or its process dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nokra::platform {

// Longest lock name, in UTF-16 units.
inline constexpr std::size_t kMaxLockNameUnits = 260;

// ---- Rules (no system calls)

// What the directory checks look at.
struct DirFacts {
  bool is_directory;
  std::uint32_t owner;
  std::uint32_t mode;  // permission bits
};

// True when a directory may hold `uid`'s lock files: a directory (never a
// link), owned by `uid`, that neither its group nor others may write.
bool is_private_dir(const DirFacts& facts, std::uint32_t uid);

// The private directory: "<runtime_dir>/nokra" when `runtime_dir` (the user's
// runtime directory from the environment, may be null) is an absolute path
// and `runtime_facts` (what its status showed; null when it has none, as when
// it does not exist) pass is_private_dir; else, unset or unusable,
// "/tmp/nokra-<uid>".
std::string private_dir_path(const char* runtime_dir, const DirFacts* runtime_facts,
                             std::uint32_t uid);

// Where the lock file of `name` lives below the private directory, as path
// components: directories first, the file last. The name's units are written
// as UTF-8 (a lone surrogate as its own three bytes, so distinct names stay
// distinct) in lower-case hex and cut into components short enough for any
// file system, so a component is only hex digits and a suffix: it can never
// climb out, and two different names never share a file. Empty for an empty
// name or one longer than kMaxLockNameUnits.
std::vector<std::string> lock_file_components(std::u16string_view name);

// ---- Locks

// Opens the lock file of `name`, creating the private directory (0700), the
// directories on the way and the file (0600) as needed; no link is followed.
// A descriptor, or -1 with errno: EINVAL for an empty or too long name,
// EPERM when a directory on the way is not private (see is_private_dir),
// otherwise the failing call's error.
int open_named_lock(std::u16string_view name);

// Waits without limit until `fd` holds its lock file's lock. Other
// descriptors of the same file exclude each other, in this process too.
// 0, or -1 with errno.
int lock_named(int fd);

// Releases the lock `fd` holds. 0, or -1 with errno.
int unlock_named(int fd);

// Closes a descriptor from open_named_lock, which releases its lock.
void close_named_lock(int fd);

}  // namespace nokra::platform
