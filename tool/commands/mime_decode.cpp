// nokra mime-decode: mail messages decoded and converted.
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

using common::System;

// Splits a message into lines, decodes them and converts them to the output
// encoding: header lines from ISO-2022-JP, the body from its charset.
class MailDecoder {
 public:
  MailDecoder(CharCode::CHAR_TYPE to, C_StreamConverter::Sink sink)
      : to_(to), sink_(std::move(sink)) {
    conv_ = Make(CharCode::ISO2022JP);
  }
  bool Write(const char* data, std::size_t size) {
    pending_.append(data, size);
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
      if (!Line(std::string_view(pending_).substr(start, lf + 1 - start))) return false;
    }
    pending_.erase(0, start);
    // A line without an end this long is taken as it stands.
    if (pending_.size() >= kBlockLimit) {
      if (!Line(pending_)) return false;
      pending_.clear();
    }
    return true;
  }
  bool Finish() {
    if (!pending_.empty() && !Line(pending_)) return false;
    pending_.clear();
    if (base64_ && !Body(Base64(true))) return false;
    return conv_->Finish() != 0;
  }

 private:
  std::unique_ptr<C_StreamConverter> Make(CharCode::CHAR_TYPE from) {
    C_StreamConverter::tag_Options options;
    options.line_end = C_StreamConverter::LINE_END_KEEP;
    return std::make_unique<C_StreamConverter>(from, to_, sink_, options);
  }
  static C_String Text(std::string_view bytes) {
    C_String text;
    text.SetBytes(bytes.data(), 0, static_cast<int>(bytes.size()), static_cast<int>(bytes.size()));
    return text;
  }
  bool Body(const C_String& bytes) {
    return conv_->Write(bytes.GetString(), static_cast<std::size_t>(bytes.Length())) != 0;
  }
  // Header values of interest, unfolded, names in lower case.
  void Remember(std::string_view line) {
    std::string_view body = line;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    if (!body.empty() && (body[0] == ' ' || body[0] == '\t')) {
      if (!header_.empty()) headers_[header_] += std::string(body);
      return;
    }
    const std::size_t colon = body.find(':');
    header_.clear();
    if (colon == std::string_view::npos) return;
    for (char c : body.substr(0, colon)) {
      header_ += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    headers_[header_] = std::string(body.substr(colon + 1));
  }
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  // The end of the headers: the body's transfer encoding and charset.
  void StartBody() {
    const std::string transfer = Lower(headers_["content-transfer-encoding"]);
    quoted_printable_ = transfer.find("quoted-printable") != std::string::npos;
    base64_ = transfer.find("base64") != std::string::npos;
    const std::string type = headers_["content-type"];
    CharCode::CHAR_TYPE from = CharCode::ISO2022JP;
    const std::size_t at = Lower(type).find("charset=");
    if (at != std::string::npos) {
      std::string name = type.substr(at + 8);
      if (!name.empty() && name[0] == '"') name = name.substr(1);
      name = name.substr(0, name.find_first_of("\"; \t"));
      const CharCode::CHAR_TYPE named = encoding_of(name);
      if (named != CharCode::UNKNOWN && named != CharCode::UTF16) from = named;
    }
    conv_ = Make(from);
  }
  // Decodes the whole groups of collected Base64 characters (all when final).
  C_String Base64(bool final) {
    const std::size_t take = final ? base64_text_.size() : base64_text_.size() / 4 * 4;
    if (take == 0) return C_String();
    // The library's decoder takes Base64 inside an ISO-2022-JP encoded word.
    const std::string word = "=?ISO-2022-JP?B?" + base64_text_.substr(0, take) + "?=";
    base64_text_.erase(0, take);
    return System::base64_decode(C_String(word.c_str()));
  }
  bool Line(std::string_view line) {
    if (in_headers_) {
      const bool blank = line == "\n" || line == "\r\n";
      if (!blank) Remember(line);
      const C_String decoded = System::base64_decode(Text(line));
      if (!Body(decoded)) return false;
      if (blank) {
        in_headers_ = false;
        if (conv_->Finish() == 0) return false;
        StartBody();
      }
      return true;
    }
    if (quoted_printable_) return Body(System::quoted_printable_decode(Text(line)));
    if (base64_) {
      for (char c : line) {
        if (System::base64_basetoconv(c) >= 0) base64_text_ += c;
      }
      return Body(Base64(false));
    }
    return Body(Text(line));
  }

  const CharCode::CHAR_TYPE to_;
  const C_StreamConverter::Sink sink_;
  std::unique_ptr<C_StreamConverter> conv_;
  std::string pending_;
  bool in_headers_ = true;
  bool quoted_printable_ = false;
  bool base64_ = false;
  std::string base64_text_;
  std::string header_;
  std::map<std::string, std::string> headers_;
};

}  // namespace

int run_mime_decode(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra mime-decode [OPTION]... [FILE]...\n"
      "Decodes mail messages (headers, an empty line, the body): ISO-2022-JP B\n"
      "encoded words in the header lines, and a quoted-printable or Base64 body, which\n"
      "is then converted from the charset of its Content-Type (ISO-2022-JP when none\n"
      "is named). Multipart bodies are not taken apart.\n"
      "\n"
      "  --to ENC           output encoding (default UTF-8)\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  --progress         show progress for inputs over 64 MiB on a terminal\n"
      "  --help             show this help\n";
  const int done =
      ctx.Parse({{"--to", true}, {"--output", true, 'o'}, {"--progress", false}}, kHelp);
  if (done >= 0) return done;
  const CharCode::CHAR_TYPE to = encoding_of(ctx.parsed().Get("--to", "UTF-8"));
  if (to == CharCode::UNKNOWN)
    return ctx.Usage("unknown encoding '" + ctx.parsed().Get("--to", "") + "'");
  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  return ctx.ForEachInput(out, [&](Input& in) {
    MailDecoder mail(to,
                     [&out](const char* data, std::size_t size) { return out.Write(data, size); });
    const Outcome outcome = ctx.Pump(
        in, out, [&mail](const char* data, std::size_t size) { return mail.Write(data, size); });
    if (outcome != Outcome::kOk) return outcome;
    return mail.Finish() ? Outcome::kOk : Outcome::kOutputFailed;
  });
}

}  // namespace nokra::tool
