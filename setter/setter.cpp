// The encoding setter: finds the "java.encoding" property of tools/ant/main_rules.xml
// and rewrites its value in place, leaving every other byte as it was.
#include "setter.h"

#include <nokra/encoding/system.h>
#include <nokra/files/c_file_stream.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/rollback_journal.h"
#include "platform/file.h"
#include "platform/path.h"

#ifndef NOKRA_VERSION
#error "NOKRA_VERSION must name the project's version"
#endif

namespace nokra::setter {
namespace {

using common::System;
using namespace file_open;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

constexpr const char16_t* kDefaultEncoding = u"SJIS";
constexpr const char* kRulesFile = "tools/ant/main_rules.xml";
constexpr const char* kPropertyMarker = "\"java.encoding\"";
constexpr int kPropertyMarkerLength = 15;
constexpr const char* kValueName = "value";
constexpr const char* kFormatError = "file format error.";
constexpr const char* kUpdateError = "update error.";
// Files this long or longer are not read: the text's length and every position
// in it must fit in an int.
constexpr std::int64_t kMaxFileSize = INT_MAX;

constexpr const char* kUsage =
    "Usage: encoding-setter [ENCODING [SDK_DIRECTORY]]\n"
    "Sets the java.encoding property in SDK_DIRECTORY/tools/ant/main_rules.xml to\n"
    "ENCODING and leaves every other byte of the file as it was.\n"
    "\n"
    "  ENCODING       the new value (default: SJIS)\n"
    "  SDK_DIRECTORY  the SDK's directory (default: $ANDROID_HOME)\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 the value is set (or already was), 1 the file could not be\n"
    "read, understood or updated, 2 bad usage.\n"
    "\n"
    "The manual page: man encoding-setter\n";

// The rules file, open and locked against other runs of the tool, with its bytes.
struct RulesFile {
  C_FileStream stream;
  std::string path;  // UTF-8
  bool writable = false;
  std::unique_ptr<char[]> bytes;
  std::string_view content;  // the file's bytes; empty when they hold a NUL
};

enum class Opened { kOk, kOpenError, kLockError };

// Opens the rules file for reading and writing (only for reading when it may
// not be written), locks it and reads it whole. The lock covers every byte the
// file can have, and is exclusive on a writable descriptor, so two runs never
// work on the file at once; a read-only run still waits for a writing one.
// A rewrite that a run before this one could not finish is undone first.
Opened open_rules(const C_WString& path, RulesFile& rules) {
  if (!platform::to_utf8_path(path, rules.path)) return Opened::kOpenError;
  const char* name = rules.path.c_str();
  int fd = platform::open_regular_file(name, _O_BINARY | _O_RDWR, 0);
  rules.writable = fd != -1;
  if (fd == -1) fd = platform::open_regular_file(name, _O_BINARY | _O_RDONLY, 0);
  if (fd == -1) return Opened::kOpenError;
  rules.stream.SetHandle(fd, 1);

  rules.stream.SetLockWait(true, -1);
  if (rules.stream.Lock(0, INT_MAX) != 0) return Opened::kLockError;
  if (detail::recover_from_journal(rules.stream, rules.path) == detail::JournalRecovery::kFailed)
    return Opened::kLockError;

  const std::uint64_t size = rules.stream.GetSize64();
  if (rules.stream.Seek64(0, 0) != 0) return Opened::kOpenError;
  if (size >= static_cast<std::uint64_t>(kMaxFileSize)) return Opened::kOpenError;
  // The one copy of the file a run makes: everything after works on views of
  // it, since each fresh page costs more than the bytes on it.
  rules.bytes = std::make_unique_for_overwrite<char[]>(size);
  char* bytes = rules.bytes.get();
  int done = 0;
  while (static_cast<std::uint64_t>(done) < size) {
    const int n = rules.stream.Read(bytes + done, static_cast<int>(size) - done);
    if (n <= 0) return Opened::kOpenError;
    done += n;
  }
  // A NUL byte is no part of a rules file: such a file is not understood.
  if (std::memchr(bytes, 0, size) == nullptr) rules.content = std::string_view(bytes, size);
  return Opened::kOk;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the property's value attribute lies in the content.
struct ValueAttribute {
  int start;  // the first byte of the name `value`
  int open;   // its opening double quote
  int close;  // its closing double quote
};

// Walks the attributes that follow the marker in its element, up to the
// element's closing `>`, and finds the one named `value`. It must have the form
// value, optional blanks, `=`, optional blanks and a double-quoted text. False
// when the element has no such attribute or is not well formed up to it.
bool find_value(std::string_view content, ValueAttribute& found) {
  const std::size_t marker = content.find(kPropertyMarker);
  if (marker == std::string_view::npos) return false;
  const char* text = content.data();
  const int length = static_cast<int>(content.size());
  int i = static_cast<int>(marker) + kPropertyMarkerLength;
  for (;;) {
    while (i < length && is_blank(text[i])) ++i;
    if (i >= length || text[i] == '>' || text[i] == '/' || text[i] == '<') return false;
    const int name = i;
    while (i < length && !is_blank(text[i]) && std::strchr("=>/<\"'", text[i]) == nullptr) ++i;
    const int name_end = i;
    if (name_end == name) return false;  // `=` or a quote where a name should be
    while (i < length && is_blank(text[i])) ++i;
    if (i >= length || text[i] != '=') return false;
    ++i;
    while (i < length && is_blank(text[i])) ++i;
    if (i >= length || (text[i] != '"' && text[i] != '\'')) return false;
    const char quote = text[i];
    const int open = i;
    const char* close = static_cast<const char*>(
        std::memchr(text + open + 1, quote, static_cast<size_t>(length - open - 1)));
    if (close == nullptr) return false;
    i = static_cast<int>(close - text) + 1;
    const bool is_value = name_end - name == 5 && std::memcmp(text + name, kValueName, 5) == 0;
    if (is_value) {
      if (quote != '"') return false;
      found = {name, open, i - 1};
      return true;
    }
  }
}

// Writes `value` and then the content from `rest` over the content from
// `offset` and cuts the file after them, through the rollback journal:
// whatever happens, the file holds either the old or the new content. False
// when the change failed.
bool replace_tail(RulesFile& rules, int offset, std::string_view value, int rest) {
  const std::string_view content = rules.content;
  return detail::rewrite_in_place(
      rules.stream, rules.path, offset, content.substr(offset),
      static_cast<std::int64_t>(content.size()), {value, content.substr(rest)},
      static_cast<std::int64_t>(content.size() - rest + offset + value.size()));
}

std::string code_point_name(const C_WString& text, int i) {
  unsigned value = static_cast<unsigned>(text.CharAt(i));
  const int next = text.CharAt(i + 1);
  if (value >= 0xD800 && value < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
    value = 0x10000 + ((value - 0xD800) << 10) + (static_cast<unsigned>(next) - 0xDC00);
  }
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", value);
  return name;
}

// The text in Shift_JIS. ASCII, which encoding names nearly always are, is the
// same in both and is copied as it is: the full conversion first builds a
// 128 KiB table, which would cost a run of the tool more than its rewrite.
C_String shift_jis(const C_WString& text) {
  std::string bytes;
  for (int i = 0; i < text.Length(); ++i) {
    const int c = text.CharAt(i);
    if (c >= 0x80) return text.ToString();
    bytes += static_cast<char>(c);
  }
  return C_String(bytes.c_str());
}

// Why `encoding` can't stand as the attribute's value, or empty when it can.
// Markup characters would end the attribute or start new markup, and the value
// is written in Shift_JIS, so a character without a form there would turn into
// '?' instead.
std::string encoding_problem(const C_WString& encoding) {
  for (int i = 0; i < encoding.Length(); ++i) {
    const int c = encoding.CharAt(i);
    if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '&') {
      return std::string("the encoding may not contain '") + static_cast<char>(c) + "'";
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      return "the encoding may not contain the control character " + code_point_name(encoding, i);
    }
  }
  const C_WString back(shift_jis(encoding));
  for (int i = 0; i < encoding.Length(); ++i) {
    if (i >= back.Length() || back.CharAt(i) != encoding.CharAt(i)) {
      return "the encoding may not contain " + code_point_name(encoding, i) +
             ", which has no Shift_JIS form";
    }
  }
  return std::string();
}

}  // namespace

C_WString from_utf8(const char* text) {
  if (text == nullptr) return C_WString();
  return System::_utf8_to_utf16(text, static_cast<int>(std::strlen(text)));
}

C_WString from_path(const char* bytes) {
  if (bytes == nullptr) return C_WString();
  return platform::from_path_bytes(bytes);
}

int run_setter(const std::vector<C_WString>& args, const C_WString& android_home,
               std::ostream& out) {
  if (args.size() > 1) {
    const C_WString& first = args[1];
    if (first == "-h" || first == "--help") {
      out << kUsage;
      return kDone;
    }
    if (first == "--version") {
      out << "encoding-setter " << NOKRA_VERSION << '\n';
      return kDone;
    }
    // No encoding name starts with a dash: this is an option the tool lacks.
    if (first.CharAt(0) == '-') {
      out << "encoding-setter: unknown option '" << System::utf16_to_utf8(first).GetString()
          << "' (see --help)\n";
      return kBadUsage;
    }
  }
  C_WString directory = args.size() > 2 ? args[2] : android_home;
  const C_WString encoding = args.size() > 1 ? args[1] : C_WString(kDefaultEncoding);
  const std::string problem = encoding_problem(encoding);
  if (!problem.empty()) {
    out << "encoding-setter: " << problem << ".\n";
    return kBadUsage;
  }

  const int last = directory.CharAt(directory.Length() - 1);
  if (last != '/' && last != '\\') directory += u"/";
  directory = directory.Replace("\\", "/");
  const C_WString path = directory + kRulesFile;

  RulesFile rules;
  switch (open_rules(path, rules)) {
    case Opened::kOk:
      break;
    case Opened::kOpenError:
      out << '[' << System::utf16_to_utf8(path).GetString() << "] open error.\n";
      return kFailed;
    case Opened::kLockError:
      out << kUpdateError << '\n';
      return kFailed;
  }

  ValueAttribute value{};
  if (!find_value(rules.content, value)) {
    out << kFormatError << '\n';
    return kFailed;
  }
  const std::string old_value(rules.content.substr(value.open + 1, value.close - value.open - 1));
  if (C_WString(C_String(old_value.c_str())) == encoding) return kDone;

  const C_String new_value = C_String::Stringf("value=\"%s\"", shift_jis(encoding).GetString());
  if (!rules.writable ||
      !replace_tail(
          rules, value.start,
          std::string_view(new_value.GetString(), static_cast<std::size_t>(new_value.Length())),
          value.close + 1)) {
    out << kUpdateError << '\n';
    return kFailed;
  }
  return kDone;
}

}  // namespace nokra::setter
