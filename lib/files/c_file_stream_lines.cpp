// C_FileStream line reading: one line of byte or UTF-16 text at a time, served
// from the stream's read-ahead buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <nokra/files/c_file_stream.h>

#include "platform/ascii_scan.h"
#include "platform/file.h"
#include "strings/string_access_internal.h"

namespace nokra {
namespace {

// Big enough that a read serves hundreds of ordinary lines, small enough that
// reading a file line by line keeps well under 64 KiB of memory.
constexpr int kReadAheadBytes = 32 << 10;
// A descriptor the stream does not own is set back after every call, so what
// was read past the line is read again next time: read a little at a time,
// more while a long line goes on.
constexpr int kFirstUnownedRead = 512;

template <class Unit>
Unit unit_at(const char* bytes, int index) {
  Unit u;
  std::memcpy(&u, bytes + index * static_cast<int>(sizeof(Unit)), sizeof u);
  return u;
}

// Index of the first LF or CR among `units` units at `bytes` (any alignment),
// or -1.
template <class Unit>
int find_terminator(const char* bytes, int units) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto n = static_cast<std::size_t>(units);
  const std::size_t i =
      sizeof(Unit) == 1 ? platform::find_line_end(p, n) : platform::find_line_end16(p, n);
  return i < n ? static_cast<int>(i) : -1;
}

// Units before the first NUL among `units` units at `bytes`.
template <class Unit>
int text_units(const char* bytes, int units) {
  if constexpr (sizeof(Unit) == 1) {
    const void* nul = std::memchr(bytes, 0, static_cast<std::size_t>(units));
    return nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - bytes) : units;
  } else {
    for (int i = 0; i < units; ++i) {
      if (unit_at<Unit>(bytes, i) == 0) return i;
    }
    return units;
  }
}

// Builds the caller's string from pieces of a line in place, so a string that
// already has room keeps its storage. The text stops at the line's first NUL;
// nothing is touched until the first piece arrives.
template <class Unit>
class LineText {
 public:
  using Text = typename detail::StringOf<Unit>::type;
  explicit LineText(Text* text) : text_(text) {}

  void Add(const char* bytes, int units) {
    if (cut_) return;
    const int kept = text_units<Unit>(bytes, units);
    cut_ = kept < units;
    // The bytes are only copied (memmove), so their alignment does not matter.
    const Unit* first = reinterpret_cast<const Unit*>(bytes);
    if (started_) {
      detail::append(detail::StringAccess::storage(*text_), first, kept);
    } else {
      detail::assign(detail::StringAccess::storage(*text_), first, kept);
      started_ = true;
    }
  }

  // An empty line empties the text.
  void Finish() {
    if (started_) return;
    const Unit none = 0;
    detail::assign(detail::StringAccess::storage(*text_), &none, 0);
  }

 private:
  Text* text_;
  bool started_ = false;
  bool cut_ = false;
};

}  // namespace

int C_FileStream::FillReadAhead(int limit) {
  if (!ahead_) ahead_.reset(new char[kReadAheadBytes]);
  const int kept = ahead_fill_ - ahead_pos_;
  if (kept > 0 && ahead_pos_ > 0) std::memmove(ahead_.get(), ahead_.get() + ahead_pos_, kept);
  ahead_start_ += ahead_pos_;
  ahead_pos_ = 0;
  ahead_fill_ = kept;
  const int room = std::min(kReadAheadBytes - kept, limit);
  if (room <= 0) return 0;
  const std::int64_t n =
      platform::read_file(descriptor_, ahead_.get() + kept, static_cast<std::size_t>(room));
  if (n <= 0) return 0;
  ahead_fill_ += static_cast<int>(n);
  return static_cast<int>(n);
}

template <class Unit, class Text>
int C_FileStream::ReadLineOf(Text* text) {
  constexpr int kUnit = static_cast<int>(sizeof(Unit));
  if (text == nullptr || descriptor_ == -1) return -1;
  if (ahead_fill_ == 0) {
    // Nothing held: the descriptor's offset is the position.
    const std::int64_t position = platform::seek_file(descriptor_, 0, platform::kSeekCurrent);
    if (position < 0) return -1;
    ahead_start_ = position;
    ahead_pos_ = 0;
  }
  int limit = owns_ != 0 ? kReadAheadBytes : kFirstUnownedRead;
  LineText<Unit> line(text);
  std::int64_t collected = 0;  // units
  bool any = false;            // at least one unit read
  bool after_cr = false;       // a CR ended the buffer; an LF may follow
  for (;;) {
    const char* begin = ahead_.get() + ahead_pos_;
    const int units = (ahead_fill_ - ahead_pos_) / kUnit;
    if (after_cr) {
      // CR LF is one terminator; a lone CR ends the line by itself.
      if (units > 0 && unit_at<Unit>(begin, 0) == 0x0A) ahead_pos_ += kUnit;
      break;
    }
    const int found = units > 0 ? find_terminator<Unit>(begin, units) : -1;
    if (found >= 0) {
      any = true;
      line.Add(begin, found);
      collected += found;
      ahead_pos_ += (found + 1) * kUnit;
      if (unit_at<Unit>(begin, found) != 0x0D) break;
      if (found + 1 < units) {
        if (unit_at<Unit>(begin, found + 1) == 0x0A) ahead_pos_ += kUnit;
        break;
      }
      after_cr = true;
    } else if (units > 0) {
      any = true;
      line.Add(begin, units);
      collected += units;
      ahead_pos_ += units * kUnit;
    }
    if (FillReadAhead(limit) == 0) {
      if (!after_cr) {
        // The end of the file (or an error) ends the line where it is. An odd
        // last byte of a wide file makes no unit and is passed over, as a
        // read of whole chunks would.
        ahead_pos_ = ahead_fill_;
        if (!any) {
          if (owns_ == 0) DropReadAhead();
          return -1;
        }
      }
      break;
    }
    limit = kReadAheadBytes;
  }
  line.Finish();
  // The owner of an adopted descriptor may use it between calls.
  if (owns_ == 0) DropReadAhead();
  return static_cast<int>(collected);
}

int C_FileStream::ReadLineA(C_String* text) { return ReadLineOf<char>(text); }

int C_FileStream::ReadLineW(C_WString* text) { return ReadLineOf<char16_t>(text); }

int C_FileStream::ReadLine(C_WString* text) { return ReadLineOf<char16_t>(text); }

}  // namespace nokra
