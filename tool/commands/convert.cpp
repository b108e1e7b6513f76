// nokra convert: from one encoding to another through the streaming converter.
#include <nokra/encoding/c_encoding_detector.h>
#include <nokra/encoding/c_stream_converter.h>

#include <cerrno>
#include <memory>
#include <string>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

// --from auto decides on this much of each input.
constexpr std::size_t kDetectSize = 1u << 20;

}  // namespace

int run_convert(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra convert --from ENC|auto --to ENC [OPTION]... [FILE]...\n"
      "Converts the text of the FILEs (standard input by default) from one encoding\n"
      "to another in constant memory.\n"
      "\n"
      "Encodings: SJIS (Shift_JIS, CP932), EUC-JP (EUC), ISO-2022-JP (JIS), UTF-8,\n"
      "UTF-16LE, UTF-16BE, UTF-16 (as input: byte order from the byte-order mark;\n"
      "as output: little-endian). A byte-order mark at the start of the input is\n"
      "dropped. Characters without a form in the output encoding become '?'.\n"
      "\n"
      "  --from ENC|auto   input encoding; auto guesses it for each input from its\n"
      "                    first mebibyte\n"
      "  --to ENC          output encoding\n"
      "  --eol lf|crlf|keep  line ends of the output (default keep)\n"
      "  --kana OPTIONS    kana and width conversion letters, e.g. KV: half-width\n"
      "                    katakana to full width with sound marks joined; a to\n"
      "                    ASCII letters, digits and symbols (see docs/nokra-tool.md)\n"
      "  --bom             start UTF-8 or UTF-16 output with a byte-order mark\n"
      "  -o, --output FILE write FILE, replaced only when everything succeeded\n"
      "  --progress        show progress for inputs over 64 MiB on a terminal\n"
      "  --help            show this help\n";
  const int done = ctx.Parse({{"--from", true},
                              {"--to", true},
                              {"--eol", true},
                              {"--kana", true},
                              {"--bom", false},
                              {"--output", true, 'o'},
                              {"--progress", false}},
                             kHelp);
  if (done >= 0) return done;
  if (!ctx.parsed().Has("--from") || !ctx.parsed().Has("--to"))
    return ctx.Usage("--from and --to are needed");
  const std::string from_name = ctx.parsed().Get("--from", "");
  const bool automatic = from_name == "auto";
  const CharCode::CHAR_TYPE from = automatic ? CharCode::UTF8 : encoding_of(from_name);
  const CharCode::CHAR_TYPE to = encoding_of(ctx.parsed().Get("--to", ""));
  if (from == CharCode::UNKNOWN) return ctx.Usage("unknown encoding '" + from_name + "'");
  if (to == CharCode::UNKNOWN)
    return ctx.Usage("unknown encoding '" + ctx.parsed().Get("--to", "") + "'");
  C_StreamConverter::tag_Options options;
  const std::string eol = ctx.parsed().Get("--eol", "keep");
  if (eol == "keep") {
    options.line_end = C_StreamConverter::LINE_END_KEEP;
  } else if (eol == "lf") {
    options.line_end = C_StreamConverter::LINE_END_LF;
  } else if (eol == "crlf") {
    options.line_end = C_StreamConverter::LINE_END_CRLF;
  } else {
    return ctx.Usage("--eol takes lf, crlf or keep");
  }
  options.kana = ctx.parsed().Get("--kana", "");
  if (options.kana.find_first_not_of("rRnNaAsSkhcCKHV") != std::string::npos) {
    return ctx.Usage("--kana takes the letters rRnNaAsSkhcCKHV");
  }
  options.skip_bom = true;
  options.write_bom = ctx.parsed().Has("--bom");

  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  const auto sink = [&out](const char* data, std::size_t size) { return out.Write(data, size); };
  std::unique_ptr<char[]> head;
  if (automatic) head = std::make_unique<char[]>(kDetectSize);
  return ctx.ForEachInput(out, [&](Input& in) {
    CharCode::CHAR_TYPE type = from;
    std::size_t have = 0;
    if (automatic) {
      // Decide on the first part of the input, then convert it and the rest.
      while (have < kDetectSize) {
        const ssize_t n = read_some(in.fd(), head.get() + have, kDetectSize - have);
        if (n < 0) {
          ctx.Fail(in.name(), errno);
          return Outcome::kInputFailed;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
      }
      C_EncodingDetector guess;
      guess.Write(head.get(), have);
      type = guess.GetCharType();
      if (guess.HasBom() != 0 && type != CharCode::UTF8) type = CharCode::UTF16;
    }
    C_StreamConverter conv(type, to, sink, options);
    options.write_bom = false;  // one mark for the whole output
    if (have > 0 && conv.Write(head.get(), have) == 0) return Outcome::kOutputFailed;
    const Outcome outcome = ctx.Pump(in, out, [&conv](const char* data, std::size_t size) {
      return conv.Write(data, size) != 0;
    });
    if (outcome != Outcome::kOk) return outcome;
    if (conv.Finish() == 0) return Outcome::kOutputFailed;
    if (conv.GetSubstitutionCount() > 0) {
      ctx.Say("nokra: " + in.name() + ": " + std::to_string(conv.GetSubstitutionCount()) +
              " character(s) without a form in the output encoding became '?'\n");
    }
    return Outcome::kOk;
  });
}

}  // namespace nokra::tool
