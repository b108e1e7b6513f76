// Scanning and editing shared by C_String (bytes) and C_WString (UTF-16 units):
// each routine is written once over the unit type. Editing results are copied
// once from the source or built in a ResultBuilder, whose heap buffer the result
// string adopts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include <nokra/strings/c_string.h>

#include "strings/string_access_internal.h"

namespace nokra::detail {

// The string class of a unit type: C_String for char, C_WString for char16_t.
template <class Unit>
using StringFor = typename StringOf<Unit>::type;

// A text as the string classes hold it: `length` units at `units`, NULs allowed.
template <class Unit>
struct TextRef {
  const Unit* units;
  int length;
};

inline TextRef<char> text_of(const C_String& text) { return {text.GetString(), text.Length()}; }
inline TextRef<char16_t> text_of(const C_WString& text) {
  return {text.GetString(), text.Length()};
}

// Measures a NUL-terminated list; null is the empty list.
template <class Unit>
TextRef<Unit> list_of(const Unit* list) {
  return {list, list != nullptr ? measure(list) : 0};
}

// The unit's value without sign: bytes 0 to 0xFF, units 0 to 0xFFFF.
template <class Unit>
unsigned unit_code(Unit unit) {
  return static_cast<std::make_unsigned_t<Unit>>(unit);
}

// ---------------------------------------------------------------- character groups

// True when the `width` units of the text at `position` equal `group`; false
// when they would run past the text's end.
template <class Unit>
bool group_at(TextRef<Unit> text, int position, const Unit* group, int width) {
  if (position < 0 || width > text.length - position) return false;
  return std::equal(group, group + width, text.units + position);
}

// True when one of the set's complete groups of `width` units stands at
// `position`. A last group cut short by the set's end does not count. width > 0.
template <class Unit>
bool any_group_at(TextRef<Unit> text, int position, TextRef<Unit> set, int width) {
  const int groups = set.length / width;
  for (int g = 0; g < groups; ++g) {
    if (group_at(text, position, set.units + g * width, width)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- scanning

template <class Unit>
int index_of_which(TextRef<Unit> text, TextRef<Unit> set, int start, int width) {
  if (width <= 0 || start < 0) return -1;
  for (int p = start; p < text.length; ++p) {
    if (any_group_at(text, p, set, width)) return p;
  }
  return -1;
}

template <class Unit>
int index_of_skip(TextRef<Unit> text, TextRef<Unit> set, int start, int width) {
  if (width <= 0 || start < 0) return -1;
  int p = start;
  // A match means p + width <= length, so p never overflows.
  while (p < text.length) {
    if (!any_group_at(text, p, set, width)) return p;
    p += width;
  }
  return -1;
}

// The index of `quote` at or after `from`, or -1.
template <class Unit>
int find_unit(TextRef<Unit> text, int from, Unit quote) {
  for (int p = from; p < text.length; ++p) {
    if (text.units[p] == quote) return p;
  }
  return -1;
}

template <class Unit>
int index_of_skip_quote(TextRef<Unit> text, TextRef<Unit> needle, int start) {
  if (start < 0) return -1;
  int p = start;
  while (p < text.length) {
    const Unit unit = text.units[p];
    if (unit == Unit{'"'} || unit == Unit{'\''}) {
      // Quoted sections have no escape character; one that never closes hides
      // everything after it.
      const int close = find_unit(text, p + 1, unit);
      if (close < 0) return -1;
      p = close + 1;
      continue;
    }
    if (group_at(text, p, needle.units, needle.length)) return p;
    ++p;
  }
  return -1;
}

// Flag bits of enclose_int64.
inline constexpr int kSkipApostrophes = 1;
inline constexpr int kSkipDoubleQuotes = 2;
inline constexpr int kSkipTags = 4;

// From the opening quote at `open`, the index of the closing quote, where a
// backslash makes the unit after it ordinary; text.length when none closes.
template <class Unit>
int skip_quoted(TextRef<Unit> text, int open) {
  const Unit quote = text.units[open];
  int p = open + 1;
  while (p < text.length && text.units[p] != quote) {
    p += text.units[p] == Unit{'\\'} ? 2 : 1;
  }
  return std::min(p, text.length);
}

// From the `<` at `open`, the index of the `>` that ends the tag, a `>` inside
// a quoted attribute value not counting; text.length when none ends it.
template <class Unit>
int skip_tag(TextRef<Unit> text, int open) {
  int p = open + 1;
  while (p < text.length && text.units[p] != Unit{'>'}) {
    if (text.units[p] == Unit{'"'} || text.units[p] == Unit{'\''}) p = skip_quoted(text, p);
    ++p;
  }
  return std::min(p, text.length);
}

template <class Unit>
std::int64_t enclose_int64(TextRef<Unit> text, int start, int* end, int flags, int* digits) {
  std::uint64_t value = 0;  // unsigned, so that overflow wraps as defined
  int count = 0;
  bool negative = false;
  int p = start < 0 ? text.length : start;
  for (; p < text.length; ++p) {
    const unsigned c = unit_code(text.units[p]);
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      ++count;
      continue;
    }
    if (count > 0) break;
    if (c == '-') {
      negative = !negative;
      continue;
    }
    if (c == '+') continue;
    if (c == '<' && (flags & kSkipTags) != 0) {
      p = skip_tag(text, p);
    } else if ((c == '\'' && (flags & kSkipApostrophes) != 0) ||
               (c == '"' && (flags & kSkipDoubleQuotes) != 0)) {
      p = skip_quoted(text, p);
    }
    // Anything between a minus sign and the digits, a skipped section
    // included, cancels the sign.
    negative = false;
  }
  if (digits != nullptr) *digits = count;
  if (count == 0) {
    if (end != nullptr) *end = -1;
    return -1;
  }
  if (end != nullptr) *end = p;
  return static_cast<std::int64_t>(negative ? 0 - value : value);
}

// ---------------------------------------------------------------- editing

template <class Unit>
StringFor<Unit> copy_of(TextRef<Unit> text, int from, int count) {
  return StringAccess::make(text.units + from, count);
}

template <class Unit>
StringFor<Unit> trim(TextRef<Unit> text) {
  int last = text.length;
  while (last > 0 && unit_code(text.units[last - 1]) <= 0x20) --last;
  int first = 0;
  if (last > 0) {
    while (text.units[first] != Unit{} && unit_code(text.units[first]) <= 0x20) ++first;
    // Leading blanks count only when a unit above 0x20 follows before a NUL.
    if (text.units[first] == Unit{}) first = 0;
  }
  return copy_of(text, first, last - first);
}

// The index after the groups that open the text, stopping at a NUL.
template <class Unit>
int skip_first_groups(TextRef<Unit> text, TextRef<Unit> list, int width) {
  int p = 0;
  while (p < text.length && text.units[p] != Unit{} && any_group_at(text, p, list, width)) {
    p += width;
  }
  return p;
}

// The start of the last group-sized piece that is not in the list, stepping
// back by whole widths from the end and never below `floor`: the piece at
// `floor` itself is never examined.
template <class Unit>
int skip_last_groups(TextRef<Unit> text, TextRef<Unit> list, int width, int floor) {
  int q = text.length - width;
  while (q > floor && any_group_at(text, q, list, width)) q -= width;
  return q;
}

// Which ends trim_chars works on.
enum class TrimEnds { kBoth, kFirst, kLast };

template <class Unit>
StringFor<Unit> trim_chars(TextRef<Unit> text, TextRef<Unit> list, int width, TrimEnds ends) {
  if (width <= 0 || text.length == 0 || list.length == 0) return copy_of(text, 0, text.length);
  if (ends == TrimEnds::kFirst) {
    const int p = skip_first_groups(text, list, width);
    return copy_of(text, p, text_end(text.units + p, text.length - p));
  }
  const int p = ends == TrimEnds::kBoth ? skip_first_groups(text, list, width) : 0;
  // q + width never exceeds the length: q starts at length - width and only falls.
  const int q = skip_last_groups(text, list, width, p);
  return copy_of(text, p, q + width - p);
}

// True when `unit` is one of the list's units.
template <class Unit>
bool in_list(TextRef<Unit> list, Unit unit) {
  return std::find(list.units, list.units + list.length, unit) != list.units + list.length;
}

// Whether the unit at p (p > 0) is dropped from a run of equal units.
template <class Unit>
bool squeezed_out(TextRef<Unit> text, TextRef<Unit> list, int p) {
  return text.units[p] == text.units[p - 1] && (list.length == 0 || in_list(list, text.units[p]));
}

template <class Unit>
StringFor<Unit> squeeze(TextRef<Unit> text, TextRef<Unit> list) {
  if (text.length == 0) return StringFor<Unit>();
  // The first unit has no predecessor, so it is always kept (a leading NUL too).
  int kept = 1;
  for (int p = 1; p < text.length; ++p) kept += squeezed_out(text, list, p) ? 0 : 1;
  ResultBuilder<Unit> out(kept);
  out.push(text.units[0]);
  for (int p = 1; p < text.length; ++p) {
    if (!squeezed_out(text, list, p)) out.push(text.units[p]);
  }
  return out.take();
}

// The text up to its first NUL with every unit passed through `map`.
template <class Unit, class Map>
StringFor<Unit> map_units(TextRef<Unit> text, Map map) {
  const int count = text_end(text.units, text.length);
  ResultBuilder<Unit> out(count);
  for (int p = 0; p < count; ++p) out.push(map(text.units[p]));
  return out.take();
}

template <class Unit>
StringFor<Unit> replace_unit(TextRef<Unit> text, Unit from, Unit to) {
  return map_units(text, [from, to](Unit unit) { return unit == from ? to : unit; });
}

// ASCII letters only: no locale is consulted, and bytes 0x80 to 0xFF (Shift_JIS
// lead and trail bytes, half-width katakana) and all other units stay as they are.
template <class Unit>
StringFor<Unit> to_upper(TextRef<Unit> text) {
  return map_units(text, [](Unit unit) {
    const unsigned c = unit_code(unit);
    return c >= 'a' && c <= 'z' ? static_cast<Unit>(c - ('a' - 'A')) : unit;
  });
}

template <class Unit>
StringFor<Unit> to_lower(TextRef<Unit> text) {
  return map_units(text, [](Unit unit) {
    const unsigned c = unit_code(unit);
    return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c + ('a' - 'A')) : unit;
  });
}

// The text (NULs included) followed by `unit`; a copy when `unit` is NUL.
template <class Unit>
StringFor<Unit> concat_unit(TextRef<Unit> text, Unit unit) {
  if (unit == Unit{}) return copy_of(text, 0, text.length);
  ResultBuilder<Unit> out(text.length + 1);
  out.append(text.units, text.length);
  out.push(unit);
  return out.take();
}

}  // namespace nokra::detail
