// The commands that work on a profile's version folders (the direct
// sub-folders of its base folder that versioned downloads unpack into):
// list-versions shows them, rollback stops the profile's program and starts
// it again from another one, cleanup-versions deletes old ones. Each reloads
// the environment file and looks the profile up in a table of its own, not
// in the one that the command run passes in; what rollback and
// cleanup-versions change in the profile stays in that table, in memory, for
// the command only. Messages name the profile as typed. Each prints its
// lines to the console and yields the exit code (0 success, 1 failure).
// Errors (a folder that cannot be listed, a failing console) pass to the
// command run, which prints them. Runs on one thread.

#ifndef TOVRIK_CLI_VERSION_COMMANDS_H_
#define TOVRIK_CLI_VERSION_COMMANDS_H_

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik::CliHandler {

// The version folders, newest first; 1 for a missing name or profile.
int HandleListVersions(const CliCommand& command,
                       const ProcessProfiles& profiles, CliConsole& console);

// Restarts the profile from the version folder named by the second
// argument; 1 when that folder is missing or the start fails. Pauses 2000 ms
// after a stop that ended a process.
int HandleRollback(const CliCommand& command, const ProcessProfiles& profiles,
                   CliConsole& console);

// Deletes the version folders beyond the retention count ("--keep <n>"
// overrides the profile's); 1 for a missing name or profile.
int HandleCleanupVersions(const CliCommand& command,
                          const ProcessProfiles& profiles, CliConsole& console);

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_VERSION_COMMANDS_H_
