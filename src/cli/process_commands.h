// The commands that act on running programs: start, stop and status. Each
// prints its lines to the console and yields the exit code (0 success, 1
// failure); a stop that ended nothing still yields 0. They read the table
// that the command run built and passes in, and go through ProcessManager.
// Errors pass to the command run, which prints them.

#ifndef TOVRIK_CLI_PROCESS_COMMANDS_H_
#define TOVRIK_CLI_PROCESS_COMMANDS_H_

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik::CliHandler {

int HandleStart(const CliCommand& command, const ProcessProfiles& profiles,
                CliConsole& console);
int HandleStop(const CliCommand& command, const ProcessProfiles& profiles,
               CliConsole& console);
int HandleStatus(const CliCommand& command, const ProcessProfiles& profiles,
                 CliConsole& console);

// The status report of `profiles` (the body of HandleStatus): 1 when a
// profile with a kill pattern is found stopped, else 0.
int WriteProcessStatus(const ProcessProfiles& profiles, CliConsole& console);

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_PROCESS_COMMANDS_H_
