// nokra convert: from one encoding to another through the streaming converter.
#include <nokra/encoding/c_encoding_detector.h>
#include <nokra/encoding/c_stream_converter.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

// --from auto decides on this much of each input.
constexpr std::size_t kDetectSize = 1u << 20;

constexpr const char* kHelp =
    "Usage: nokra convert -f ENC|auto -t ENC [OPTION]... [FILE]...\n"
    "       nokra convert -f ENC|auto -t ENC --in-place FILE...\n"
    "Converts the text of the FILEs (standard input by default) from one encoding\n"
    "to another in constant memory.\n"
    "\n"
    "Encodings: Shift_JIS (SJIS, CP932), EUC-JP, ISO-2022-JP (JIS), UTF-8, UTF-16LE,\n"
    "UTF-16BE, UTF-16 (as input: byte order from the byte-order mark; as output:\n"
    "little-endian); -l lists every name. A byte-order mark at the start of the\n"
    "input is dropped. Invalid input is replaced (U+FFFD, or '?' in the legacy\n"
    "encodings) and characters without a form in the output encoding become '?';\n"
    "each kind is counted on standard error with its first place, and the status\n"
    "stays 0 unless --strict.\n"
    "\n"
    "  -f, --from ENC|auto  input encoding; auto guesses it for each input: a file\n"
    "                       from all of it, a stream from its first mebibyte (and\n"
    "                       stops where the rest no longer fits)\n"
    "  -t, --to ENC         output encoding\n"
    "  --eol lf|crlf|keep   line ends of the output (default keep)\n"
    "  --kana OPTIONS       kana and width conversion letters, e.g. KV: half-width\n"
    "                       katakana to full width with sound marks joined; a to\n"
    "                       ASCII letters, digits and symbols\n"
    "  --bom                start UTF-8 or UTF-16 output with a byte-order mark\n"
    "  -o, --output FILE    write FILE, replaced only when everything succeeded\n"
    "  --in-place           replace each FILE by its conversion (each only when its\n"
    "                       own conversion succeeded) and sum up on standard error\n"
    "  --strict             stop at the first invalid input or character without a\n"
    "                       form: message, status 1, -o and --in-place files kept\n"
    "  --jis-roman          end ISO-2022-JP double-byte runs with ESC ( J (JIS\n"
    "                       Roman) rather than ESC ( B (ASCII)\n"
    "  --exact-table        the plain CP932 table: U+301C WAVE DASH, U+2016, U+2212,\n"
    "                       U+00A2, U+00A3, U+00AC, U+2014 become '?' in Shift_JIS,\n"
    "                       EUC-JP and ISO-2022-JP rather than their JIS X 0208 codes\n"
    "  -l, --list           list the encoding names\n"
    "  --progress           show progress for inputs over 64 MiB on a terminal\n"
    "  -h, --help           show this help\n";

// How every input is converted.
struct Settings {
  // Set for --from auto; `from` then holds UTF8 only so that run_convert's UNKNOWN check passes,
  // and Run replaces it with the detected type.
  bool automatic = false;
  CharCode::CHAR_TYPE from = CharCode::UNKNOWN;
  CharCode::CHAR_TYPE to = CharCode::UNKNOWN;
  // This is the Converter's own copy; Run clears write_bom in it after the first input, and that
  // change lasts for the later inputs.
  C_StreamConverter::tag_Options options;
};

// Converts one input into `out`, which gets a byte-order mark only for the
// first input when one is asked for.
class Converter {
 public:
  // The settings are taken by value and moved in, so run_convert's Settings is empty once the
  // Converter is built.
  Converter(Context& ctx, Settings settings) : ctx_(ctx), settings_(std::move(settings)) {}

  Outcome Run(Input& in, Output& out) {
    CharCode::CHAR_TYPE type = settings_.from;
    // With a stream under --from auto, these bytes were read only for detection, so they must
    // reach the converter before Pump reads on.
    std::size_t have = 0;  // bytes read ahead into head_, not converted yet
    // --from auto on a stream: the detector that keeps reading after the decision.
    std::unique_ptr<C_EncodingDetector> watch;
    CharCode::CHAR_TYPE detected = CharCode::UNKNOWN;
    if (settings_.automatic) {
      C_EncodingDetector guess;
      // The current offset lets the file be read twice. A stream, or a regular file whose lseek
      // fails, gives -1 and takes the stream path.
      const off_t start = in.regular() ? ::lseek(in.fd(), 0, SEEK_CUR) : -1;
      if (start >= 0) {
        // A file: decided on the whole of it, then read again.
        const Outcome outcome = ctx_.Pump(in, out, [&guess](const char* data, std::size_t size) {
          guess.Write(data, size);
          return true;
        });
        if (outcome != Outcome::kOk) return outcome;
        // Seeking back to the recorded offset lets the conversion pass read the same bytes that
        // were detected.
        if (::lseek(in.fd(), start, SEEK_SET) < 0) {
          ctx_.Fail(in.name(), errno);
          return Outcome::kInputFailed;
        }
      } else {
        // A stream: decided on its first part, then watched.
        if (head_ == nullptr) head_ = std::make_unique<char[]>(kDetectSize);
        // Short reads are summed until the buffer is full or the input ends, e.g. a 300-byte
        // stream gives one read of 300 and then 0, so have = 300.
        while (have < kDetectSize) {
          const ssize_t n = read_some(in.fd(), head_.get() + have, kDetectSize - have);
          if (n < 0) {
            ctx_.Fail(in.name(), errno);
            return Outcome::kInputFailed;
          }
          if (n == 0) break;
          have += static_cast<std::size_t>(n);
        }
        guess.Write(head_.get(), have);
      }
      // `detected` keeps the detector's own answer for the later check and messages, while `type`
      // may still change to UTF16.
      type = detected = guess.GetCharType();
      if (type == CharCode::UNKNOWN) {
        ctx_.Say(
            "nokra: " + in.name() +
            (guess.IsBinary() != 0 ? ": binary data, not text" : ": no Japanese encoding fits") +
            "; name its encoding with --from to convert it\n");
        return Outcome::kInputFailed;
      }
      // With a byte-order mark and any answer but UTF-8, generic UTF16 is used, so byte order
      // comes from the mark as the help states for UTF-16 input.
      if (guess.HasBom() != 0 && type != CharCode::UTF8) type = CharCode::UTF16;
      // For a stream, a copy of the detector that has already seen the head goes on reading the
      // rest, so a later byte that contradicts the choice can stop the run.
      if (start < 0) watch = std::make_unique<C_EncodingDetector>(guess);
    }
    const auto sink = [&out](const char* data, std::size_t size) { return out.Write(data, size); };
    // A new converter is built for each input. The sink returns Output::Write's result, so a
    // failing output is seen as a refused converter write.
    C_StreamConverter conv(type, settings_.to, sink, settings_.options);
    settings_.options.write_bom = false;  // one mark for the whole output
    // A refused Write is a --strict stop unless the output failed.
    const auto refused = [&]() {
      return out.Failed() || !settings_.options.strict ? Outcome::kOutputFailed
                                                       : Stopped(in, conv, type);
    };
    // The buffered head goes first so the output keeps input order. Pump then continues from where
    // the detection reads stopped.
    if (have > 0 && conv.Write(head_.get(), have) == 0) return refused();
    std::int64_t bad = -1;
    const Outcome outcome = ctx_.Pump(in, out, [&](const char* data, std::size_t size) {
      if (watch != nullptr) {
        watch->Write(data, size);
        // A non-negative offset means the bytes seen so far no longer fit the chosen encoding.
        // Returning false ends Pump before this chunk is converted.
        bad = watch->GetErrorOffset(detected);
        if (bad >= 0) return false;
      }
      return conv.Write(data, size) != 0;
    });
    // The message gives the offset of the bad byte, the number of bytes the choice rested on
    // (`have`), and the watcher's current guess.
    if (bad >= 0) {
      ctx_.Say("nokra: " + in.name() + ": byte " + std::to_string(bad) + " is not " +
               encoding_name(detected) + ", which --from auto chose on the first " +
               std::to_string(have) + " bytes; the input now looks like " + watch->GetName() +
               ". Name its encoding with --from\n");
      return Outcome::kInputFailed;
    }
    // An output failure from Pump goes through `refused` so that a --strict refusal inside the
    // callback ends as kStopped. Other failures pass through unchanged.
    if (outcome == Outcome::kOutputFailed) return refused();
    if (outcome != Outcome::kOk) return outcome;
    // Finish can still refuse or fail on the output, and that is handled the same way as a refused
    // Write.
    if (conv.Finish() == 0) return refused();
    // Replacements and substitutions are only reported; the input still counts as kOk, so the
    // status stays 0 without --strict.
    if (conv.GetInvalidCount() > 0) {
      ctx_.Say("nokra: " + in.name() + ": " + std::to_string(conv.GetInvalidCount()) +
               " invalid sequence(s) in the " + encoding_name(type) +
               " input were replaced, the first " + Where(conv.GetFirstInvalid()) + "\n");
    }
    if (conv.GetSubstitutionCount() > 0) {
      ctx_.Say("nokra: " + in.name() + ": " + std::to_string(conv.GetSubstitutionCount()) +
               " character(s) without a form in " + encoding_name(settings_.to) +
               " became '?', the first " + Where(conv.GetFirstSubstitution()) + "\n");
    }
    return Outcome::kOk;
  }

  // "at byte 120 (line 4)", or "on line 4" where the byte is not known.
  static std::string Where(const C_StreamConverter::tag_Position& at) {
    // A negative offset means the byte position is not known, so only the line is given.
    if (at.offset < 0) return "on line " + std::to_string(at.line);
    return "at byte " + std::to_string(at.offset) + " (line " + std::to_string(at.line) + ")";
  }

  // The message for a --strict stop; the run ends there.
  Outcome Stopped(const Input& in, const C_StreamConverter& conv, CharCode::CHAR_TYPE type) {
    // The invalid-input position is reported when any invalid input was counted; otherwise the
    // stop came from a character without a form.
    const C_StreamConverter::tag_Position invalid = conv.GetFirstInvalid();
    const C_StreamConverter::tag_Position missing = conv.GetFirstSubstitution();
    if (conv.GetInvalidCount() > 0) {
      ctx_.Say("nokra: " + in.name() + ": invalid " + encoding_name(type) + " input " +
               Where(invalid) + "; stopped (--strict)\n");
    } else {
      ctx_.Say("nokra: " + in.name() + ": a character without a form in " +
               encoding_name(settings_.to) + " " + Where(missing) + "; stopped (--strict)\n");
    }
    return Outcome::kStopped;
  }

  // Each operand replaced by its conversion, with a summary.
  int InPlace() {
    int converted = 0;
    int unchanged = 0;
    int failed = 0;
    for (const std::string& operand : ctx_.parsed().operands) {
      Input in;
      Output out(ctx_.out_fd());
      // The input and the output for the same path are both opened first. If either open fails,
      // that operand counts as failed and the loop goes on.
      if (!in.Open(operand, ctx_.env().stdin_fd) || !out.OpenFile(operand)) {
        ctx_.Fail(operand, errno);
        ++failed;
        continue;
      }
      // A non-regular operand is counted as failed without being converted.
      if (!in.regular()) {
        ctx_.Say("nokra: " + operand + ": not a regular file; left as it is\n");
        ++failed;
        continue;
      }
      const Outcome outcome = Run(in, out);
      // If the conversion succeeded and SameAs holds for the input descriptor, the output is
      // abandoned rather than replacing the file.
      if (outcome == Outcome::kOk && !out.Failed() && out.SameAs(in.fd())) {
        out.Abandon();  // the file keeps its time stamps
        ++unchanged;
      } else if (ctx_.Close(out, outcome == Outcome::kOk) == kStatusOk) {
        ++converted;
      } else {
        ++failed;
      }
    }
    ctx_.Say("nokra: " + std::to_string(converted) + " file(s) converted, " +
             std::to_string(unchanged) + " unchanged, " + std::to_string(failed) + " failed\n");
    return failed == 0 ? kStatusOk : kStatusFailed;
  }

 private:
  // The Converter holds a reference, so it must not outlive the Context it was built with.
  Context& ctx_;
  Settings settings_;
  std::unique_ptr<char[]> head_;
};

}  // namespace

// Parse first, then --list, then encoding and option checks; each Usage return stops before any
// input is opened.
int run_convert(Context& ctx) {
  const int done = ctx.Parse({{"--from", true, 'f'},
                              {"--to", true, 't'},
                              {"--eol", true},
                              {"--kana", true},
                              {"--bom", false},
                              {"--output", true, 'o'},
                              {"--in-place", false},
                              {"--strict", false},
                              {"--jis-roman", false},
                              {"--exact-table", false},
                              {"--list", false, 'l'},
                              {"--progress", false}},
                             kHelp);
  // A non-negative result means Parse has already ended the run with that status.
  if (done >= 0) return done;
  const Parsed& parsed = ctx.parsed();
  // --list is handled before the --from/--to check, so it works without either of them.
  if (parsed.Has("--list")) return ctx.Print(encoding_list());
  if (!parsed.Has("--from") || !parsed.Has("--to")) return ctx.Usage("--from and --to are needed");
  Settings settings;
  const std::string from_name = parsed.Get("--from", "");
  settings.automatic = from_name == "auto";
  settings.from = settings.automatic ? CharCode::UTF8 : encoding_of(from_name);
  settings.to = encoding_of(parsed.Get("--to", ""));
  // --from is checked before --to, so a run with two bad names reports only the --from name.
  if (settings.from == CharCode::UNKNOWN) return ctx.Usage(unknown_encoding(from_name));
  if (settings.to == CharCode::UNKNOWN) return ctx.Usage(unknown_encoding(parsed.Get("--to", "")));
  C_StreamConverter::tag_Options& options = settings.options;
  const std::string eol = parsed.Get("--eol", "keep");
  if (eol == "keep") {
    options.line_end = C_StreamConverter::LINE_END_KEEP;
  } else if (eol == "lf") {
    options.line_end = C_StreamConverter::LINE_END_LF;
  } else if (eol == "crlf") {
    options.line_end = C_StreamConverter::LINE_END_CRLF;
  } else {
    return ctx.Usage("--eol takes lf, crlf or keep");
  }
  options.kana = parsed.Get("--kana", "");
  // Each character must be one of the listed letters; an empty or absent --kana passes.
  if (options.kana.find_first_not_of("rRnNaAsSkhcCKHV") != std::string::npos) {
    return ctx.Usage("--kana takes the letters rRnNaAsSkhcCKHV");
  }
  // A byte-order mark at the start of the input is always dropped, whatever the encodings.
  options.skip_bom = true;
  options.write_bom = parsed.Has("--bom");
  options.strict = parsed.Has("--strict");
  options.jis_roman = parsed.Has("--jis-roman");
  // The JIS X 0208 variants are on by default; --exact-table turns them off.
  options.jis_variants = !parsed.Has("--exact-table");

  Converter converter(ctx, std::move(settings));
  if (parsed.Has("--in-place")) {
    // These conflicts are checked only under --in-place, because "-" gives no file to replace.
    if (parsed.Has("--output")) return ctx.Usage("--in-place and --output exclude each other");
    for (const std::string& operand : parsed.operands) {
      if (operand == "-") return ctx.Usage("--in-place needs files, not standard input");
    }
    return converter.InPlace();
  }
  Output out(ctx.out_fd());
  // If the output cannot be opened, the run fails before any input is read.
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  // All inputs share one Output, and the Converter runs once for each input.
  return ctx.ForEachInput(out, [&](Input& in) { return converter.Run(in, out); });
}

}  // namespace nokra::tool
