// The commands that describe the program itself: help (the command table
// and the server's endpoints) and version (program, platform and runtime).
// Both always yield 0; stream errors pass to the command run.

#ifndef TOVRIK_CLI_INFO_COMMANDS_H_
#define TOVRIK_CLI_INFO_COMMANDS_H_

#include <string>

#include "cli/cli_console.h"
#include "cli/cli_parser.h"

namespace tovrik::CliHandler {

int HandleHelp(const CliCommand& command, CliConsole& console);
int HandleVersion(const CliCommand& command, CliConsole& console);

// The runtime that executes the program, as "major.minor.patch".
std::string RuntimeVersion();

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_INFO_COMMANDS_H_
