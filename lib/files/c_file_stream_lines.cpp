// C_FileStream line reading: one line of byte or UTF-16 text at a time.
#include <algorithm>
#include <cstdint>

#include <nokra/files/c_file_stream.h>
#include <nokra/strings/c_memory_buffer.h>

namespace nokra {
namespace {

// Lines are read in chunks of 260 units and the position is set back behind
// the terminator, so only a little more than the line is ever read and nothing
// of the file is kept between calls.
constexpr int kChunkUnits = 260;

// Room for `count` more bytes, doubling the storage: the buffer itself grows by
// exactly what is added, which would copy a long line once per chunk.
void reserve(C_BinaryMemory& line, unsigned long count) {
  if (line.Capacity() - line.Length() >= count) return;
  line.ReCreate(std::max(line.Capacity() * 2, line.Length() + count));
}

// Collects one line of Units from the stream's position into `line`. Returns
// the bytes collected, or -1 when nothing could be read.
template <class Unit>
std::int64_t collect_line(C_FileStream& stream, C_BinaryMemory& line) {
  constexpr Unit kLf = 0x0A;
  constexpr Unit kCr = 0x0D;
  constexpr int kUnitBytes = static_cast<int>(sizeof(Unit));
  const std::int64_t start = stream.GetPos64();
  if (start < 0) return -1;
  Unit chunk[kChunkUnits];
  // An odd last byte of a wide file makes no unit and is dropped.
  int units = stream.Read(chunk, static_cast<int>(sizeof chunk)) / kUnitBytes;
  if (units == 0) return -1;
  std::int64_t collected = 0;
  for (;;) {
    const Unit* first = chunk;
    const Unit* end = chunk + units;
    const Unit* found = std::find_if(first, end, [](Unit u) { return u == kLf || u == kCr; });
    const int count = static_cast<int>(found - chunk) * kUnitBytes;
    reserve(line, static_cast<unsigned long>(count));
    line.Add(chunk, count);
    collected += count;
    if (found != end) {
      std::int64_t terminator = kUnitBytes;
      if (*found == kCr) {
        // CR LF is one terminator; a lone CR ends the line by itself, and what
        // follows it begins the next line.
        Unit next = 0;
        if (found + 1 < end) {
          next = found[1];
        } else if (stream.Read(&next, kUnitBytes) != kUnitBytes) {
          next = 0;
        }
        if (next == kLf) terminator += kUnitBytes;
      }
      stream.Seek64(start + collected + terminator, 0);
      return collected;
    }
    units = stream.Read(chunk, static_cast<int>(sizeof chunk)) / kUnitBytes;
    // The end of the file (or an error) ends the line where it is.
    if (units == 0) return collected;
  }
}

}  // namespace

int C_FileStream::ReadLineA(C_String* text) {
  if (text == nullptr) return -1;
  C_BinaryMemory line(512);
  const std::int64_t collected = collect_line<char>(*this, line);
  if (collected < 0) return -1;
  const char* bytes = line.GetStringA();
  *text = bytes != nullptr ? bytes : "";
  return static_cast<int>(collected);
}

int C_FileStream::ReadLineW(C_WString* text) {
  if (text == nullptr) return -1;
  C_BinaryMemory line(1024);
  const std::int64_t collected = collect_line<char16_t>(*this, line);
  if (collected < 0) return -1;
  const char16_t* units = line.GetStringW();
  *text = units != nullptr ? units : u"";
  return static_cast<int>(collected / 2);
}

int C_FileStream::ReadLine(C_WString* text) { return ReadLineW(text); }

}  // namespace nokra
