// C_MimeDecoder: a mail message read line by line, its headers decoded, its
// parts taken apart and its text converted to one output encoding.
#include <nokra/encoding/c_mime.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/mime_internal.h"

namespace nokra {
namespace {

using detail::base64_value;
using detail::hex_value;
using detail::MailCharset;

constexpr std::size_t kPiece = 64 * 1024;      // longest line piece worked on at once
constexpr std::size_t kFieldLimit = 1u << 20;  // longer fields are written undecoded
constexpr std::size_t kMaxDepth = 32;          // multipart nesting
constexpr std::size_t kMaxBoundary = 200;      // RFC 2046 allows 70

enum class State { kHeaders, kBody, kPreamble, kEpilogue };
enum class Kind { kText, kOther };
enum class Transfer { kNone, kBase64, kQuotedPrintable };

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string_view text) {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return std::string(text);
}

CharCode::CHAR_TYPE stream_type(MailCharset charset) {
  switch (charset) {
    case MailCharset::kJis:
      return CharCode::ISO2022JP;
    case MailCharset::kSjis:
      return CharCode::SJIS;
    case MailCharset::kEuc:
      return CharCode::EUC;
    default:
      return CharCode::UTF8;  // Latin-1 goes to UTF-8 by hand first
  }
}

// Passes converted output to the caller's sink until it refuses a piece. A
// type of this file rather than a lambda in Impl, whose type information
// would be exported with the class.
struct Forward {
  const C_MimeDecoder::Sink* sink;
  bool* failed;
  bool operator()(const char* data, std::size_t n) const {
    if (*failed) return false;
    if (!(*sink)(data, n)) *failed = true;
    return !*failed;
  }
};

// Takes output and drops it (a sink for the validity probe).
struct Discard {
  bool operator()(const char*, std::size_t) const { return true; }
};

// A quoted string for a rewritten parameter.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

struct C_MimeDecoder::Impl {
  CharCode::CHAR_TYPE to;
  Sink sink;
  bool valid = false;
  bool failed = false;
  bool finished = false;
  std::int64_t substitutions = 0;

  // ---- output: structure and headers as UTF-8, part text in its charset
  std::unique_ptr<C_StreamConverter> text_out;
  std::unique_ptr<C_StreamConverter> part_out;
  char last = '\n';  // the last byte written, in the charset it was written in
  MailCharset part_charset = MailCharset::kUtf8;

  // ---- input lines
  std::string line;
  bool line_start = true;

  // ---- where we are
  struct Level {
    std::string boundary;
    bool digest = false;
  };
  std::vector<Level> levels;
  State state = State::kHeaders;
  bool parent_digest = false;  // the entity is a part of multipart/digest
  std::string eol = "\n";      // the message's line end, for lines of our own

  // ---- the header of the current entity
  std::string field;
  std::string field_eol;
  bool field_raw = false;  // too long: written as it stands
  std::string content_type, transfer_encoding, disposition;

  // ---- the body of the current leaf part
  Kind kind = Kind::kText;
  Transfer transfer = Transfer::kNone;
  std::uint32_t group = 0;
  int group_count = 0;
  std::string qp_carry;
  std::uint64_t size = 0;
  std::string summary;
  std::string pending_eol;

  std::unique_ptr<C_StreamConverter> Make(CharCode::CHAR_TYPE from) {
    C_StreamConverter::tag_Options options;
    options.line_end = C_StreamConverter::LINE_END_KEEP;
    return std::make_unique<C_StreamConverter>(from, to, Forward{&sink, &failed}, options);
  }
  void End(std::unique_ptr<C_StreamConverter>& conv) {
    if (!conv) return;
    if (conv->Finish() == 0) failed = true;
    substitutions += conv->GetSubstitutionCount();
    conv.reset();
  }

  // UTF-8 text of our own or of the headers.
  void Emit(std::string_view utf8) {
    if (utf8.empty() || failed) return;
    last = utf8.back();
    End(part_out);
    if (!text_out) text_out = Make(CharCode::UTF8);
    if (text_out->Write(utf8.data(), utf8.size()) == 0) failed = true;
  }
  // Bytes of a text part, in its charset.
  void EmitPart(std::string_view bytes) {
    if (bytes.empty() || failed) return;
    last = bytes.back();
    End(text_out);
    if (!part_out) part_out = Make(stream_type(part_charset));
    if (part_charset == MailCharset::kLatin1) {
      std::string utf8;
      detail::mail_to_utf8(MailCharset::kLatin1, bytes, &utf8);
      if (part_out->Write(utf8.data(), utf8.size()) == 0) failed = true;
    } else if (part_out->Write(bytes.data(), bytes.size()) == 0) {
      failed = true;
    }
  }

  // ---- lines

  void Write(const char* data, std::size_t n) {
    while (n > 0 && !failed) {
      const void* lf = std::memchr(data, '\n', n);
      const std::size_t take =
          lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : n;
      line.append(data, take);
      if (lf) {
        std::string_view end = "\n";
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
          end = "\r\n";
        }
        Line(line, end, line_start);
        line.clear();
        line_start = true;
        data += take + 1;
        n -= take + 1;
        continue;
      }
      data += take;
      n -= take;
      while (line.size() >= kPiece) {
        // A long line goes on in pieces; a CR at the cut waits, in case a LF follows.
        std::size_t cut = kPiece;
        if (line[cut - 1] == '\r') --cut;
        Line(std::string_view(line).substr(0, cut), "", line_start);
        line.erase(0, cut);
        line_start = false;
      }
    }
  }

  void Finish() {
    if (!line.empty()) Line(line, "", line_start);
    line.clear();
    EndEntity();
    Emit(pending_eol);
    pending_eol.clear();
    End(text_out);
    End(part_out);
  }

  // One line (or piece of one) without its line end.
  void Line(std::string_view content, std::string_view end, bool at_start) {
    if (at_start && !levels.empty() && content.size() >= 2 && content[0] == '-' &&
        content[1] == '-' && Boundary(content, end)) {
      return;
    }
    switch (state) {
      case State::kHeaders:
        HeaderLine(content, end, at_start);
        return;
      case State::kBody:
        BodyLine(content, end);
        return;
      case State::kPreamble:
      case State::kEpilogue:
        Emit(content);
        Emit(end);
        return;
    }
  }

  // A boundary of an open multipart, innermost first; false when it is not one.
  bool Boundary(std::string_view content, std::string_view end) {
    const std::string_view rest = content.substr(2);
    for (std::size_t level = levels.size(); level-- > 0;) {
      const std::string& b = levels[level].boundary;
      if (rest.substr(0, b.size()) != b) continue;
      std::string_view after = rest.substr(b.size());
      const bool closing = after.substr(0, 2) == "--";
      if (closing) after.remove_prefix(2);
      bool blanks = true;
      for (const char c : after) blanks = blanks && is_blank(c);
      if (!blanks) continue;
      EndEntity();
      Emit(pending_eol);
      pending_eol.clear();
      // A part whose text does not end its line (Base64 text often does not)
      // still leaves the boundary a line of its own.
      if (last != '\n') Emit(eol);
      Emit(content);
      Emit(end);
      levels.resize(level + 1);
      if (closing) {
        levels.pop_back();
        state = State::kEpilogue;
      } else {
        state = State::kHeaders;
        parent_digest = levels.back().digest;
      }
      return true;
    }
    return false;
  }

  // ---- headers

  void HeaderLine(std::string_view content, std::string_view end, bool at_start) {
    if (at_start && content.empty()) {
      FlushField();
      if (!end.empty()) eol = std::string(end);
      Emit(end);
      StartBody();
      return;
    }
    const bool continues = !at_start || is_blank(content.front());
    if (!continues) FlushField();
    if (field_raw) {
      Emit(content);
      Emit(end);
      return;
    }
    field += field_eol;
    field += content;
    field_eol = std::string(end);
    if (field.size() > kFieldLimit) {
      field_raw = true;
      Emit(field);
      Emit(field_eol);
      field.clear();
      field_eol.clear();
    }
  }

  void FlushField() {
    if (field_raw) {
      field_raw = false;
      return;
    }
    if (field.empty() && field_eol.empty()) return;
    const std::size_t colon = field.find(':');
    const std::string name = colon == std::string::npos
                                 ? std::string()
                                 : detail::ascii_lower(trim(field.substr(0, colon)));
    const std::string_view value =
        colon == std::string::npos ? std::string_view() : std::string_view(field).substr(colon + 1);
    bool written = false;
    if (name == "content-type" || name == "content-disposition") {
      (name == "content-type" ? content_type : disposition) = std::string(value);
      if (value.find("*=") != std::string_view::npos) {
        // RFC 2231 parameters: written again, decoded.
        const C_MimeHeader::tag_Value parsed = C_MimeHeader::ParseValue(value);
        std::string text = field.substr(0, colon + 1) + " " + parsed.value;
        for (const auto& p : parsed.parameters) text += "; " + p.name + "=" + quoted(p.value);
        Emit(text);
        written = true;
      }
    } else if (name == "content-transfer-encoding") {
      transfer_encoding = detail::ascii_lower(trim(value));
    }
    if (!written) Emit(C_MimeHeader::Decode(field));
    Emit(field_eol);
    field.clear();
    field_eol.clear();
  }

  // The headers have ended: what the body is.
  void StartBody() {
    const C_MimeHeader::tag_Value type = C_MimeHeader::ParseValue(content_type);
    std::string mime_type = type.value;
    if (mime_type.empty()) mime_type = parent_digest ? "message/rfc822" : "text/plain";
    const std::string cte = transfer_encoding;
    const C_MimeHeader::tag_Value disp = C_MimeHeader::ParseValue(disposition);
    content_type.clear();
    transfer_encoding.clear();
    disposition.clear();
    parent_digest = false;
    size = 0;
    group = 0;
    group_count = 0;
    qp_carry.clear();
    pending_eol.clear();

    if (mime_type.rfind("multipart/", 0) == 0) {
      const std::string* boundary = C_MimeHeader::Find(type, "boundary");
      if (boundary != nullptr && !boundary->empty() && boundary->size() <= kMaxBoundary &&
          levels.size() < kMaxDepth) {
        levels.push_back({*boundary, mime_type == "multipart/digest"});
        state = State::kPreamble;
        return;
      }
    }
    const bool encoded = cte == "base64" || cte == "quoted-printable";
    if ((mime_type == "message/rfc822" || mime_type == "message/global") && !encoded) {
      state = State::kHeaders;  // a message inside: its own headers follow
      return;
    }
    state = State::kBody;
    transfer = cte == "base64"             ? Transfer::kBase64
               : cte == "quoted-printable" ? Transfer::kQuotedPrintable
                                           : Transfer::kNone;
    kind = Kind::kOther;
    summary = mime_type;
    if (mime_type.rfind("text/", 0) == 0) {
      const std::string* charset = C_MimeHeader::Find(type, "charset");
      part_charset = charset == nullptr ? MailCharset::kJis : detail::mail_charset(*charset);
      if (part_charset != MailCharset::kUnknown) {
        kind = Kind::kText;
      } else {
        summary += " charset=" + *charset;
      }
    }
    const std::string* name = C_MimeHeader::Find(disp, "filename");
    if (name == nullptr) name = C_MimeHeader::Find(type, "name");
    if (name != nullptr) summary += " " + quoted(*name);
  }

  // ---- bodies

  void Data(std::string_view bytes) {
    size += bytes.size();
    if (kind == Kind::kText) EmitPart(bytes);
  }

  void BodyLine(std::string_view content, std::string_view end) {
    if (!pending_eol.empty()) {
      Data(pending_eol);
      pending_eol.clear();
    }
    switch (transfer) {
      case Transfer::kNone:
        Data(content);
        pending_eol = std::string(end);
        return;
      case Transfer::kBase64: {
        std::string bytes;
        for (const char c : content) {
          const int v = base64_value(c);
          if (v < 0) continue;
          group = (group << 6) | static_cast<std::uint32_t>(v);
          if (++group_count == 4) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8);
            bytes += static_cast<char>(group);
            group = 0;
            group_count = 0;
          }
        }
        Data(bytes);
        return;
      }
      case Transfer::kQuotedPrintable:
        QuotedPrintable(content, end);
        return;
    }
  }

  void QuotedPrintable(std::string_view content, std::string_view end) {
    std::string text = qp_carry + std::string(content);
    qp_carry.clear();
    bool soft = false;
    if (!end.empty()) {
      // Trailing blanks are transport padding; a '=' then ending the line
      // is a soft line break.
      while (!text.empty() && is_blank(text.back())) text.pop_back();
      if (!text.empty() && text.back() == '=') {
        text.pop_back();
        soft = true;
      }
    } else {
      // A piece of a long line: an escape cut at its end waits for the rest.
      const std::size_t eq = text.rfind('=');
      if (eq != std::string::npos && text.size() - eq < 3) {
        qp_carry = text.substr(eq);
        text.resize(eq);
      }
    }
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '=' && i + 2 < text.size()) {
        const int hi = hex_value(text[i + 1]);
        const int lo = hex_value(text[i + 2]);
        if (hi >= 0 && lo >= 0) {
          bytes += static_cast<char>(hi * 16 + lo);
          i += 2;
          continue;
        }
      }
      bytes += text[i];
    }
    Data(bytes);
    if (!soft) pending_eol = std::string(end);
  }

  // The current entity ends (a boundary, or the end of the message).
  void EndEntity() {
    switch (state) {
      case State::kHeaders:
        FlushField();
        return;
      case State::kBody:
        break;
      default:
        return;
    }
    if (transfer == Transfer::kBase64) {
      std::string bytes;
      if (group_count == 2) bytes += static_cast<char>(group >> 4);
      if (group_count == 3) {
        bytes += static_cast<char>(group >> 10);
        bytes += static_cast<char>(group >> 2);
      }
      group = 0;
      group_count = 0;
      Data(bytes);
    } else if (!qp_carry.empty()) {
      const std::string rest = std::move(qp_carry);
      qp_carry.clear();
      Data(rest);
    }
    if (kind == Kind::kText) {
      End(part_out);
    } else {
      // The line end that ends the body belongs to the boundary, not the part.
      pending_eol.clear();
      Emit("[" + summary + ", " + std::to_string(size) + (size == 1 ? " byte]" : " bytes]") + eol);
    }
    state = State::kEpilogue;
  }
};

C_MimeDecoder::C_MimeDecoder(CharCode::CHAR_TYPE to, Sink sink) : impl_(std::make_unique<Impl>()) {
  impl_->to = to;
  impl_->sink = std::move(sink);
  const C_StreamConverter probe(CharCode::UTF8, to, Discard{});
  impl_->valid = probe.IsValid() != 0 && impl_->sink != nullptr;
}

C_MimeDecoder::~C_MimeDecoder() = default;

int C_MimeDecoder::IsValid() const { return impl_->valid ? 1 : 0; }

int C_MimeDecoder::Write(const void* data, std::size_t size) {
  if (!impl_->valid || impl_->finished || impl_->failed) return 0;
  impl_->Write(static_cast<const char*>(data), size);
  return impl_->failed ? 0 : 1;
}

int C_MimeDecoder::Finish() {
  if (!impl_->valid || impl_->finished) return 0;
  impl_->finished = true;
  if (impl_->failed) return 0;
  impl_->Finish();
  return impl_->failed ? 0 : 1;
}

std::int64_t C_MimeDecoder::GetSubstitutionCount() const {
  std::int64_t count = impl_->substitutions;
  if (impl_->text_out) count += impl_->text_out->GetSubstitutionCount();
  if (impl_->part_out) count += impl_->part_out->GetSubstitutionCount();
  return count;
}

}  // namespace nokra
