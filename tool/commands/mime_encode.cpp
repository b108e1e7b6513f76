// nokra mime-encode: header lines written as encoded words.
#include <nokra/encoding/c_mime.h>
#include <nokra/encoding/c_stream_converter.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

// Encodes the complete lines of `pending` (all of it when `final`, or when a
// line grows past the block limit) into `out`.
bool EncodeLines(std::string& pending, bool final, CharCode::CHAR_TYPE charset, Output& out,
                 std::int64_t* substituted) {
  std::size_t start = 0;
  for (;;) {
    // Each pass takes one line: up to and including its LF, or, with no LF left, the rest of the
    // buffer when this is the final call or the rest has reached the block limit.
    std::size_t lf = pending.find('\n', start);
    std::size_t next;
    if (lf != std::string::npos) {
      next = lf + 1;
    } else if (start < pending.size() && (final || pending.size() - start >= kBlockLimit)) {
      // Here lf marks the buffer end, so this line has no line end and none is written after it.
      lf = next = pending.size();
    } else {
      break;
    }
    std::string_view line = std::string_view(pending).substr(start, lf - start);
    std::string_view eol;
    if (lf < pending.size()) {
      eol = "\n";
      // A CR before the LF belongs to the line end: "Subject: x\r\n" gives the line "Subject: x"
      // and eol "\r\n".
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
        eol = "\r\n";
      }
    }
    // Folds take the line's own line end.
    const std::string encoded =
        C_MimeHeader::Encode(line, charset, eol.empty() ? "\n" : eol, substituted);
    if (!out.Write(encoded.data(), encoded.size()) || !out.Write(eol.data(), eol.size())) {
      return false;
    }
    start = next;
  }
  // Consumed lines are dropped; an incomplete last line stays for the next call.
  pending.erase(0, start);
  return true;
}

}  // namespace

int run_mime_encode(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra mime-encode [OPTION]... [FILE]...\n"
      "Writes header lines (\"Subject: ...\") as mail sends them: in each line, the\n"
      "stretch of words that hold characters outside ASCII becomes Base64 encoded\n"
      "words, folded so that no line exceeds 76 columns. The field name and the ASCII\n"
      "words around the stretch stay as they are, and so do lines that are all ASCII.\n"
      "\n"
      "  -f, --from ENC     encoding of the input (default UTF-8)\n"
      "  -c, --charset ISO-2022-JP|UTF-8  charset of the encoded words (default\n"
      "                     ISO-2022-JP; half-width katakana become full width,\n"
      "                     characters without a form become '?' and are counted)\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  --progress         show progress for inputs over 64 MiB on a terminal\n"
      "  -h, --help         show this help\n";
  const int done = ctx.Parse({{"--from", true, 'f'},
                              {"--charset", true, 'c'},
                              {"--output", true, 'o'},
                              {"--progress", false}},
                             kHelp);
  if (done >= 0) return done;
  const CharCode::CHAR_TYPE from = encoding_of(ctx.parsed().Get("--from", "UTF-8"));
  if (from == CharCode::UNKNOWN) {
    return ctx.Usage("unknown encoding '" + ctx.parsed().Get("--from", "") + "'");
  }
  // Only these three encoding types pass; any other, UNKNOWN included, is a usage error.
  const CharCode::CHAR_TYPE charset = encoding_of(ctx.parsed().Get("--charset", "ISO-2022-JP"));
  if (charset != CharCode::ISO2022JP && charset != CharCode::JIS && charset != CharCode::UTF8) {
    return ctx.Usage("--charset takes ISO-2022-JP or UTF-8");
  }
  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  return ctx.ForEachInput(out, [&](Input& in) {
    std::string pending;
    std::int64_t substituted = 0;
    // EncodeLines runs inside the converter callback, so written keeps its result until the
    // failure can be checked after Finish.
    bool written = true;
    C_StreamConverter::tag_Options options;
    // Input line ends are kept, so EncodeLines sees LF or CRLF and writes the same back.
    options.line_end = C_StreamConverter::LINE_END_KEEP;
    // The input is converted to UTF-8 first, so Encode always receives UTF-8. Each converted chunk
    // lands in pending, and its complete lines are encoded at once.
    C_StreamConverter to_utf8(
        from, CharCode::UTF8,
        [&](const char* data, std::size_t size) {
          pending.append(data, size);
          written = EncodeLines(pending, false, charset, out, &substituted);
          return written;
        },
        options);
    const Outcome outcome = ctx.Pump(in, out, [&to_utf8](const char* data, std::size_t size) {
      return to_utf8.Write(data, size) != 0;
    });
    if (outcome != Outcome::kOk) return outcome;
    // Finish comes first because it can still deliver converted text to pending through the
    // callback; only after that is the remaining tail encoded as the last line.
    if (to_utf8.Finish() == 0 || !written ||
        !EncodeLines(pending, true, charset, out, &substituted)) {
      return Outcome::kOutputFailed;
    }
    // Characters that the input conversion could not map are added to those counted by Encode.
    substituted += to_utf8.GetSubstitutionCount();
    if (substituted > 0) {
      ctx.Say("nokra: " + in.name() + ": " + std::to_string(substituted) +
              " character(s) without a form in " + ctx.parsed().Get("--charset", "ISO-2022-JP") +
              " became '?'\n");
    }
    return Outcome::kOk;
  });
}

}  // namespace nokra::tool
