// run_nokra: the command table, the top help printed from it, and --version.
#include <array>
#include <string>

#include "tool_internal.h"

namespace nokra::tool {
namespace {

// The table's order sets both the order of the top help and the order of the name lookup in
// run_nokra.
constexpr std::array<Command, 7> kCommands = {{
    {"convert", "convert between Shift_JIS, EUC-JP, ISO-2022-JP, UTF-8 and UTF-16", run_convert},
    {"guess", "tell the encoding and line ends of each file", run_guess},
    {"mime-decode", "decode mail: encoded words, parameters, parts", run_mime_decode},
    {"mime-encode", "write header lines as encoded words", run_mime_encode},
    {"escape", "escape HTML or XML markup characters", run_escape},
    {"unescape", "decode HTML or XML entities", run_unescape},
    {"safe-name", "make names safe as file names", run_safe_name},
}};

std::string top_help() {
  std::string text =
      "Usage: nokra COMMAND [OPTION]... [FILE]...\n"
      "Converts and inspects Japanese text. Reads the FILEs, or standard input when there\n"
      "is none or for \"-\", and writes standard output unless -o FILE is given.\n"
      "\n"
      "Commands:\n";
  for (const Command& c : kCommands) {
    std::string name = c.name;
    // Each name is padded to at least 13 characters and always gets two trailing spaces. For
    // example, "convert" (7) becomes 13 wide, so summaries line up after 15 characters as long as
    // no name is longer than 11.
    name.resize(std::max<std::size_t>(name.size() + 2, 13), ' ');
    text += "  " + name + c.summary + "\n";
  }
  text +=
      "\n"
      "Run 'nokra COMMAND --help' for a command's options.\n"
      "  -l, --list     list the encoding names\n"
      "  -V, --version  show the version\n"
      "  -h, --help     show this help\n"
      "\n"
      "Exit status: 0 done; 1 an input could not be read or was refused, a --strict\n"
      "conversion stopped, or the output could not be written; 2 bad usage.\n";
  text += kManualHint;
  return text;
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

int run_nokra(const std::vector<std::string>& args, const ToolEnv& env, int out_fd, int err_fd) {
  Context ctx(args, env, out_fd, err_fd);
  // With no command, the help goes out through Say and the status is usage, not success.
  if (args.size() < 2) {
    ctx.Say(top_help());
    return kStatusUsage;
  }
  const std::string& command = args[1];
  // The global options are checked only as the first argument.
  if (command == "--help" || command == "-h") return ctx.Print(top_help());
  if (command == "--version" || command == "-V") return ctx.Print(kVersionText);
  if (command == "--list" || command == "-l") return ctx.Print(encoding_list());
  // A command name must match exactly; the remaining arguments are left to the command's own
  // parsing through ctx.
  for (const Command& c : kCommands) {
    if (command == c.name) return c.run(ctx);
  }
  ctx.Say("nokra: unknown command '" + command + "'\nTry 'nokra --help'.\n");
  return kStatusUsage;
}

}  // namespace nokra::tool
