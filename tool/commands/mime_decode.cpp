// nokra mime-decode: mail messages decoded and converted.
#include <nokra/encoding/c_mime.h>

#include <string>

#include "tool_internal.h"

namespace nokra::tool {

int run_mime_decode(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra mime-decode [OPTION]... [FILE]...\n"
      "Decodes mail messages (headers, an empty line, the body) for reading:\n"
      "  - header fields are unfolded and their encoded words decoded (B and Q, in\n"
      "    UTF-8, ISO-2022-JP, Shift_JIS, EUC-JP, US-ASCII or ISO-8859-1; the blanks\n"
      "    between adjacent words dropped); RFC 2231 parameters (attachment names)\n"
      "    are decoded; words that are malformed or in other charsets stay as written;\n"
      "  - text parts lose their Base64 or quoted-printable encoding and are converted\n"
      "    from their charset (ISO-2022-JP when none is named);\n"
      "  - multipart bodies are taken apart; every other part becomes one line with\n"
      "    its type, name and size: [application/pdf \"a.pdf\", 1200 bytes].\n"
      "Line ends stay as they are.\n"
      "\n"
      "  -t, --to ENC       output encoding (default UTF-8)\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  --progress         show progress for inputs over 64 MiB on a terminal\n"
      "  -h, --help         show this help\n";
  const int done =
      ctx.Parse({{"--to", true, 't'}, {"--output", true, 'o'}, {"--progress", false}}, kHelp);
  if (done >= 0) return done;
  // The output encoding defaults to UTF-8. A name that encoding_of cannot map gives UNKNOWN, and
  // the usage error quotes the name as given.
  const CharCode::CHAR_TYPE to = encoding_of(ctx.parsed().Get("--to", "UTF-8"));
  if (to == CharCode::UNKNOWN) {
    return ctx.Usage("unknown encoding '" + ctx.parsed().Get("--to", "") + "'");
  }
  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  return ctx.ForEachInput(out, [&](Input& in) {
    // Each input gets its own decoder, which writes decoded text straight to out through the
    // callback, so output is produced while the input is still being read.
    C_MimeDecoder mail(
        to, [&out](const char* data, std::size_t size) { return out.Write(data, size); });
    const Outcome outcome = ctx.Pump(in, out, [&mail](const char* data, std::size_t size) {
      // A zero from Write becomes false for Pump.
      return mail.Write(data, size) != 0;
    });
    if (outcome != Outcome::kOk) return outcome;
    // Finish is called only after the whole input was pumped without error; a zero from it is
    // reported as an output failure.
    if (mail.Finish() == 0) return Outcome::kOutputFailed;
    // The substitution count is reported through Say once per input, after its output, and does
    // not change the outcome.
    if (mail.GetSubstitutionCount() > 0) {
      ctx.Say("nokra: " + in.name() + ": " + std::to_string(mail.GetSubstitutionCount()) +
              " character(s) without a form in the output encoding became '?'\n");
    }
    return Outcome::kOk;
  });
}

}  // namespace nokra::tool
