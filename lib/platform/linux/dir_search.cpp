// Directory reading on opendir/readdir, entry status on statx.
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/posix_internal.h"

namespace nokra::platform {
namespace {

DIR* as_dir(void* dir) { return static_cast<DIR*>(dir); }

constexpr unsigned kStatxWanted = STATX_BASIC_STATS | STATX_BTIME;

int statx_at(int dir_fd, const char* name, int flags, struct statx& record) {
  return detail::retry_on_eintr(
      -1, [&] { return ::statx(dir_fd, name, flags, kStatxWanted, &record); });
}

void fill(const struct statx& record, EntryStatus& status) {
  const bool is_directory = S_ISDIR(record.stx_mode);
  status.attributes = 0;
  if (is_directory) status.attributes |= kAttribDirectory;
  if ((record.stx_mode & S_IWUSR) == 0) status.attributes |= kAttribReadOnly;
  // A directory's own size is file-system bookkeeping, not content: the
  // callers' platform reports 0 for it.
  status.size = is_directory ? 0 : static_cast<std::int64_t>(record.stx_size);
  // Not every file system keeps a birth time; the change time stands in.
  status.creation_time =
      (record.stx_mask & STATX_BTIME) != 0 ? record.stx_btime.tv_sec : record.stx_ctime.tv_sec;
  status.last_write_time = record.stx_mtime.tv_sec;
  status.last_access_time = record.stx_atime.tv_sec;
}

}  // namespace

DirectoryReader::~DirectoryReader() {
  if (dir_ != nullptr) ::closedir(as_dir(dir_));
}

bool DirectoryReader::Open(const char* path) {
  if (dir_ != nullptr) ::closedir(as_dir(dir_));
  entry_ = nullptr;
  // opendir opens with O_CLOEXEC and O_DIRECTORY, so a file is refused.
  dir_ = ::opendir(path);
  return dir_ != nullptr;
}

DirRead DirectoryReader::Next(std::string_view& name) {
  if (dir_ == nullptr) {
    errno = EBADF;
    return DirRead::kFailed;
  }
  // readdir gives null both at the end and on failure; only errno tells them
  // apart, so it must be cleared first.
  errno = 0;
  const dirent* entry = ::readdir(as_dir(dir_));
  entry_ = entry;
  if (entry == nullptr) return errno == 0 ? DirRead::kEnd : DirRead::kFailed;
  name = entry->d_name;
  return DirRead::kEntry;
}

EntryLookup DirectoryReader::Status(EntryStatus& status) const {
  status = EntryStatus{};
  const auto* entry = static_cast<const dirent*>(entry_);
  if (dir_ == nullptr || entry == nullptr) return EntryLookup::kGone;
  // Relative to the open directory: no path to build, and a directory renamed
  // meanwhile still gives its own entries.
  const int dir_fd = ::dirfd(as_dir(dir_));
  struct statx record {};
  if (statx_at(dir_fd, entry->d_name, AT_STATX_SYNC_AS_STAT, record) == 0) {
    fill(record, status);
    return EntryLookup::kFound;
  }
  // A link that points nowhere (or into a loop) is listed as the link itself,
  // what lstat gives. ENOENT here too means the entry was removed since.
  if (statx_at(dir_fd, entry->d_name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, record) == 0) {
    fill(record, status);
    return EntryLookup::kFound;
  }
  if (errno == ENOENT) return EntryLookup::kGone;
  if (entry->d_type == DT_DIR) status.attributes = kAttribDirectory;
  return EntryLookup::kFound;
}

bool is_enterable_directory(const char* path) {
  // Looking up "." inside it needs search permission, as changing into it
  // does, and O_RDONLY needs read permission, as listing it does; the same
  // privileges apply as to those calls. Nothing else is touched.
  std::string inside = path;
  inside += "/.";
  const int fd = detail::retry_on_eintr(
      -1, [&] { return ::open(inside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd == -1) return false;
  ::close(fd);
  return true;
}

}  // namespace nokra::platform
