// Running a program and waiting for it, and the command-line rules that turn
// one line of text into its words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nokra::platform {

// Splits a command line into words the way programs of the platform the
// library's callers were written for read theirs:
// - words are separated by spaces and tabs;
// - double quotes group and are removed; inside quotes, "" is one literal quote;
// - 2n backslashes before a quote give n backslashes and the quote acts;
//   2n+1 give n backslashes and a literal quote; other backslashes stay;
// - the first word is the program: quotes group in it too, but backslashes
//   are always literal there (they are path separators).
// Empty for a line of nothing but blanks. "" gives an empty word.
std::vector<std::string> split_command_line(std::string_view line);

// Starts argv[0] (looked up in PATH unless it holds a slash) with `argv`, this
// process's environment and standard streams, then waits for it without limit.
// Returns its exit status (128 + the signal number when a signal ended it); -1
// with errno set when it could not be started or waited for, with *started
// telling whether it started. Never runs a shell.
int run_and_wait(const std::vector<std::string>& argv, bool* started);

}  // namespace nokra::platform
