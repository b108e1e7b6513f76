// Runs the built nokra binary as a user does, for the command tests.
#pragma once

#include <string>
#include <vector>

#include "support/run_tool.h"

namespace nokra::test {

// nokra with `args`, an empty environment and `input` on standard input.
inline ToolResult Nokra(const std::vector<std::string>& args, const std::string& input = "") {
  ToolOptions options;
  options.input = input;
  options.timeout_ms = 60000;
  return RunTool(NOKRA_TOOL_PATH, args, {}, options);
}

}  // namespace nokra::test
