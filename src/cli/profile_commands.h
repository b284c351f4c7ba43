// The list command, which prints the profile table that the command run
// built and yields 0, and the pieces of profile output that other commands
// share. Errors pass to the command run, which prints them.

#ifndef TOVRIK_CLI_PROFILE_COMMANDS_H_
#define TOVRIK_CLI_PROFILE_COMMANDS_H_

#include <string>
#include <vector>

#include "cli/cli_console.h"
#include "cli/cli_parser.h"
#include "config/process_profile.h"

namespace tovrik::CliHandler {

int HandleList(const CliCommand& command, const ProcessProfiles& profiles,
               CliConsole& console);

// The text that list shows in place of every environment value.
inline constexpr std::string_view kValueMask = "********";

// The "   Path: " line, then the Arguments, Working Directory and Kill
// Pattern lines of the fields that are not empty (list and install).
void WriteProfileDetails(const ProcessProfile& profile, CliConsole& console);

// The profiles of `profiles`, ordered by Name (ordinal).
std::vector<std::shared_ptr<ProcessProfile>> SortedByName(
    const ProcessProfiles& profiles);

}  // namespace tovrik::CliHandler

#endif  // TOVRIK_CLI_PROFILE_COMMANDS_H_
