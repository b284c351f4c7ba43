// The commands that edit the environment file: install (a new profile block
// from a name, an executable path and the --args, --workdir, --pattern and
// --env options) and remove (a block by name), both through
// ProfileManagementService, printing its message and yielding the exit code
// (0 success, 1 failure). Errors of the console pass to the command run.

#ifndef TOVRIK_CLI_INSTALL_COMMANDS_H_
#define TOVRIK_CLI_INSTALL_COMMANDS_H_

#include <optional>
#include <string>

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik::CliHandler {

// Neither reads the profile table: the editor works on the file itself.
int HandleInstall(const CliCommand& command, const ProcessProfiles& profiles,
                  CliConsole& console);
int HandleRemove(const CliCommand& command, const ProcessProfiles& profiles,
                 CliConsole& console);

// The map of install's --env text by the _ENV rules; none for blank text or
// text without entries. A reading that fails prints its line to `console`
// and gives none.
std::optional<EnvironmentMap> ParseEnvironmentVariables(const std::string& text,
                                                        CliConsole& console);

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_INSTALL_COMMANDS_H_
