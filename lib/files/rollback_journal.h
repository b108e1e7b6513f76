// In-place rewrites that neither a crash nor a failed call leaves half done: a
// rollback journal beside the file saves the bytes about to be overwritten.
// Shared by the settings files and the encoding setter.
#pragma once

#include <nokra/files/c_file_stream.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nokra::detail {

// The journal of the file at `path`: `path` + ".nokra-journal", in the same
// directory.
std::string journal_path(const std::string& path);

enum class JournalRecovery {
  kNone,       // no journal
  kRestored,   // a change cut short was undone: the file is as before it
  kDiscarded,  // a torn journal, written before any byte of the file changed
  kFailed,     // the file could not be restored (or the journal read or
               // removed); it may be torn, and the journal stays
};

// Run by whoever takes the file's whole-file lock, before reading the file: a
// journal beside it means a writer died (or failed to undo) in the middle of a
// change. Its bytes go back at their offset, the file gets its old length back
// and is synced, and the journal is removed. A journal owned by a user other
// than this process's, the file's owner or root is never trusted (kFailed).
// `file` is the locked file, open for writing; `path` its UTF-8 name.
JournalRecovery recover_from_journal(C_FileStream& file, const std::string& path);

// Replaces the file's bytes from `offset` with the pieces of `data`, one after
// the other, and sets its length to `new_size` (at least offset plus their
// total). `old_size` is the file's length now and `old_bytes` its bytes from
// `offset` as far as `data` or `new_size` reaches them (never past
// `old_size`). Nothing is copied: a piece may be a view of the old bytes. The
// caller holds the whole-file lock.
//
// In order: the journal (offset, old length, old bytes, checksum) is written
// and synced with its directory; the file is written, cut and synced; removing
// the journal is the commit point. True once all of this succeeded. On any
// failure the file is put back as it was and the result is false; when even
// that fails, the journal stays, so the next lock taker restores the file. A
// power loss right after a commit may undo it whole (the removal is made
// durable by the next journal's directory sync).
bool rewrite_in_place(C_FileStream& file, const std::string& path, std::int64_t offset,
                      std::string_view old_bytes, std::int64_t old_size,
                      std::initializer_list<std::string_view> data, std::int64_t new_size);

}  // namespace nokra::detail
