// Line layouts of the trace log, apart from the file so tests can check them
// for any instant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace nokra::detail {

// Units a stamp or a dump line can take, with room to spare.
inline constexpr std::size_t kTraceStampCapacity = 64;
inline constexpr std::size_t kDumpLineCapacity = 96;

// "[yyyy/mm/dd hh:mm:ss] " of the fields (tm_year + 1900, tm_mon + 1) into
// `out` (kTraceStampCapacity units); returns the units written, no terminator.
std::size_t format_trace_stamp(const std::tm& fields, char16_t* out);

// "nnnnnn\t" and the hex of `count` (at most 16) bytes into `out`
// (kDumpLineCapacity units): a group of 16 separates its bytes with spaces, a
// shorter one ends each byte with a space. Returns the units written.
std::size_t format_dump_line(std::uint64_t number, const unsigned char* bytes, std::size_t count,
                             char16_t* out);

}  // namespace nokra::detail
