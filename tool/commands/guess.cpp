// nokra guess: the encoding and line ends of each input.
#include <nokra/encoding/c_encoding_detector.h>

#include <cstdio>
#include <string>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

// A number from 0 to 1 with two decimals.
std::string fraction(double value) {
  // Sixteen bytes hold the rounded text of any value from 0 to 1; for example, 0.456 gives "0.46".
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

int run_guess(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra guess [OPTION]... [FILE]...\n"
      "Prints one line per FILE (standard input by default): its name, the likeliest\n"
      "encoding (ASCII, Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8, UTF-16LE, UTF-16BE),\n"
      "\"with BOM\" when it starts with a byte-order mark, and its line ends in\n"
      "parentheses (LF, CRLF, CR, mixed or none). Data that is no text says\n"
      "\"binary\"; text in no Japanese encoding \"unknown\". The whole of each file\n"
      "is read.\n"
      "\n"
      "  -v, --verbose      add how sure the guess is (0 to 1)\n"
      "  -c, --candidates   list every likely encoding below, likeliest first, with\n"
      "                     how likely it is\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  --progress         show progress for inputs over 64 MiB on a terminal\n"
      "  -h, --help         show this help\n";
  const int done = ctx.Parse({{"--output", true, 'o'},
                              {"--verbose", false, 'v'},
                              {"--candidates", false, 'c'},
                              {"--progress", false}},
                             kHelp);
  if (done >= 0) return done;
  const bool verbose = ctx.parsed().Has("--verbose");
  const bool candidates = ctx.parsed().Has("--candidates");
  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  return ctx.ForEachInput(out, [&](Input& in) {
    // Each input gets a fresh detector, so no reading carries over from an earlier file.
    C_EncodingDetector guess;
    const Outcome outcome = ctx.Pump(in, out, [&guess](const char* data, std::size_t size) {
      // Every byte of the input goes to the detector, and this callback never reports a failure.
      guess.Write(data, size);
      return true;
    });
    if (outcome != Outcome::kOk) return outcome;
    std::string line = in.name() + ": " + guess.GetName();
    if (guess.HasBom() != 0) line += " with BOM";
    // The line end is named in parentheses after the encoding, as in "a.txt: UTF-8 (LF)".
    line += std::string(" (") + C_EncodingDetector::GetLineEndName(guess.GetLineEnd()) + ")";
    if (verbose) line += ", confidence " + fraction(guess.GetConfidence());
    line += "\n";
    if (candidates) {
      C_EncodingDetector::tag_Candidate list[8];
      // At most eight candidates are asked for; n is how many were filled.
      const int n = guess.GetCandidates(list, 8);
      // Readings that round to nothing are left out.
      for (int k = 0; k < n && (k == 0 || list[k].confidence >= 0.005); ++k) {
        line += std::string("  ") + list[k].name + " " + fraction(list[k].confidence) + "\n";
      }
    }
    // The whole report for an input goes out in one write.
    return out.Write(line.data(), line.size()) ? Outcome::kOk : Outcome::kOutputFailed;
  });
}

}  // namespace nokra::tool
