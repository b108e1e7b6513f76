// The rollback journal of in-place rewrites: its record, writing it before a
// change, and replaying it after a crash.
#include "files/rollback_journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/durable_file.h"
#include "platform/file.h"

namespace nokra::detail {
namespace {

// Layout, integers in native byte order: the magic, the offset, the file's old
// length, the count of saved bytes, the saved bytes, and an FNV-1a hash of
// everything before it (see fnv1a). A journal of any other length or with another hash is
// torn: its writer died before the file was touched.
constexpr char kMagic[8] = {'N', 'O', 'K', 'R', 'A', 'J', 'N', 'L'};
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kHashBytes = 8;
static_assert(kHeaderBytes % 8 == 0, "the hash runs on from the header to the saved bytes");

// FNV-1a over 8-byte words (then the last bytes one at a time): torn journals
// are what it must catch, and a megabyte tail is hashed in well under a
// millisecond. `hash` carries on from an earlier part whose length is a
// multiple of 8, so the record hashes the same whole or in parts.
constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325u;

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = kFnvBasis) {
  constexpr std::uint64_t kPrime = 0x100000001b3u;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    hash = (hash ^ word) * kPrime;
  }
  for (; i < bytes.size(); ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * kPrime;
  return hash;
}

void put_u64(std::string& out, std::uint64_t value) {
  char bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  out.append(bytes, sizeof bytes);
}

std::uint64_t get_u64(const std::string& in, std::size_t at) {
  std::uint64_t value;
  std::memcpy(&value, in.data() + at, sizeof value);
  return value;
}

// The record's header; the saved bytes and the hash of both follow it. Kept
// apart from the bytes, which are written from where they lie: a copy of a
// megabyte tail would cost more than the rest of a run.
std::string make_header(std::int64_t offset, std::int64_t old_size, std::size_t count) {
  std::string header;
  header.append(kMagic, sizeof kMagic);
  put_u64(header, static_cast<std::uint64_t>(offset));
  put_u64(header, static_cast<std::uint64_t>(old_size));
  put_u64(header, count);
  return header;
}

struct Saved {
  std::int64_t offset;
  std::int64_t old_size;
  std::string_view bytes;
};

// The journal's contents, when it is whole and consistent.
bool parse_record(const std::string& record, Saved* saved) {
  if (record.size() < kHeaderBytes + kHashBytes ||
      std::memcmp(record.data(), kMagic, sizeof kMagic) != 0)
    return false;
  const std::size_t body = record.size() - kHashBytes;
  if (get_u64(record, body) != fnv1a(std::string_view(record.data(), body))) return false;
  const std::uint64_t offset = get_u64(record, 8);
  const std::uint64_t old_size = get_u64(record, 16);
  const std::uint64_t count = get_u64(record, 24);
  if (count != body - kHeaderBytes || old_size > INT64_MAX || offset > old_size ||
      count > old_size - offset)
    return false;
  *saved = {static_cast<std::int64_t>(offset), static_cast<std::int64_t>(old_size),
            std::string_view(record.data() + kHeaderBytes, count)};
  return true;
}

bool write_all(C_FileStream& file, std::string_view data) {
  while (!data.empty()) {
    const int chunk = data.size() > INT_MAX ? INT_MAX : static_cast<int>(data.size());
    if (file.Write(data.data(), chunk) != chunk) return false;
    data.remove_prefix(static_cast<std::size_t>(chunk));
  }
  return true;
}

bool write_at(C_FileStream& file, std::int64_t offset,
              std::initializer_list<std::string_view> pieces) {
  if (file.Seek64(offset, 0) != offset) return false;
  for (const std::string_view piece : pieces) {
    if (!write_all(file, piece)) return false;
  }
  return true;
}

// Writes the pieces one after the other at the descriptor's position.
bool write_pieces(int fd, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (platform::write_file(fd, piece.data(), piece.size()) !=
        static_cast<std::int64_t>(piece.size()))
      return false;
  }
  return true;
}

// Puts the saved bytes back and the old length, and syncs.
bool restore(C_FileStream& file, const Saved& saved) {
  return write_at(file, saved.offset, {saved.bytes}) && file.SetEndFile(saved.old_size) == 1 &&
         file.Flush() == 1;
}

bool remove_durably(const std::string& journal) {
  return platform::remove_file(journal.c_str()) == 0 &&
         platform::sync_parent_directory(journal.c_str()) == 0;
}

// Reads the whole journal at `fd`; false when a read fails.
bool read_all(int fd, std::string* record) {
  struct stat status;
  if (platform::stat_file(fd, status) != 0) return false;
  record->resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < record->size()) {
    const std::int64_t n = platform::read_file(fd, record->data() + done, record->size() - done);
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  record->resize(done);
  return true;
}

// Only a journal this process, the file's owner or root wrote is replayed: one
// planted by another user who may create files in the directory would write
// their bytes into the file.
bool trusted(int journal_fd, C_FileStream& file) {
  struct stat journal;
  struct stat target;
  if (platform::stat_file(journal_fd, journal) != 0 || file.GetStat(target) != 1) return false;
  return journal.st_uid == 0 || journal.st_uid == platform::effective_user_id() ||
         journal.st_uid == target.st_uid;
}

}  // namespace

std::string journal_path(const std::string& path) { return path + ".nokra-journal"; }

JournalRecovery recover_from_journal(C_FileStream& file, const std::string& path) {
  const std::string journal = journal_path(path);
  const int fd = platform::open_existing_file(journal.c_str());
  if (fd == -1) return errno == ENOENT ? JournalRecovery::kNone : JournalRecovery::kFailed;
  std::string record;
  const bool ok = trusted(fd, file) && read_all(fd, &record);
  platform::close_file(fd);
  if (!ok) return JournalRecovery::kFailed;
  Saved saved{};
  if (!parse_record(record, &saved)) {
    return remove_durably(journal) ? JournalRecovery::kDiscarded : JournalRecovery::kFailed;
  }
  if (!restore(file, saved) || !remove_durably(journal)) return JournalRecovery::kFailed;
  return JournalRecovery::kRestored;
}

bool rewrite_in_place(C_FileStream& file, const std::string& path, std::int64_t offset,
                      std::string_view old_bytes, std::int64_t old_size,
                      std::initializer_list<std::string_view> data, std::int64_t new_size) {
  const std::string journal = journal_path(path);
  const std::string header = make_header(offset, old_size, old_bytes.size());
  std::string hash;
  put_u64(hash, fnv1a(old_bytes, fnv1a(header)));
  // A journal that is still there (one recovery could not remove) fails this.
  const int fd = platform::create_private_file(journal.c_str());
  if (fd == -1) return false;
  bool saved = write_pieces(fd, {header, old_bytes, hash}) && platform::sync_file(fd) == 0;
  if (platform::close_file(fd) != 0) saved = false;
  if (!saved || platform::sync_parent_directory(journal.c_str()) != 0) {
    // The file is untouched. A journal left behind is torn or restores the
    // very bytes that are there.
    platform::remove_file(journal.c_str());
    return false;
  }

  // The directory is not synced after the removal: a power loss right after it
  // may bring the journal back, and the change is then undone whole. The next
  // journal's directory sync makes the removal durable.
  if (write_at(file, offset, data) && (new_size == old_size || file.SetEndFile(new_size) == 1) &&
      file.Flush() == 1 && platform::remove_file(journal.c_str()) == 0) {
    return true;
  }
  // Undone at once from memory; when that fails too, the journal stays for the
  // next lock taker.
  if (restore(file, Saved{offset, old_size, old_bytes})) remove_durably(journal);
  return false;
}

}  // namespace nokra::detail
