#pragma once

// The program with arguments: the same engine as the window, from a terminal
// or a script, without a display.

#include <QString>

#include <string>
#include <vector>

namespace talver::cli {

// Exit statuses, as scripts read them.
inline constexpr int kExitOk = 0;        // everything done
inline constexpr int kExitPartial = 1;   // some input failed, was refused or skipped
inline constexpr int kExitUsage = 2;     // the command line itself is wrong

// Runs the subcommand `args[0]` with the rest (argv without the program
// name); prints results on standard output, messages on standard error.
int RunCommandLine(const std::vector<std::string>& args);

// The short usage, for "--help" and for a start without a display.
QString UsageText();

}  // namespace talver::cli
