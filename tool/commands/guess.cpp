// nokra guess: the encoding and line ends of each input.
#include <nokra/encoding/c_encoding_detector.h>

#include <string>

#include "tool_internal.h"

namespace nokra::tool {

int run_guess(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra guess [FILE]...\n"
      "Prints one line per FILE (standard input by default): its name, the likeliest\n"
      "encoding (ASCII, Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8, UTF-16LE, UTF-16BE),\n"
      "\"with BOM\" when it starts with a byte-order mark, and its line ends in\n"
      "parentheses (LF, CRLF, CR, mixed or none). The whole of each file is read.\n"
      "\n"
      "  --progress        show progress for inputs over 64 MiB on a terminal\n"
      "  --help            show this help\n";
  const int done = ctx.Parse({{"--progress", false}}, kHelp);
  if (done >= 0) return done;
  Output out(ctx.out_fd());
  return ctx.ForEachInput(out, [&](Input& in) {
    C_EncodingDetector guess;
    const Outcome outcome = ctx.Pump(in, out, [&guess](const char* data, std::size_t size) {
      guess.Write(data, size);
      return true;
    });
    if (outcome != Outcome::kOk) return outcome;
    std::string line = in.name() + ": " + guess.GetName();
    if (guess.HasBom() != 0) line += " with BOM";
    line += std::string(" (") + C_EncodingDetector::GetLineEndName(guess.GetLineEnd()) + ")\n";
    return out.Write(line.data(), line.size()) ? Outcome::kOk : Outcome::kOutputFailed;
  });
}

}  // namespace nokra::tool
