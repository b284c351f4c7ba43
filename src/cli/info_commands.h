// The commands that describe the program itself: help (the help lines of
// the command table's rows, in order, between a fixed head and the server's
// endpoints) and version (program, platform and runtime). Neither reads its
// arguments or the profile table. Both always yield 0; stream errors pass to
// the command run.

#ifndef TOVRIK_CLI_INFO_COMMANDS_H_
#define TOVRIK_CLI_INFO_COMMANDS_H_

#include <string>

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik::CliHandler {

int HandleHelp(const CliCommand& command, const ProcessProfiles& profiles,
               CliConsole& console);
int HandleVersion(const CliCommand& command, const ProcessProfiles& profiles,
                  CliConsole& console);

// The runtime that executes the program, as "major.minor.patch".
std::string RuntimeVersion();

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_INFO_COMMANDS_H_
