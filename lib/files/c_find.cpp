// C_Find: collecting the matching entries of one directory into a list.
#include <nokra/files/c_find.h>

#include <string>
#include <string_view>

#include "platform/dir_search.h"
#include "platform/path.h"
#include "platform/wildcard.h"

namespace nokra {
namespace {

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

// Callers separate directories with "\" as well as "/": "dir\*.txt" means the
// directory "dir" here too, so backslashes become slashes in directory paths.
void use_slashes(std::string& path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
}

// The directory to open and the pattern for names in it, from a search path
// in path bytes (where neither separator byte occurs inside a character).
void split_search_path(const std::string& path, std::string& directory, std::string& pattern) {
  const std::size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) {
    directory.assign(1, '.');
    pattern = path;
    return;
  }
  // Keeping the separator makes "/x" open the root and "a/" open "a".
  directory.assign(path, 0, last + 1);
  use_slashes(directory);
  pattern.assign(path, last + 1);
}

bool is_dot_or_dot_dot(std::string_view name) { return name == "." || name == ".."; }

void release_list(C_Find::tag_FindStr* entry) {
  while (entry != nullptr) {
    C_Find::tag_FindStr* next = entry->next;
    delete entry;
    entry = next;
  }
}

// Entries collected so far; released unless handed over, so a failed read or
// an allocation failure midway leaves nothing behind.
class PendingList {
 public:
  PendingList() = default;
  ~PendingList() { release_list(first_); }
  PendingList(const PendingList&) = delete;
  PendingList& operator=(const PendingList&) = delete;

  void Append(C_Find::tag_FindStr* entry) {
    *tail_ = entry;
    tail_ = &entry->next;
    ++count_;
  }
  int Count() const { return count_; }
  C_Find::tag_FindStr* Release() {
    C_Find::tag_FindStr* first = first_;
    first_ = nullptr;
    return first;
  }

 private:
  C_Find::tag_FindStr* first_ = nullptr;
  C_Find::tag_FindStr** tail_ = &first_;
  int count_ = 0;
};

}  // namespace

C_Find::C_Find() = default;

C_Find::~C_Find() { Cleanup(); }

int C_Find::Start(const C_WString& pattern, int use_vtl_dir) {
  if (anchor_.next != nullptr) return 0;

  C_WString search;
  if (use_vtl_dir != 0 && !vtl_dir_.Empty()) {
    search = vtl_dir_;
    if (!is_separator(vtl_dir_.GetString()[vtl_dir_.Length() - 1])) search += u"/";
  }
  search += pattern;

  std::string path;
  std::string directory;
  std::string name_pattern;
  if (!platform::to_utf8_path(search, path)) return 0;
  split_search_path(path, directory, name_pattern);
  if (name_pattern.empty()) return 0;

  platform::DirectoryReader reader;
  if (!reader.Open(directory.c_str())) return 0;

  PendingList list;
  bool matched = false;
  std::string_view name;
  platform::DirRead read;
  while ((read = reader.Next(name)) == platform::DirRead::kEntry) {
    if (!platform::match_wildcard(name_pattern, name)) continue;
    // "." and ".." count as a match, so "*" in an empty directory gives 1
    // with no entries, but they are never listed.
    matched = true;
    if (is_dot_or_dot_dot(name)) continue;
    platform::EntryStatus status;
    if (reader.Status(status) == platform::EntryLookup::kGone) continue;

    auto* entry = new tag_FindStr;
    list.Append(entry);
    entry->name = platform::from_path_bytes(name);
    entry->attrib = status.attributes;
    entry->size = status.size;
    entry->time_create = status.creation_time;
    entry->time_write = status.last_write_time;
    entry->time_access = status.last_access_time;
  }
  // A listing cut short by a read error would pass for a complete one.
  if (read == platform::DirRead::kFailed || !matched) return 0;
  find_count_ = list.Count();
  anchor_.next = list.Release();
  current_ = nullptr;
  return 1;
}

int C_Find::End() { return Cleanup(); }

int C_Find::Cleanup() {
  if (anchor_.next == nullptr) return 0;
  release_list(anchor_.next);
  anchor_.next = nullptr;
  current_ = nullptr;
  find_count_ = 0;
  return 1;
}

int C_Find::SetVtlDir(const C_WString& directory) {
  std::string path;
  if (!platform::to_utf8_path(directory, path)) return 0;
  use_slashes(path);
  // Checked without changing into it: the current directory belongs to the
  // whole process, and another thread opening a relative path meanwhile would
  // open the wrong file.
  if (!platform::is_enterable_directory(path.c_str())) return 0;
  vtl_dir_ = directory;
  return 1;
}

C_WString C_Find::GetVtlDir() const { return vtl_dir_; }

int C_Find::GetFindCount() const { return find_count_; }

tag_FindInfo* C_Find::GetFindInfoFirst() {
  current_ = anchor_.next;
  return current_;
}

tag_FindInfo* C_Find::GetFindInfoNext() {
  if (current_ != nullptr) current_ = current_->next;
  return current_;
}

C_Find::tag_FindStr* C_Find::_GetFindInfo(int& index) const {
  if (index < 0) return nullptr;
  tag_FindStr* entry = anchor_.next;
  for (int i = 0; i < index && entry != nullptr; ++i) entry = entry->next;
  return entry;
}

C_Find::tag_FindStr* C_Find::_GetFindInfo(const C_WString& name) const {
  if (name.Empty()) return nullptr;
  for (tag_FindStr* entry = anchor_.next; entry != nullptr; entry = entry->next) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

int C_Find::Serch(const C_WString& name) const { return _GetFindInfo(name) != nullptr ? 1 : 0; }

C_WString C_Find::GetName(int index) const {
  const tag_FindStr* entry = _GetFindInfo(index);
  return entry != nullptr ? entry->name : C_WString();
}

int C_Find::GetAttrib(int index) const {
  const tag_FindStr* entry = _GetFindInfo(index);
  return entry != nullptr ? static_cast<int>(entry->attrib) : -1;
}

int C_Find::GetAttrib(const C_WString& name) const {
  const tag_FindStr* entry = _GetFindInfo(name);
  return entry != nullptr ? static_cast<int>(entry->attrib) : -1;
}

std::int64_t C_Find::GetSize(int index) const {
  const tag_FindStr* entry = _GetFindInfo(index);
  return entry != nullptr ? entry->size : -1;
}

std::int64_t C_Find::GetSize(const C_WString& name) const {
  const tag_FindStr* entry = _GetFindInfo(name);
  return entry != nullptr ? entry->size : -1;
}

int C_Find::GetFindInfo(tag_FindInfo* info, int index) const {
  const tag_FindStr* entry = _GetFindInfo(index);
  if (entry == nullptr || info == nullptr) return 0;
  *info = *entry;
  return 1;
}

int C_Find::GetFindInfo(tag_FindInfo* info, const C_WString& name) const {
  const tag_FindStr* entry = _GetFindInfo(name);
  if (entry == nullptr || info == nullptr) return 0;
  *info = *entry;
  return 1;
}

}  // namespace nokra
