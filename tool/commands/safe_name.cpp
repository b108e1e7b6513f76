// nokra safe-name: names made safe as file names.
#include <nokra/encoding/system.h>

#include <string>

#include "tool_internal.h"

namespace nokra::tool {

using common::System;

int run_safe_name(Context& ctx) {
  static constexpr const char* kHelp =
      "Usage: nokra safe-name [-o FILE] NAME...\n"
      "Prints each NAME (UTF-8) on a line of its own with the characters Windows\n"
      "forbids in file names (\" \\ / * < > : ? | and tab) replaced by their\n"
      "full-width lookalikes.\n"
      "\n"
      "  -o, --output FILE  write FILE, replaced only when everything succeeded\n"
      "  -h, --help         show this help\n";
  const int done = ctx.Parse({{"--output", true, 'o'}}, kHelp, true);
  if (done >= 0) return done;
  std::string text;
  // Operands are names to convert, not files to read, and each one gives one output line.
  for (const std::string& name : ctx.parsed().operands) {
    // Names are handed over as UTF-8, the encoding the help text states.
    const C_String safe = System::to_create_winname(C_String(name.c_str()), "UTF-8");
    text.append(safe.GetString(), static_cast<std::size_t>(safe.Length()));
    text += '\n';
  }
  // The output is opened only after every name has been converted, and all the text goes out in
  // one write.
  Output out(ctx.out_fd());
  if (!ctx.OpenOutput(out)) return kStatusFailed;
  out.Write(text.data(), text.size());
  return ctx.Close(out, true);
}

}  // namespace nokra::tool
