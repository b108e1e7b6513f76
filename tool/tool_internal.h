// What the nokra tool's commands share: the status values, option parsing,
// encoding names, input and output files, and the Context through which a
// command does everything that reaches outside it (messages, files, status).
#pragma once

#include <nokra/encoding/c_stream_converter.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nokra_tool.h"

#ifndef NOKRA_VERSION
#define NOKRA_VERSION "unknown"
#endif

namespace nokra::tool {

constexpr int kStatusOk = 0;      // done
constexpr int kStatusFailed = 1;  // an input or the output failed
constexpr int kStatusUsage = 2;   // bad usage

// What --version prints.
constexpr const char* kVersionText = "nokra " NOKRA_VERSION "\n";
// The last line of every help text.
constexpr const char* kManualHint = "\nThe manual page tells more: man nokra\n";

// Reads go through a buffer of this size.
constexpr std::size_t kReadSize = 256 * 1024;
// Work cut in blocks (escaping, mail lines) cuts a block without a natural end
// when it grows to this size.
constexpr std::size_t kBlockLimit = 1u << 20;

// ---------------------------------------------------------------- options

// An option a command takes: its long name ("--to"), whether it takes a
// value, and an optional one-letter form ('t' for -t).
struct OptionSpec {
  const char* name;
  bool takes_value;
  char short_name = 0;
};

// The options given (by long name, "" for flags; the last one given wins) and
// the operands, or the reason the arguments are bad.
struct Parsed {
  std::map<std::string, std::string> values;
  std::vector<std::string> operands;
  std::string error;
  bool Has(const char* name) const { return values.count(name) != 0; }
  std::string Get(const char* name, const char* fallback) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
};

// Parses `args` (the options and operands after the command word).
// "--name=value" and "--name value" both work; a one-letter form takes its
// value as "-tUTF-8" or "-t UTF-8", and flags may be grouped ("-hV"); "--"
// ends the options; "-" is an operand.
Parsed parse(std::span<const std::string> args, const std::vector<OptionSpec>& specs);

// The encoding an encoding name means (letter case ignored), or
// CharCode::UNKNOWN for a name the tool does not convert.
CharCode::CHAR_TYPE encoding_of(const std::string& name);

// The usual name of an encoding ("Shift_JIS", "EUC-JP", ...).
const char* encoding_name(CharCode::CHAR_TYPE type);
// Every encoding name, one encoding a line, the usual name first.
std::string encoding_list();
// The usage message for an encoding name the tool does not know: it lists the
// known ones.
std::string unknown_encoding(const std::string& name);

// The character-set name the escaping and mail routines take, or null.
const char* charset_name(CharCode::CHAR_TYPE type);

// ---------------------------------------------------------------- files

// read(2) that retries when a signal interrupts it.
ssize_t read_some(int fd, char* buffer, std::size_t size);
// Writes all of it; false with errno set when a write fails.
bool write_all(int fd, const char* data, std::size_t size);

// Where a command's output goes: standard output, or the -o file, which is
// only ever changed by a complete, successful run:
// - a regular file (symlinks followed to the real file) or a new one: a
//   temporary file beside it, synced and renamed over it, with its mode,
//   owner and group;
// - a regular file with more than one link, or whose owner the caller cannot
//   give a new file, or in a directory the caller may not write: the output is
//   spooled to an unnamed temporary file and then written into the file in
//   place, so every link sees it (space is reserved first, so a full disk
//   leaves it as it was);
// - a FIFO, device or terminal: written directly.
// SIGTERM, SIGINT and SIGHUP remove a temporary file before the process ends.
class Output {
 public:
  explicit Output(int stdout_fd) : fd_(stdout_fd) {}
  ~Output() { Abandon(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Prepares the -o file `path`; false with errno set (a directory: EISDIR).
  bool OpenFile(const std::string& path);
  // "standard output" or the -o file's name as given, for messages.
  const std::string& Name() const { return path_.empty() ? kStdout : path_; }

  // Writes; once a write fails, every later one fails too.
  bool Write(const char* data, std::size_t size);
  bool Failed() const { return failed_; }
  // A closed pipe on standard output: ends the run with no message.
  bool BrokenPipe() const;
  int Error() const { return error_; }

  // -o: whether the new content, so far, equals the content of `fd` (a
  // regular file read from its start). False for standard output.
  bool SameAs(int fd) const;

  // -o: puts the new content in place. False with Error() set when that
  // fails (a regular target then stays as it was).
  bool Commit();
  // -o: drops the new content; a regular target stays as it was.
  void Abandon();

 private:
  enum class Mode { kStdout, kRename, kInPlace, kDirect };
  bool OpenInPlace();
  bool CopyInPlace();
  void CloseFiles();

  static inline const std::string kStdout = "standard output";
  Mode mode_ = Mode::kStdout;
  int fd_;                        // where Write goes
  int target_fd_ = -1;            // kInPlace: the target, open for writing
  bool target_readable_ = false;  // kInPlace: the old content can be kept
  std::string path_;              // the -o operand
  std::string target_;            // the file it names, symlinks followed
  std::string temp_;              // kRename: the temporary file
  bool failed_ = false;
  int error_ = 0;
};

// An input file or standard input.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();
  // Opens `operand` ("-" is `stdin_fd`); false with errno set when the file
  // can't be opened or is a directory.
  bool Open(const std::string& operand, int stdin_fd);
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  std::uint64_t size() const { return size_; }  // 0 when not a regular file
  bool regular() const { return regular_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool regular_ = false;
  std::string name_;
  std::uint64_t size_ = 0;
};

// What a command's work on one input came to.
// kStopped: the input can't be taken as it is (--strict); the run ends there
// with status 1 and the -o file as it was.
enum class Outcome { kOk, kInputFailed, kOutputFailed, kStopped };

// ---------------------------------------------------------------- context

// One run of one command: its arguments and process, and every outward effect.
class Context {
 public:
  Context(const std::vector<std::string>& args, const ToolEnv& env, int out_fd, int err_fd);

  const std::string& command() const { return command_; }
  const ToolEnv& env() const { return env_; }
  int out_fd() const { return out_fd_; }
  const Parsed& parsed() const { return parsed_; }

  // Parses the command's options (-h/--help and -V/--version are added); on
  // --help prints `help` and the pointer to the manual page. Returns -1 to go on, else the status.
  // No operand means standard input unless `operands_needed`.
  int Parse(const std::vector<OptionSpec>& specs, const char* help, bool operands_needed = false);

  // A message on standard error, as it stands.
  void Say(std::string_view text) const;
  // "nokra: NAME: reason".
  void Fail(const std::string& name, int error) const;
  // The usage message with a hint to --help; returns kStatusUsage.
  int Usage(const std::string& message) const;
  // Text on standard output; the status.
  int Print(std::string_view text) const;

  // Opens the -o file when one is given; false (after the message) when it
  // can't be made.
  bool OpenOutput(Output& out) const;
  // Ends a run that wrote to `out`: kStatusOk with the -o file in place, or
  // kStatusFailed (the -o target as it was).
  int Close(Output& out, bool inputs_ok) const;
  // Reads `in` to its end through `take` (false: the output failed); reports
  // a read error naming the input, and shows progress when asked.
  Outcome Pump(Input& in, Output& out, const std::function<bool(const char*, std::size_t)>& take);
  // Runs `each` on every operand; an input that can't be opened is reported
  // and skipped, an output failure stops the run. Returns Close's status.
  int ForEachInput(Output& out, const std::function<Outcome(Input&)>& each);

 private:
  const std::vector<std::string>& args_;
  const ToolEnv& env_;
  const int out_fd_;
  const int err_fd_;
  std::string command_;
  Parsed parsed_;
  std::vector<char> buffer_;
};

// ---------------------------------------------------------------- commands

struct Command {
  const char* name;
  const char* summary;  // one line for the top help
  int (*run)(Context&);
};

// Every command, in the order the top help lists them.
std::span<const Command> commands();

int run_convert(Context& ctx);
int run_guess(Context& ctx);
int run_mime_decode(Context& ctx);
int run_mime_encode(Context& ctx);
int run_escape(Context& ctx);
int run_unescape(Context& ctx);
int run_safe_name(Context& ctx);

}  // namespace nokra::tool
