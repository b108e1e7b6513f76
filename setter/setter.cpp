// The encoding setter: finds the "java.encoding" property of tools/ant/main_rules.xml
// and rewrites its value in place, leaving every other byte as it was.
#include "setter.h"

#include <nokra/encoding/system.h>
#include <nokra/files/c_file_stream.h>

#include <cstring>

namespace nokra::setter {
namespace {

using common::System;
using namespace file_open;

constexpr const char16_t* kDefaultEncoding = u"SJIS";
constexpr const char* kRulesFile = "tools/ant/main_rules.xml";
constexpr const char* kPropertyMarker = "\"java.encoding\"";
constexpr const char* kValueMarker = "value";
constexpr const char* kQuote = "\"";
constexpr const char* kFormatError = "file format error.";
constexpr const char* kUpdateError = "update error.";

// The whole file, or false when it can't be opened or read.
bool read_all(const C_WString& path, C_Memory& buffer, unsigned long& size) {
  C_FileStream in;
  if (!in.Open(path, _O_BINARY)) return false;
  const std::uint64_t length = in.GetSize64();
  if (length == UINT64_MAX || length > 0x7FFFFFFE) return false;
  size = static_cast<unsigned long>(length);
  buffer.CreateBuffer(size + 1);  // zero-filled: the text is terminated
  auto* bytes = static_cast<char*>(buffer.GetMemory());
  unsigned long done = 0;
  while (done < size) {
    const int n = in.Read(bytes + done, static_cast<int>(size - done));
    if (n <= 0) return false;
    done += static_cast<unsigned long>(n);
  }
  return true;
}

// Writes the whole piece; false when any byte was not written.
bool write_piece(C_FileStream& io, const C_String& piece) {
  return piece.Empty() || io.WriteStringA(piece) == piece.Length();
}

}  // namespace

C_WString from_utf8(const char* text) {
  if (text == nullptr) return C_WString();
  return System::_utf8_to_utf16(text, static_cast<int>(std::strlen(text)));
}

int run_setter(const std::vector<C_WString>& args, const C_WString& android_home, std::ostream& out) {
  C_WString directory = args.size() > 2 ? args[2] : android_home;
  const C_WString encoding = args.size() > 1 ? args[1] : C_WString(kDefaultEncoding);

  const int last = directory.CharAt(directory.Length() - 1);
  if (last != '/' && last != '\\') directory += u"/";
  directory = directory.Replace("\\", "/");
  const C_WString path = directory + kRulesFile;

  C_Memory buffer;
  unsigned long size = 0;
  if (!read_all(path, buffer, size)) {
    out << '[' << System::utf16_to_utf8(path).GetString() << "] open error.\n";
    return 1;
  }
  const char* bytes = static_cast<const char*>(buffer.GetMemoryEx());
  // A NUL byte would cut the text short and the rewrite would lose the rest.
  if (size > 0 && std::memchr(bytes, 0, size) != nullptr) {
    out << kFormatError << '\n';
    return 1;
  }
  const C_String content(bytes);
  buffer.DeleteBuffer();

  const int marker = content.IndexOf(kPropertyMarker);
  const int value = marker < 0 ? -1 : content.IndexOf(kValueMarker, marker);
  int end = -1;
  const C_String old_value = value < 0 ? C_String() : content.Enclose(kQuote, kQuote, value, &end, 0);
  // Without a complete pair of quotes the rest of the file would be lost.
  if (value < 0 || end < 0) {
    out << kFormatError << '\n';
    return 1;
  }
  if (C_WString(old_value) == encoding) return 0;

  C_FileStream io;
  if (!io.Open(path, _O_BINARY | _O_CREAT | _O_RDWR)) {
    out << kUpdateError << '\n';
    return 1;
  }
  const C_String replacement = C_String::Stringf("value=\"%s\"", encoding.ToString().GetString());
  const bool written = write_piece(io, content.SubString(0, value - 1)) &&
                       write_piece(io, replacement) && write_piece(io, content.SubString(end)) &&
                       io.SetEndFile() == 1;
  if (!written) {
    out << kUpdateError << '\n';
    return 1;
  }
  return 0;
}

}  // namespace nokra::setter
