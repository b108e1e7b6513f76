// nokra_strtotime: dates of mail and web protocol headers in the comma form,
// the hyphenated comma form and the form without a comma, read as UTC.
#include <nokra/system/c_time.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "platform/calendar.h"
#include "strings/parse_int_internal.h"

namespace nokra::common {
namespace {

// clang-format off
constexpr std::string_view kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
// Zone words and the hours that bring their time to UTC, in search order.
struct Zone {
  std::string_view name;  // lower case: the words are compared after lowering
  int hours;
};
constexpr Zone kZones[] = {{"gmt", 0}, {"est", 5}, {"mst", 7}, {"cst", 6}, {"pst", 8}};
// clang-format on
static_assert(std::size(kWeekdays) == 7 && std::size(kMonths) == 12 && std::size(kZones) == 5);

enum class Layout { kOpen, kComma, kCommaPlain, kCommaHyphen, kNoComma };

// The index of the first name, in table order, that occurs anywhere in `text`; -1 when none does.
template <std::size_t N>
int first_name_in(std::string_view text, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text.find(names[i]) != std::string_view::npos) return static_cast<int>(i);
  }
  return -1;
}

// The leading number of a piece of text, -1 for an empty piece.
std::int64_t value_of(std::string_view piece) {
  if (piece.empty()) return -1;
  return detail::parse_leading_int(piece.data(), static_cast<int>(piece.size()));
}

// Characters `start` and `start + 1` of a word, fewer where the word ends first.
std::string_view columns(std::string_view word, std::size_t start) {
  if (start >= word.size()) return {};
  return word.substr(start, 2);
}

struct Fields {
  std::int64_t year = 0;  // years since 1900
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
};

// hh:mm:ss read from fixed columns: "8:49:37" is 8, 9 and 7; a missing column is -1.
void read_time_word(std::string_view word, Fields* fields) {
  fields->hour = value_of(columns(word, 0));
  fields->minute = value_of(columns(word, 3));
  fields->second = value_of(columns(word, 6));
}

// day-month-year of the hyphenated form: exactly three non-empty parts (more are
// ignored); a two-digit year 00-69 is 20xx and 70-99 is 19xx.
bool read_day_month_year(std::string_view word, Fields* fields) {
  std::string_view parts[3];
  std::size_t start = 0;
  for (std::string_view& part : parts) {
    const std::size_t hyphen = word.find('-', start);
    const std::size_t end = hyphen == std::string_view::npos ? word.size() : hyphen;
    part = word.substr(start, end - start);
    start = hyphen == std::string_view::npos ? word.size() : hyphen + 1;
    if (part.empty()) return false;
  }
  const std::int64_t day = value_of(parts[0]);
  if (day == -1) return false;
  const int month = first_name_in(parts[1], kMonths);
  if (month < 0) return false;
  std::int64_t year = value_of(parts[2]);
  if (year < 0) return false;
  if (parts[2].size() == 2) {
    year += year < 70 ? 2000 : 1900;
  } else if (parts[2].size() != 4) {
    return false;
  }
  fields->day = day;
  fields->month = month;
  fields->year = year - 1900;
  return true;
}

// The text up to its first NUL, with tabs as spaces, runs of spaces as one and
// ASCII letters in lower case, into `out` (room for the text's length).
std::size_t normalise(const char* text, std::size_t length, char* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\t') c = ' ';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c == ' ' && n > 0 && out[n - 1] == ' ') continue;
    out[n++] = c;
  }
  return n;
}

// Reads the normalised text into UTC fields; false when it is not understood.
bool parse(std::string_view text, Fields* fields) {
  const bool has_comma = text.find(',') != std::string_view::npos;
  const bool has_hyphen = text.find('-') != std::string_view::npos;
  Layout layout = Layout::kOpen;
  std::string_view zone;
  // Words run to the next space; a leading space makes an empty first word, a
  // trailing one adds none. Words after the sixth are not looked at.
  std::size_t start = 0;
  for (int index = 0; index < 6 && start < text.size(); ++index) {
    const std::size_t space = text.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    const std::string_view word = text.substr(start, end - start);
    start = space == std::string_view::npos ? text.size() : space + 1;

    if (index == 0) layout = has_comma ? Layout::kComma : Layout::kNoComma;
    if (index == 1 && layout == Layout::kComma) {
      layout = has_hyphen ? Layout::kCommaHyphen : Layout::kCommaPlain;
    }
    if (index == 0) {
      // The weekday may stand anywhere and is not checked against the date.
      if (first_name_in(text, kWeekdays) < 0) return false;
      continue;
    }
    switch (layout) {
      case Layout::kCommaPlain:  // sun, 06 nov 1994 08:49:37 gmt
        if (index == 1) fields->day = value_of(word);
        if (index == 2) {
          fields->month = first_name_in(text, kMonths);
          if (fields->month < 0) return false;
        }
        if (index == 3) fields->year = value_of(word) - 1900;
        if (index == 4) read_time_word(word, fields);
        if (index == 5) zone = word;
        break;
      case Layout::kCommaHyphen:  // sunday, 06-nov-94 08:49:37 gmt
        if (index == 1 && !read_day_month_year(word, fields)) return false;
        if (index == 2) read_time_word(word, fields);
        if (index == 3) zone = word;
        break;
      case Layout::kNoComma:  // sun nov  6 08:49:37 1994
        if (index == 1) {
          fields->month = first_name_in(text, kMonths);
          if (fields->month < 0) return false;
        }
        if (index == 2) fields->day = value_of(word);
        if (index == 3) read_time_word(word, fields);
        if (index == 4) fields->year = value_of(word) - 1900;
        break;
      case Layout::kOpen:
      case Layout::kComma:
        break;
    }
  }
  for (const Zone& z : kZones) {
    if (zone == z.name) {
      fields->hour += z.hours;
      break;
    }
  }
  return true;
}

}  // namespace

int nokra_strtotime(const C_String& text, C_Time* result) {
  const char* bytes = text.GetString();
  const std::size_t length = static_cast<std::size_t>(text.Length());
  const void* nul = std::memchr(bytes, '\0', length);
  const std::size_t used =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : length;

  // Header dates are short; longer texts get a buffer of their own.
  char local[128];
  std::unique_ptr<char[]> heap;
  char* buffer = local;
  if (used > sizeof local) {
    heap.reset(new char[used]);
    buffer = heap.get();
  }
  const std::size_t n = normalise(bytes, used, buffer);

  Fields fields;
  if (!parse(std::string_view(buffer, n), &fields)) return 0;
  // The fields are UTC: converted directly, never through the local zone, with
  // out-of-range fields carried as in a calendar.
  const std::int64_t seconds = platform::utc_seconds(fields.year + 1900, fields.month, fields.day,
                                                     fields.hour, fields.minute, fields.second);
  if (!platform::in_time_range(seconds)) return 0;
  if (result != nullptr) result->SetTime(seconds);
  return 1;
}

}  // namespace nokra::common
