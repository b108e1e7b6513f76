// C_Find: the entries of one directory that match a wildcard pattern, kept in
// memory to count, walk, and look up by position or by name.
#pragma once

#include <nokra/export.h>
#include <nokra/strings/c_string.h>

#include <cstdint>

namespace nokra {

// One directory entry. Attribute bits: 0x10 directory, 0x01 read-only (the
// owner may not write), 0 for a plain writable file. Times are seconds since
// 1970-01-01 00:00:00 UTC.
struct NOKRA_EXPORT tag_FindInfo {
  C_WString name;                // the entry's name, without its directory
  std::uint32_t attrib = 0;      // attribute bits
  std::int64_t size = 0;         // length in bytes; 0 for a directory
  std::int64_t time_create = 0;  // birth time where the file system keeps it, else change time
  std::int64_t time_write = 0;   // last modification
  std::int64_t time_access = 0;  // last access
};

// Lists one directory, without descending into subdirectories, and keeps the
// result until End or destruction.
//
// The pattern is a path whose last part may hold `*` (any run of characters,
// none included) and `?` (one character); "*.*" matches every name, also names
// without a dot. Both "/" and "\" separate directories; a pattern without a
// directory part searches the current directory. Letter case counts, as it
// does in file names here. "." and ".." are never listed. Entries keep the
// order the file system reports them in (no sorting). A symbolic link is
// listed with what it points to; a link that points nowhere with what the link
// itself is.
//
// A virtual directory, set once, can be put in front of patterns on request,
// so that searches are relative to it; the process's current directory is
// never changed.
//
// A name that is not valid UTF-8 lists with each stray byte as one unit
// U+DC80 to U+DCFF (the byte plus 0xDC00), so every listed name, given back,
// opens or searches its own file, and no two list alike.
//
// Indexes count from 0 in list order; names are compared exactly, unit by
// unit. Lookups outside the result give null, an empty string, -1 or 0.
//
// One thread uses an object at a time. Not copyable: the entries are owned.
//
// Example:
//   nokra::C_Find find;
//   find.SetVtlDir(u"/var/data");
//   std::int64_t total = 0;
//   if (find.Start(u"*.csv", 1) == 1) {            // searches /var/data/*.csv
//     for (nokra::tag_FindInfo* e = find.GetFindInfoFirst(); e != nullptr;
//          e = find.GetFindInfoNext()) {
//       if ((e->attrib & 0x10) == 0) total += e->size;
//     }
//     std::int64_t size = find.GetSize(u"index.csv");  // -1 when not listed
//     find.End();                                   // before the next Start
//   }
class NOKRA_EXPORT C_Find {
 public:
  // One entry of the result: the entry and the link to the next one (null at
  // the end).
  struct tag_FindStr : tag_FindInfo {
    tag_FindStr* next = nullptr;
  };

  // No result, no virtual directory.
  C_Find();
  // Releases the result.
  virtual ~C_Find();
  C_Find(const C_Find&) = delete;
  C_Find& operator=(const C_Find&) = delete;

  // Searches `pattern`, put after the virtual directory (and a separator,
  // unless it ends with "/" or "\") when `use_vtl_dir` is not 0 and one is set.
  // 1 when anything matched, even when that was only "." or ".." and the result
  // has no entries; 0 without searching while a result is held (End first), and
  // 0 with an empty result when the directory can't be read, nothing matches,
  // the pattern's last part is empty or reading the directory fails midway.
  int Start(const C_WString& pattern, int use_vtl_dir);
  // Releases the result. 1 when a result with entries was held, else 0. The
  // virtual directory stays.
  int End();

  // Stores `directory` as the virtual directory: 1 when it is a directory this
  // process may enter and list; 0 for an empty name or one that isn't, and the
  // old one stays. The current directory is not changed, not even for a moment.
  int SetVtlDir(const C_WString& directory);
  // A copy of the virtual directory; empty when none is set.
  C_WString GetVtlDir() const;

  // The number of entries in the result.
  int GetFindCount() const;

  // The first entry, or null for an empty result; starts a walk.
  tag_FindInfo* GetFindInfoFirst();
  // The entry after the one the walk reached, or null at the end, before a
  // walk was started, and on every call after the end. Entries stay valid
  // until End or destruction.
  tag_FindInfo* GetFindInfoNext();

  // 1 when an entry is named exactly `name`; 0 otherwise and for an empty name.
  int Serch(const C_WString& name) const;
  // The name of entry `index`, or an empty string.
  C_WString GetName(int index) const;
  // The attributes of the entry, or -1 when there is none.
  int GetAttrib(int index) const;
  int GetAttrib(const C_WString& name) const;
  // The size of the entry, or -1 when there is none.
  std::int64_t GetSize(int index) const;
  std::int64_t GetSize(const C_WString& name) const;
  // Copies the entry into *info (not null) and gives 1; 0 when there is no such
  // entry, and *info is left alone.
  int GetFindInfo(tag_FindInfo* info, int index) const;
  int GetFindInfo(tag_FindInfo* info, const C_WString& name) const;

 protected:
  // Entry `index`, or null when the result is empty, the index is negative or
  // beyond the last entry. `index` is not changed.
  tag_FindStr* _GetFindInfo(int& index) const;
  // The first entry named exactly `name`, or null (also for an empty name).
  tag_FindStr* _GetFindInfo(const C_WString& name) const;
  // Releases the result as End does.
  int Cleanup();

 private:
  tag_FindStr anchor_;              // its link is the first entry
  int find_count_ = 0;              // entries in the result
  tag_FindStr* current_ = nullptr;  // where the walk stands
  C_WString vtl_dir_;               // put before patterns on request
};

}  // namespace nokra
