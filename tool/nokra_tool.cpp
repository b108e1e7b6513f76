// The nokra tool's subcommands: argument parsing, input and output files, and
// the library calls that do the work.
#include "nokra_tool.h"

#include <fcntl.h>
#include <nokra/encoding/c_encoding_detector.h>
#include <nokra/encoding/c_stream_converter.h>
#include <nokra/encoding/system.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef NOKRA_VERSION
#define NOKRA_VERSION "unknown"
#endif

namespace nokra::tool {
namespace {

using common::System;

constexpr std::size_t kReadSize = 256 * 1024;
// Inputs larger than this get a progress line with --progress on a terminal.
constexpr std::uint64_t kProgressMin = 64u << 20;
// --from auto decides on this much of each input.
constexpr std::size_t kDetectSize = 1u << 20;
// Escaping works on blocks cut at a space or control byte; a block without
// one is cut when it grows to this size.
constexpr std::size_t kBlockLimit = 1u << 20;

constexpr const char* kTopHelp =
    "Usage: nokra COMMAND [OPTION]... [FILE]...\n"
    "Converts and inspects Japanese text. Reads the FILEs, or standard input when there\n"
    "is none or for \"-\", and writes standard output unless -o FILE is given.\n"
    "\n"
    "Commands:\n"
    "  convert      convert between Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8 and UTF-16\n"
    "  guess        tell the encoding and line ends of each file\n"
    "  mime-decode  decode ISO-2022-JP encoded words and quoted-printable text\n"
    "  escape       escape HTML or XML markup characters\n"
    "  unescape     decode HTML or XML entities\n"
    "  safe-name    make names safe as file names\n"
    "\n"
    "Run 'nokra COMMAND --help' for a command's options. --version shows the version.\n"
    "Exit status: 0 done, 1 an input could not be read or the output not written,\n"
    "2 bad usage.\n";

// ---------------------------------------------------------------- files

ssize_t read_some(int fd, char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Writes all of it; false with errno set when a write fails.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Standard output, or a temporary file beside the -o file that replaces it only
// when the whole run succeeded.
class Output {
 public:
  explicit Output(int stdout_fd) : fd_(stdout_fd) {}
  ~Output() { Abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Creates the temporary file for -o `path`; false with errno set.
  bool OpenFile(const std::string& path) {
    path_ = path;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    temp_ = dir + "." + base + ".nokra-XXXXXX";
    const int fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd < 0) {
      temp_.clear();
      return false;
    }
    fd_ = fd;
    // The new file gets the mode of the one it replaces, else the usual 0666
    // less the umask (mkostemp makes it 0600).
    struct stat old;
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
      mode = old.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
    return true;
  }

  const std::string& Name() const { return path_.empty() ? kStdout : path_; }

  bool Write(const char* data, std::size_t size) {
    if (failed_) return false;
    if (!write_all(fd_, data, size)) {
      failed_ = true;
      error_ = errno;
    }
    return !failed_;
  }
  bool Failed() const { return failed_; }
  bool BrokenPipe() const { return failed_ && error_ == EPIPE && temp_.empty(); }
  int Error() const { return error_; }

  // -o: puts the file in place. False with Error() set when that fails.
  bool Commit() {
    if (temp_.empty()) return true;
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      error_ = errno;
      fd_ = -1;
      Abandon();
      return false;
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
      error_ = errno;
      Abandon();
      return false;
    }
    temp_.clear();
    return true;
  }

  // -o: drops the temporary file; the target stays as it was.
  void Abandon() {
    if (temp_.empty()) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
  }

 private:
  static inline const std::string kStdout = "standard output";
  int fd_;
  std::string path_;
  std::string temp_;
  bool failed_ = false;
  int error_ = 0;
};

// An input file or standard input.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (owned_) ::close(fd_);
  }
  // False with errno set when the file can't be opened or is a directory.
  bool Open(const std::string& operand, int stdin_fd) {
    if (operand == "-") {
      fd_ = stdin_fd;
      name_ = "standard input";
    } else {
      name_ = operand;
      fd_ = ::open(operand.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) return false;
      owned_ = true;
    }
    struct stat st;
    if (::fstat(fd_, &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
      }
      if (S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    return true;
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }  // 0 when not a regular file

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string name_;
  std::uint64_t size_ = 0;
};

// ---------------------------------------------------------------- arguments

struct OptionSpec {
  const char* name;
  bool takes_value;
};

struct Parsed {
  std::map<std::string, std::string> values;  // options given, "" for flags
  std::vector<std::string> operands;
  std::string error;
  bool Has(const char* name) const { return values.count(name) != 0; }
  std::string Get(const char* name, const char* fallback) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
};

// Options and operands after the command word. "--name=value" and "--name
// value" both work; "-o" is "--output"; "--" ends the options; "-" is an operand.
Parsed parse(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  Parsed p;
  bool options = true;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string arg = args[i];
    if (!options || arg == "-" || arg.empty() || arg[0] != '-') {
      p.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg == "-o") arg = "--output";
    std::string value;
    bool has_value = false;
    const std::size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      has_value = true;
    }
    const auto spec = std::find_if(specs.begin(), specs.end(),
                                   [&arg](const OptionSpec& s) { return arg == s.name; });
    if (spec == specs.end()) {
      p.error = "unknown option '" + arg + "'";
      return p;
    }
    if (spec->takes_value && !has_value) {
      if (i + 1 >= args.size()) {
        p.error = "option '" + arg + "' needs a value";
        return p;
      }
      value = args[++i];
    } else if (!spec->takes_value && has_value) {
      p.error = "option '" + arg + "' takes no value";
      return p;
    }
    p.values[arg] = value;
  }
  return p;
}

// Encoding names: the library's names, and EUC-JP.
CharCode::CHAR_TYPE encoding_of(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "EUC-JP" || upper == "EUCJP" || upper == "EUC_JP") return CharCode::EUC;
  const CharCode::CHAR_TYPE type = CharCode::getCharType(C_String(name.c_str()));
  switch (type) {
    case CharCode::UTF7:
    case CharCode::UTF32:
    case CharCode::UTF32BE:
    case CharCode::UTF32LE:
      return CharCode::UNKNOWN;
    default:
      return type;
  }
}

// The character-set name the escaping and mail routines take, or null.
const char* charset_name(CharCode::CHAR_TYPE type) {
  switch (type) {
    case CharCode::SJIS:
    case CharCode::CP932:
      return "SJIS";
    case CharCode::EUC:
      return "EUC";
    case CharCode::UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------- the run

enum class Outcome { kOk, kInputFailed, kOutputFailed };

class Run {
 public:
  Run(const std::vector<std::string>& args, const ToolEnv& env, int out_fd, int err_fd)
      : args_(args), env_(env), out_fd_(out_fd), err_fd_(err_fd) {}

  int Main() {
    if (args_.size() < 2) {
      Say(kTopHelp);
      return 2;
    }
    command_ = args_[1];
    if (command_ == "--help" || command_ == "-h") return Print(kTopHelp);
    if (command_ == "--version") return Print("nokra " NOKRA_VERSION "\n");
    if (command_ == "convert") return Convert();
    if (command_ == "guess") return Guess();
    if (command_ == "escape") return Escape(true);
    if (command_ == "unescape") return Escape(false);
    if (command_ == "mime-decode") return MimeDecode();
    if (command_ == "safe-name") return SafeName();
    Say("nokra: unknown command '" + command_ + "'\nTry 'nokra --help'.\n");
    return 2;
  }

 private:
  void Say(std::string_view text) const { write_all(err_fd_, text.data(), text.size()); }
  // A message about a file, with the reason.
  void Fail(const std::string& name, int error) const {
    Say("nokra: " + name + ": " + std::strerror(error) + "\n");
  }
  int Usage(const std::string& message) const {
    Say("nokra " + command_ + ": " + message + "\nTry 'nokra " + command_ + " --help'.\n");
    return 2;
  }
  int Print(std::string_view text) const {
    return write_all(out_fd_, text.data(), text.size()) ? 0 : 1;
  }

  // Parses the options; on --help prints `help`. Returns -1 to go on, else the
  // status. No operand means standard input unless `operands_needed`.
  int Parse(const std::vector<OptionSpec>& specs, const char* help, bool operands_needed = false) {
    std::vector<OptionSpec> all = specs;
    all.push_back({"--help", false});
    parsed_ = parse(args_, all);
    if (!parsed_.error.empty()) return Usage(parsed_.error);
    if (parsed_.Has("--help")) return Print(help);
    if (parsed_.operands.empty()) {
      if (operands_needed) return Usage("give at least one operand");
      parsed_.operands.push_back("-");
    }
    return -1;
  }

  // Opens the output; false (after the message) when the -o file can't be made.
  bool OpenOutput(Output& out) {
    if (!parsed_.Has("--output")) return true;
    const std::string path = parsed_.Get("--output", "");
    if (out.OpenFile(path)) return true;
    Fail(path, errno);
    return false;
  }

  // Ends a run that wrote to `out`: status 0 and the -o file in place, or 1.
  int Close(Output& out, bool inputs_ok) {
    if (out.Failed()) {
      if (!out.BrokenPipe()) Fail(out.Name(), out.Error());
      out.Abandon();
      return 1;
    }
    if (!inputs_ok) {
      out.Abandon();
      return 1;
    }
    if (!out.Commit()) {
      Fail(out.Name(), out.Error());
      return 1;
    }
    return 0;
  }

  // Reads `in` to its end through `take`; reports a read error (naming the
  // input) and shows progress when asked.
  Outcome Pump(Input& in, Output& out, const std::function<bool(const char*, std::size_t)>& take) {
    const bool progress =
        parsed_.Has("--progress") && env_.stderr_is_terminal && in.size() > kProgressMin;
    std::uint64_t done = 0;
    int shown = -1;
    for (;;) {
      const ssize_t n = read_some(in.fd(), buffer_.get(), kReadSize);
      if (n < 0) {
        Fail(in.name(), errno);
        return Outcome::kInputFailed;
      }
      if (n == 0) break;
      if (!take(buffer_.get(), static_cast<std::size_t>(n)) || out.Failed()) {
        return Outcome::kOutputFailed;
      }
      done += static_cast<std::uint64_t>(n);
      if (progress) {
        const int percent = static_cast<int>(std::min<std::uint64_t>(100, done * 100 / in.size()));
        if (percent != shown) {
          shown = percent;
          Say("\rnokra: " + in.name() + ": " + std::to_string(percent) + "%");
        }
      }
    }
    if (progress) Say("\n");
    return Outcome::kOk;
  }

  // Runs `each` on every input; stops at an output failure.
  int ForEachInput(Output& out, const std::function<Outcome(Input&)>& each) {
    buffer_ = std::make_unique<char[]>(kReadSize);
    bool inputs_ok = true;
    for (const std::string& operand : parsed_.operands) {
      Input in;
      if (!in.Open(operand, env_.stdin_fd)) {
        Fail(operand, errno);
        inputs_ok = false;
        continue;
      }
      const Outcome outcome = each(in);
      if (outcome == Outcome::kInputFailed) inputs_ok = false;
      if (outcome == Outcome::kOutputFailed || out.Failed()) break;
    }
    return Close(out, inputs_ok);
  }

  // ---- convert

  int Convert() {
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
    const int done = Parse({{"--from", true},
                            {"--to", true},
                            {"--eol", true},
                            {"--kana", true},
                            {"--bom", false},
                            {"--output", true},
                            {"--progress", false}},
                           kHelp);
    if (done >= 0) return done;
    if (!parsed_.Has("--from") || !parsed_.Has("--to")) return Usage("--from and --to are needed");
    const std::string from_name = parsed_.Get("--from", "");
    const bool automatic = from_name == "auto";
    const CharCode::CHAR_TYPE from = automatic ? CharCode::UTF8 : encoding_of(from_name);
    const CharCode::CHAR_TYPE to = encoding_of(parsed_.Get("--to", ""));
    if (from == CharCode::UNKNOWN) return Usage("unknown encoding '" + from_name + "'");
    if (to == CharCode::UNKNOWN) return Usage("unknown encoding '" + parsed_.Get("--to", "") + "'");
    C_StreamConverter::tag_Options options;
    const std::string eol = parsed_.Get("--eol", "keep");
    if (eol == "keep") {
      options.line_end = C_StreamConverter::LINE_END_KEEP;
    } else if (eol == "lf") {
      options.line_end = C_StreamConverter::LINE_END_LF;
    } else if (eol == "crlf") {
      options.line_end = C_StreamConverter::LINE_END_CRLF;
    } else {
      return Usage("--eol takes lf, crlf or keep");
    }
    options.kana = parsed_.Get("--kana", "");
    if (options.kana.find_first_not_of("rRnNaAsSkhcCKHV") != std::string::npos) {
      return Usage("--kana takes the letters rRnNaAsSkhcCKHV");
    }
    options.skip_bom = true;
    options.write_bom = parsed_.Has("--bom");

    Output out(out_fd_);
    if (!OpenOutput(out)) return 1;
    const auto sink = [&out](const char* data, std::size_t size) { return out.Write(data, size); };
    std::unique_ptr<char[]> head;
    if (automatic) head = std::make_unique<char[]>(kDetectSize);
    return ForEachInput(out, [&](Input& in) {
      CharCode::CHAR_TYPE type = from;
      std::size_t have = 0;
      if (automatic) {
        // Decide on the first part of the input, then convert it and the rest.
        while (have < kDetectSize) {
          const ssize_t n = read_some(in.fd(), head.get() + have, kDetectSize - have);
          if (n < 0) {
            Fail(in.name(), errno);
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
      const Outcome outcome = Pump(in, out, [&conv](const char* data, std::size_t size) {
        return conv.Write(data, size) != 0;
      });
      if (outcome != Outcome::kOk) return outcome;
      if (conv.Finish() == 0) return Outcome::kOutputFailed;
      if (conv.GetSubstitutionCount() > 0) {
        Say("nokra: " + in.name() + ": " + std::to_string(conv.GetSubstitutionCount()) +
            " character(s) without a form in the output encoding became '?'\n");
      }
      return Outcome::kOk;
    });
  }

  // ---- guess

  int Guess() {
    static constexpr const char* kHelp =
        "Usage: nokra guess [FILE]...\n"
        "Prints one line per FILE (standard input by default): its name, the likeliest\n"
        "encoding (ASCII, Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8, UTF-16LE, UTF-16BE),\n"
        "\"with BOM\" when it starts with a byte-order mark, and its line ends in\n"
        "parentheses (LF, CRLF, CR, mixed or none). The whole of each file is read.\n"
        "\n"
        "  --progress        show progress for inputs over 64 MiB on a terminal\n"
        "  --help            show this help\n";
    const int done = Parse({{"--progress", false}}, kHelp);
    if (done >= 0) return done;
    Output out(out_fd_);
    return ForEachInput(out, [&](Input& in) {
      C_EncodingDetector guess;
      const Outcome outcome = Pump(in, out, [&guess](const char* data, std::size_t size) {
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

  // ---- mime-decode

  int MimeDecode() {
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
    const int done = Parse({{"--to", true}, {"--output", true}, {"--progress", false}}, kHelp);
    if (done >= 0) return done;
    const CharCode::CHAR_TYPE to = encoding_of(parsed_.Get("--to", "UTF-8"));
    if (to == CharCode::UNKNOWN) return Usage("unknown encoding '" + parsed_.Get("--to", "") + "'");
    Output out(out_fd_);
    if (!OpenOutput(out)) return 1;
    return ForEachInput(out, [&](Input& in) {
      MailDecoder mail(
          to, [&out](const char* data, std::size_t size) { return out.Write(data, size); });
      const Outcome outcome = Pump(
          in, out, [&mail](const char* data, std::size_t size) { return mail.Write(data, size); });
      if (outcome != Outcome::kOk) return outcome;
      return mail.Finish() ? Outcome::kOk : Outcome::kOutputFailed;
    });
  }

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
      text.SetBytes(bytes.data(), 0, static_cast<int>(bytes.size()),
                    static_cast<int>(bytes.size()));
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

  // ---- safe-name

  int SafeName() {
    static constexpr const char* kHelp =
        "Usage: nokra safe-name NAME...\n"
        "Prints each NAME (UTF-8) on a line of its own with the characters Windows\n"
        "forbids in file names (\" \\ / * < > : ? | and tab) replaced by their\n"
        "full-width lookalikes.\n"
        "\n"
        "  --help            show this help\n";
    const int done = Parse({}, kHelp, true);
    if (done >= 0) return done;
    std::string text;
    for (const std::string& name : parsed_.operands) {
      const C_String safe = System::to_create_winname(C_String(name.c_str()), "UTF-8");
      text.append(safe.GetString(), static_cast<std::size_t>(safe.Length()));
      text += '\n';
    }
    Output out(out_fd_);
    if (!out.Write(text.data(), text.size())) return Close(out, true);
    return 0;
  }

  // ---- escape, unescape

  int Escape(bool escape) {
    static constexpr const char* kEscapeHelp =
        "Usage: nokra escape --html|--xml [OPTION]... [FILE]...\n"
        "Escapes markup characters. HTML: & < > always, and the quotes --quotes names;\n"
        "XML: & < > \" ' always (the apostrophe as &apos;).\n"
        "\n"
        "  --html, --xml      the entity table\n"
        "  --quotes double|single|both|none  quotes to escape in HTML (default double;\n"
        "                     the apostrophe becomes &#039;)\n"
        "  --encoding ENC     the text's encoding: UTF-8 (default), SJIS or EUC-JP;\n"
        "                     multi-byte characters are never split\n"
        "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
        "  --progress         show progress for inputs over 64 MiB on a terminal\n"
        "  --help             show this help\n";
    static constexpr const char* kUnescapeHelp =
        "Usage: nokra unescape --html|--xml [OPTION]... [FILE]...\n"
        "Decodes the entities of the table in one pass: HTML &amp; &quot; &#039; &lt;\n"
        "&gt;, XML &amp; &quot; &apos; &lt; &gt;. Other entities stay as they are.\n"
        "\n"
        "  --html, --xml      the entity table\n"
        "  --encoding ENC     the text's encoding: UTF-8 (default), SJIS or EUC-JP\n"
        "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
        "  --progress         show progress for inputs over 64 MiB on a terminal\n"
        "  --help             show this help\n";
    std::vector<OptionSpec> specs = {{"--html", false},
                                     {"--xml", false},
                                     {"--encoding", true},
                                     {"--output", true},
                                     {"--progress", false}};
    if (escape) specs.push_back({"--quotes", true});
    const int done = Parse(specs, escape ? kEscapeHelp : kUnescapeHelp);
    if (done >= 0) return done;
    const bool html = parsed_.Has("--html");
    if (html == parsed_.Has("--xml")) return Usage("give one of --html and --xml");
    const std::string encoding = parsed_.Get("--encoding", "UTF-8");
    const char* charset = charset_name(encoding_of(encoding));
    if (charset == nullptr) return Usage("--encoding takes UTF-8, SJIS or EUC-JP");
    int style = 0;
    if (parsed_.Has("--quotes")) {
      if (!html) return Usage("--quotes is for --html");
      static const std::map<std::string, int> kStyles = {
          {"double", 0}, {"none", 1}, {"both", 2}, {"single", 3}};
      const auto it = kStyles.find(parsed_.Get("--quotes", ""));
      if (it == kStyles.end()) return Usage("--quotes takes double, single, both or none");
      style = it->second;
    }
    const auto work = [=](const C_String& text) {
      if (escape) {
        return html ? System::htmlspecialchars(text, style, charset)
                    : System::xmlspecialchars(text, charset);
      }
      return html ? System::htmlspecialchars_decode(text, charset)
                  : System::xmlspecialchars_decode(text, charset);
    };
    Output out(out_fd_);
    if (!OpenOutput(out)) return 1;
    std::string pending;
    return ForEachInput(out, [&](Input& in) {
      pending.clear();
      const Outcome outcome = Pump(in, out, [&](const char* data, std::size_t size) {
        pending.append(data, size);
        return Blocks(pending, false, work, out);
      });
      if (outcome != Outcome::kOk) return outcome;
      return Blocks(pending, true, work, out) ? Outcome::kOk : Outcome::kOutputFailed;
    });
  }

  // Passes the complete blocks of `pending` through `work`. A block ends after a
  // space or control byte: such a byte is never part of a multi-byte character
  // or an entity. A NUL, which would end the text for the routines, is passed
  // on by itself.
  static bool Blocks(std::string& pending, bool final,
                     const std::function<C_String(const C_String&)>& work, Output& out) {
    std::size_t end = pending.size();
    if (!final) {
      end = pending.find_last_of(std::string_view(" \t\n\r\v\f\0", 7));
      end = end == std::string::npos ? 0 : end + 1;
      if (end == 0 && pending.size() >= kBlockLimit) {
        // A block with no space at all: cut after a byte that is not a
        // trail byte in Shift_JIS and cannot be inside an entity.
        for (std::size_t i = pending.size(); i-- > 0;) {
          const auto c = static_cast<unsigned char>(pending[i]);
          if (c < 0x40 && c != '&' && c != '#' && c != ';' && !(c >= '0' && c <= '9')) {
            end = i + 1;
            break;
          }
        }
        // Else before the last '&' (it can't be a trail byte either), so
        // that an entity is never cut.
        if (end == 0) {
          const std::size_t amp = pending.rfind('&');
          end = amp != std::string::npos && amp > 0 ? amp : pending.size();
        }
      }
    }
    std::size_t start = 0;
    while (start < end) {
      const std::size_t nul = std::min(pending.find('\0', start), end);
      if (nul > start) {
        C_String text;
        text.SetBytes(pending.data(), static_cast<int>(start), static_cast<int>(nul - start),
                      static_cast<int>(nul - start));
        const C_String result = work(text);
        if (!out.Write(result.GetString(), static_cast<std::size_t>(result.Length()))) return false;
      }
      if (nul < end && !out.Write("\0", 1)) return false;
      start = nul + 1;
    }
    pending.erase(0, end);
    return true;
  }

  const std::vector<std::string>& args_;
  const ToolEnv& env_;
  const int out_fd_;
  const int err_fd_;
  std::string command_;
  Parsed parsed_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace

int run_nokra(const std::vector<std::string>& args, const ToolEnv& env, int out_fd, int err_fd) {
  return Run(args, env, out_fd, err_fd).Main();
}

}  // namespace nokra::tool
